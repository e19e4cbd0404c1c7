package com.zq.nw;

/** A host that answers at once and prints nothing, so that the benchmark times the boundary alone. */
public final class DOZav {
    private DOZav() {}

    public static int isAppOpenAdEnabled() { return 1; }
    public static String QueryConsent() { return "1"; }
    public static void showAppSharing(String title, String text, int number) {}
}
