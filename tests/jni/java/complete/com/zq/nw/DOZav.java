package com.zq.nw;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ConcurrentHashMap;

/**
 * A test host with every host method: it records each call as "name(args)" and answers from a script
 * that the test sets through answer(name, value).
 */
public final class DOZav {
    static {
        String core = System.getProperty("pemko.core");
        if (core != null && !core.isEmpty()) {
            System.load(core);
        }
    }

    private DOZav() {}

    public static native void ApiLaunchMenuScreen(String text);
    public static native void ApiInAppAdResponse(String coins);
    public static native void ApiNetworkConnect(boolean connected);
    public static native void ApiRankUpdate(String rank, int op);
    public static native void ApiStartChallenge(String text);
    public static native void ApiLoginResult(String userId, String password, String playerId, boolean success);
    public static native String ApiOnBackup();
    public static native void ApiHTTPResponse(String command, String body);
    public static native void ApiScoreRestore(String data);
    public static native void ApiScoreUpdate(String data);
    public static native void ApiCoinUpdate(String data);
    public static native void ApiMiniGameDisabled(String data);

    /** The shape of the game on a phone: Java loads the core (pemko.core) and calls its entry points. */
    public static void main(String[] args) {
        ApiRankUpdate("12", 3);
        ApiNetworkConnect(true);
        System.out.println("backup length " + ApiOnBackup().length());
    }

    private static final List<String> calls = new ArrayList<>();
    private static final ConcurrentHashMap<String, String> answers = new ConcurrentHashMap<>();

    /** Scripts the answer of a host method; "null" makes a text method return null. */
    public static void answer(String name, String value) {
        answers.put(name, value);
    }

    /** The calls received since the last takeCalls, one per line. */
    public static synchronized String takeCalls() {
        String text = String.join("\n", calls);
        calls.clear();
        return text;
    }

    private static synchronized void record(String name, Object... args) {
        StringBuilder line = new StringBuilder(name).append('(');
        for (int i = 0; i < args.length; i++) {
            if (i > 0) {
                line.append(", ");
            }
            line.append(args[i] instanceof String ? "\"" + args[i] + "\"" : String.valueOf(args[i]));
        }
        calls.add(line.append(')').toString());
        if ("throw".equals(answers.get(name))) {
            throw new IllegalStateException("scripted failure of " + name);
        }
    }

    private static String text(String name) {
        String value = answers.getOrDefault(name, "");
        return "null".equals(value) ? null : value;
    }

    private static int number(String name) {
        return Integer.parseInt(answers.getOrDefault(name, "0"));
    }

    public static int isAppOpenAdEnabled() { record("isAppOpenAdEnabled"); return number("isAppOpenAdEnabled"); }
    public static int isAppOpenAd() { record("isAppOpenAd"); return number("isAppOpenAd"); }
    public static String QueryConsent() { record("QueryConsent"); return text("QueryConsent"); }
    public static void ShowConsent() { record("ShowConsent"); }
    public static void showDOZav(int kind) { record("showDOZav", kind); }
    public static void showAds(int kind) { record("showAds", kind); }
    public static boolean isVideoAd() { record("isVideoAd"); return Boolean.parseBoolean(answers.get("isVideoAd")); }
    public static void showVideoAd(int coins) { record("showVideoAd", coins); }
    public static void showFB() { record("showFB"); }
    public static void showAppSharing(String title, String text, int number) { record("showAppSharing", title, text, number); }
    public static void showAppRating(String title, String packageId, int market) { record("showAppRating", title, packageId, market); }
    public static void showAppDownload(String packageId, int market) { record("showAppDownload", packageId, market); }
    public static void showCrossAd(int tag, int market) { record("showCrossAd", tag, market); }
    public static void scheduledNotification(int state) { record("scheduledNotification", state); }
    public static String getFileDir() { record("getFileDir"); return text("getFileDir"); }
    public static String Encrypt(String text, String modulus, String dElement) {
        record("Encrypt", text, modulus, dElement);
        return answers.containsKey("Encrypt") ? text("Encrypt") : "E[" + text + "|" + modulus + "|" + dElement + "]";
    }
    public static String Decrypt(String text, String modulus, String dElement) {
        record("Decrypt", text, modulus, dElement);
        return answers.containsKey("Decrypt") ? text("Decrypt") : "D[" + text + "|" + modulus + "|" + dElement + "]";
    }
    public static void ExecuteRequest(String path, String body, String command) { record("ExecuteRequest", path, body, command); }
}
