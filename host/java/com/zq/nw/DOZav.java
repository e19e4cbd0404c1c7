package com.zq.nw;

import java.io.ByteArrayOutputStream;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;
import java.security.GeneralSecurityException;
import java.security.MessageDigest;
import java.security.SecureRandom;
import java.nio.ByteBuffer;
import java.time.Duration;
import java.util.Base64;
import java.util.List;
import java.util.Map;
import java.util.regex.Pattern;
import javax.crypto.Cipher;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import java.util.PriorityQueue;
import java.util.Timer;
import java.util.TimerTask;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CompletionStage;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.Flow;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import java.util.concurrent.atomic.AtomicBoolean;

/**
 * The desktop host: answers the game core's host calls from settings and simulates ads, videos and
 * service requests. Every call it receives is printed as {@code I/Host: name(args)}.
 *
 * <p>Thread rule: the core may only be called on the engine's main thread. Whatever the host reports
 * back (from its worker thread, after a simulated delay) is queued, and the desktop program runs the
 * queue between frames through {@link #runPendingCallbacks()}.
 *
 * <p>The class is loaded while the game starts, so it avoids what makes a VM's first use of a feature
 * slow: no lambdas, no executor framework (and javac is told to build strings without invokedynamic).
 */
public final class DOZav {
    static {
        // The core is already in the process; loading it again through the class's loader binds the
        // native methods below to its exported functions.
        String core = System.getProperty("pemko.core");
        if (core != null && !core.isEmpty()) {
            System.load(core);
        }
    }

    private DOZav() {}

    // The core's entry points.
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

    // ---- settings ----

    private static final Map<String, String> settings = new ConcurrentHashMap<>();
    private static String[] appOpenAdAnswers = {"0"};
    private static int appOpenAdNext = 0;

    /** One host answer, as the desktop program's {@code --host NAME=VALUE} gives it. */
    public static synchronized void configure(String name, String value) {
        log("configure", str(name), "serviceCredential".equals(name) ? MASK : str(value));
        if (name == null || value == null) {
            return;
        }
        switch (name) {
            case "isAppOpenAd":
                appOpenAdAnswers = value.split(",", -1);
                appOpenAdNext = 0;
                break;
            case "isAppOpenAdEnabled":
            case "appOpenAdDelay":
            case "videoAdDelay":
            case "responseDelay":
            case "reminderDelay":
            case "responseHold":
            case "connectTimeout":
            case "requestTimeout":
                if (!isInt(value)) {
                    System.err.println("W/Host: not a number: " + name + "=" + value);
                    return;
                }
                break;
            case "QueryConsent":
            case "ShowConsent":
            case "isVideoAd":
            case "getFileDir":
            case "videoAdReward":
            case "videoAdWatched":
            case "Encrypt":
            case "Decrypt":
            case "serviceUrl":
            case "serviceCredential":
                break;
            case "installReferrer":
                // As the store hands it over ("key=K") or as the key alone.
                value = value.startsWith("key=") ? value.substring(4) : value;
                if (!value.matches("[A-Za-z0-9_-]{1,64}")) {
                    System.err.println("W/Host: not a referral key: " + name + "=" + value);
                    return;
                }
                break;
            default:
                if (!name.startsWith("response.")) {
                    System.err.println("W/Host: unknown setting " + name);
                    return;
                }
        }
        settings.put(name, value);
    }

    private static boolean isInt(String value) {
        try {
            Integer.parseInt(value.trim());
            return true;
        } catch (NumberFormatException e) {
            return false;
        }
    }

    private static int intSetting(String name, int fallback) {
        String value = settings.get(name);
        return value == null ? fallback : Integer.parseInt(value.trim());
    }

    private static String setting(String name, String fallback) {
        return settings.getOrDefault(name, fallback);
    }

    // ---- the queue of callbacks for the main thread ----

    private static final ConcurrentLinkedQueue<Runnable> pending = new ConcurrentLinkedQueue<>();

    /** The host's own thread, made on first use. */
    private static final class Worker {
        static final Timer timer = new Timer("pemko-host", true);
    }

    /** Queues a report to the core; any thread may call it. */
    public static void post(Runnable callback) {
        pending.add(callback);
    }

    // ---- delayed reports, timed by the game's clock ----
    //
    // A simulated ad, video or request reports back after a delay. The delay is counted on the game's
    // clock, which the desktop program advances every frame (advanceClock), not on the wall clock: a
    // headless replay then receives every report at the same frame however fast the machine is. The
    // report itself is made on the host's worker thread, as a real host would make it.

    private static final Object clockLock = new Object();
    private static long clockMs = 0;
    private static long nextTicket = 0;
    private static final PriorityQueue<Ticket> waiting = new PriorityQueue<>();

    /** A report promised for a moment of the game's clock; the worker fills in the report. */
    private static final class Ticket implements Comparable<Ticket> {
        final long dueMs;
        final long number;
        final long waitLimitMs;
        Runnable report;

        Ticket(long dueMs, long number, long waitLimitMs) {
            this.dueMs = dueMs;
            this.number = number;
            this.waitLimitMs = waitLimitMs;
        }

        @Override
        public int compareTo(Ticket other) {
            if (dueMs != other.dueMs) {
                return dueMs < other.dueMs ? -1 : 1;
            }
            return Long.compare(number, other.number);
        }
    }

    /** Makes a ticket's report on the worker thread. */
    private static final class Fill extends TimerTask {
        private final Ticket ticket;
        private final Runnable report;

        Fill(Ticket ticket, Runnable report) {
            this.ticket = ticket;
            this.report = report;
        }

        @Override
        public void run() {
            fill(ticket, report);
        }
    }

    /** Promises a report DELAYMS of game time from now; the worker thread makes it. */
    static void later(int delayMs, Runnable report) {
        Worker.timer.schedule(new Fill(promise(delayMs, 2000), report), 0);
    }

    /**
     * A place in the queue DELAYMS of game time from now, for a report that some thread makes later
     * (fill); at its time the main thread waits up to WAITLIMITMS of real time for it.
     */
    static Ticket promise(int delayMs, long waitLimitMs) {
        synchronized (clockLock) {
            Ticket ticket = new Ticket(clockMs + Math.max(0, delayMs), nextTicket++, waitLimitMs);
            waiting.add(ticket);
            return ticket;
        }
    }

    static void fill(Ticket ticket, Runnable report) {
        synchronized (clockLock) {
            ticket.report = report;
            clockLock.notifyAll();
        }
    }

    /** Sets the game's clock (milliseconds since the game started); it never goes back. */
    public static void advanceClock(long nowMs) {
        synchronized (clockLock) {
            if (nowMs > clockMs) {
                clockMs = nowMs;
            }
        }
    }

    /** Moves the reports whose time has come into the queue, in the order of their time. */
    private static void releaseDueReports() {
        synchronized (clockLock) {
            while (!waiting.isEmpty() && waiting.peek().dueMs <= clockMs) {
                Ticket ticket = waiting.peek();
                // The worker fills a ticket at once; waiting for it keeps the frame of delivery fixed.
                long deadline = System.currentTimeMillis() + ticket.waitLimitMs;
                while (ticket.report == null && System.currentTimeMillis() < deadline) {
                    try {
                        clockLock.wait(50);
                    } catch (InterruptedException e) {
                        Thread.currentThread().interrupt();
                        return;
                    }
                }
                if (ticket.report == null) {
                    // Never filled in time: dropped, so that later reports are not held up.
                    waiting.poll();
                    System.err.println("W/Host: a report did not come in time and is dropped");
                    continue;
                }
                waiting.poll();
                pending.add(ticket.report);
            }
        }
    }

    /** The number of reports waiting for the main thread. */
    public static int pendingCallbacks() {
        int ready = 0;
        synchronized (clockLock) {
            for (Ticket ticket : waiting) {
                if (ticket.report != null && ticket.dueMs <= clockMs) {
                    ready++;
                }
            }
        }
        return pending.size() + ready;
    }

    /**
     * Runs the reports queued so far, on the calling thread (the engine's main thread); returns how many
     * ran. Reports queued while these run wait for the next frame.
     */
    public static int runPendingCallbacks() {
        releaseDueReports();
        int count = pending.size();
        int ran = 0;
        Runnable callback;
        while (ran < count && (callback = pending.poll()) != null) {
            ran++;
            try {
                callback.run();
            } catch (Throwable t) {
                System.err.println("E/Host: callback failed: " + t);
            }
        }
        return ran;
    }

    // ---- host methods called by the core ----

    public static int isAppOpenAdEnabled() {
        log("isAppOpenAdEnabled");
        return intSetting("isAppOpenAdEnabled", 0);
    }

    public static synchronized int isAppOpenAd() {
        log("isAppOpenAd");
        String answer = appOpenAdAnswers[Math.min(appOpenAdNext, appOpenAdAnswers.length - 1)];
        if (appOpenAdNext < appOpenAdAnswers.length - 1) {
            appOpenAdNext++;
        }
        try {
            return Integer.parseInt(answer.trim());
        } catch (NumberFormatException e) {
            return 0;
        }
    }

    public static String QueryConsent() {
        log("QueryConsent");
        return setting("QueryConsent", "");
    }

    public static void ShowConsent() {
        log("ShowConsent");
        // The consent form's answer becomes the answer to later questions.
        String answer = settings.get("ShowConsent");
        if (answer != null) {
            settings.put("QueryConsent", answer);
        }
    }

    public static void showDOZav(int kind) {
        log("showDOZav", kind);
        if (kind == 2) {
            // The app-open ad closes after a while and the host asks for the menu.
            later(intSetting("appOpenAdDelay", 1500), new Report("ApiLaunchMenuScreen", "1", null));
        }
    }

    public static void showAds(int kind) {
        log("showAds", kind);
    }

    public static boolean isVideoAd() {
        log("isVideoAd");
        return Boolean.parseBoolean(setting("isVideoAd", "false").trim());
    }

    public static void showVideoAd(int coins) {
        log("showVideoAd", coins);
        if ("false".equals(setting("videoAdWatched", "true").trim())) {
            // The player closes the video before its end: no reward is reported.
            System.err.println("I/Host: video abandoned");
            return;
        }
        String reward = setting("videoAdReward", Integer.toString(coins));
        later(intSetting("videoAdDelay", 2000), new Report("ApiInAppAdResponse", reward, null));
    }

    public static void showFB() {
        log("showFB");
    }

    public static void showAppSharing(String title, String text, int number) {
        log("showAppSharing", str(title), str(text), number);
    }

    public static void showAppRating(String title, String packageId, int market) {
        log("showAppRating", str(title), str(packageId), market);
    }

    public static void showAppDownload(String packageId, int market) {
        log("showAppDownload", str(packageId), market);
    }

    public static void showCrossAd(int tag, int market) {
        log("showCrossAd", tag, market);
    }

    public static void scheduledNotification(int state) {
        log("scheduledNotification", state);
        long now;
        synchronized (clockLock) {
            now = clockMs;
        }
        // -1 turns the reminders off; otherwise a phone would remind the player this long after the call.
        if (state >= 0) {
            long due = now + intSetting("reminderDelay", 86400) * 1000L;
            System.err.println("I/Host: reminder at game time " + due / 1000 + " s");
        }
    }

    public static String getFileDir() {
        log("getFileDir");
        return setting("getFileDir", "");
    }

    // Account data is sealed with ChaCha20-Poly1305 under a key named by the key pair: SHA-256 of the
    // two decoded 64-byte values one after the other. The sealed text is the Base64 of a random 12-byte
    // nonce, the cipher text and the tag, the form the game service opens. A pair that is not two
    // Base64 texts of 64 bytes gives the empty answer, as a call that cannot be made does.
    // "plain" hands the text back unchanged, for scripted service answers.
    public static String Encrypt(String text, String modulus, String dElement) {
        log("Encrypt", MASK, MASK, MASK);
        if ("plain".equals(settings.get("Encrypt"))) {
            return text != null ? text : "";
        }
        SecretKeySpec key = accountKey(modulus, dElement);
        if (key == null || text == null) {
            return "";
        }
        try {
            byte[] nonce = new byte[NONCE_BYTES];
            RANDOM.nextBytes(nonce);
            Cipher cipher = Cipher.getInstance("ChaCha20-Poly1305");
            cipher.init(Cipher.ENCRYPT_MODE, key, new IvParameterSpec(nonce));
            byte[] sealed = cipher.doFinal(text.getBytes(StandardCharsets.UTF_8));
            byte[] out = new byte[nonce.length + sealed.length];
            System.arraycopy(nonce, 0, out, 0, nonce.length);
            System.arraycopy(sealed, 0, out, nonce.length, sealed.length);
            return Base64.getEncoder().encodeToString(out);
        } catch (GeneralSecurityException e) {
            System.err.println("W/Host: Encrypt failed: " + e.getClass().getSimpleName());
            return "";
        }
    }

    public static String Decrypt(String text, String modulus, String dElement) {
        log("Decrypt", str(text), MASK, MASK);
        if ("plain".equals(settings.get("Decrypt"))) {
            return text != null ? text : "";
        }
        SecretKeySpec key = accountKey(modulus, dElement);
        if (key == null || text == null) {
            return "";
        }
        try {
            byte[] in = Base64.getDecoder().decode(text);
            if (in.length < NONCE_BYTES + 16) {
                return "";
            }
            Cipher cipher = Cipher.getInstance("ChaCha20-Poly1305");
            cipher.init(Cipher.DECRYPT_MODE, key, new IvParameterSpec(in, 0, NONCE_BYTES));
            byte[] plain = cipher.doFinal(in, NONCE_BYTES, in.length - NONCE_BYTES);
            return new String(plain, StandardCharsets.UTF_8);
        } catch (IllegalArgumentException | GeneralSecurityException e) {
            // Not Base64, or not sealed under this pair: nothing to show.
            return "";
        }
    }

    private static final int NONCE_BYTES = 12;
    private static final SecureRandom RANDOM = new SecureRandom();

    private static SecretKeySpec accountKey(String modulus, String dElement) {
        if (modulus == null || dElement == null) {
            return null;
        }
        try {
            byte[] m = Base64.getDecoder().decode(modulus);
            byte[] d = Base64.getDecoder().decode(dElement);
            if (m.length != 64 || d.length != 64) {
                return null;
            }
            MessageDigest sha = MessageDigest.getInstance("SHA-256");
            sha.update(m);
            sha.update(d);
            return new SecretKeySpec(sha.digest(), "ChaCha20");
        } catch (IllegalArgumentException | GeneralSecurityException e) {
            return null;
        }
    }

    public static void ExecuteRequest(String path, String body, String command) {
        log("ExecuteRequest", str(path), str(masked(body)), str(command));
        String url = settings.get("serviceUrl");
        if (url == null || url.isEmpty()) {
            // No game service configured: a scripted body answers, else an empty one (a failed
            // transfer).
            String answer = command == null ? "" : setting("response." + command, "");
            later(intSetting("responseDelay", 200), new Report("ApiHTTPResponse", command, answer));
            return;
        }
        int connectMs = intSetting("connectTimeout", 3000);
        int requestMs = intSetting("requestTimeout", 10000);
        Ticket ticket = null;
        String hold = settings.get("responseHold");
        if (hold != null) {
            // A headless run gets the answer at a fixed moment of the game's clock, whenever it comes.
            ticket = promise(Integer.parseInt(hold.trim()), (long) connectMs + requestMs + 1000);
        }
        Thread thread = new Thread(
                new Transfer(url, path, body, command, connectMs, requestMs, ticket, referrerFor(path)), "pemko-http");
        thread.setDaemon(true);
        thread.start();
    }

    private static final String KEY_PATH = "/users.svc/Rest/key";
    private static final AtomicBoolean referrerSent = new AtomicBoolean();

    /**
     * The referral key of the link this installation came through, for its first referral key request
     * only (the core asks for a key until it has one); null for every other request.
     */
    private static String referrerFor(String path) {
        String referrer = settings.get("installReferrer");
        if (referrer == null || !KEY_PATH.equals(path) || !referrerSent.compareAndSet(false, true)) {
            return null;
        }
        System.err.println("I/Host: install referrer " + str(referrer) + " goes with the key request");
        return referrer;
    }

    /** One request to the game service, on its own thread; its answer goes to the main thread's queue. */
    private static final class Transfer implements Runnable {
        private final String url;
        private final String path;
        private final String body;
        private final String command;
        private final int connectMs;
        private final int requestMs;
        private final Ticket ticket;
        private final String referrer;

        Transfer(String url, String path, String body, String command, int connectMs, int requestMs, Ticket ticket,
                String referrer) {
            this.referrer = referrer;
            this.url = url;
            this.path = path;
            this.body = body == null ? "" : body;
            this.command = command;
            this.connectMs = connectMs;
            this.requestMs = requestMs;
            this.ticket = ticket;
        }

        @Override
        public void run() {
            String answer;
            try {
                HttpRequest.Builder builder = HttpRequest.newBuilder(URI.create(url + (path == null ? "" : path)))
                        .timeout(Duration.ofMillis(requestMs))
                        .header("Content-Type", "application/json")
                        .header("VarnoAuth", "Basic " + setting("serviceCredential", ""));
                if (referrer != null) {
                    builder.header("VarnoReferrer", referrer);
                }
                HttpRequest request =
                        builder.POST(HttpRequest.BodyPublishers.ofString(body, StandardCharsets.UTF_8)).build();
                // The time-out covers the whole exchange, body included: a service that sends its
                // answer a byte at a time is cut off like one that sends nothing.
                AtomicBoolean tooLarge = new AtomicBoolean();
                CompletableFuture<HttpResponse<String>> exchange = Http.client(connectMs).sendAsync(request,
                        info -> new LimitedBody(MAX_ANSWER_BYTES, tooLarge));
                HttpResponse<String> response;
                try {
                    response = exchange.get(requestMs, TimeUnit.MILLISECONDS);
                } catch (TimeoutException e) {
                    exchange.cancel(true);
                    throw new java.net.http.HttpTimeoutException("the whole exchange took too long");
                } catch (ExecutionException e) {
                    // The client reports the body's refusal as a stream it had to cancel.
                    if (tooLarge.get()) throw new AnswerTooLarge();
                    throw asIOException(e.getCause());
                }
                String text = response.body();
                if (response.statusCode() / 100 != 2) {
                    answer = failureBody("the service answered HTTP " + response.statusCode());
                } else if (text == null || text.isEmpty()) {
                    answer = failureBody("the service sent an empty answer");
                } else {
                    answer = text;
                }
            } catch (java.net.http.HttpTimeoutException e) {
                answer = failureBody("the service did not answer in time");
            } catch (AnswerTooLarge e) {
                answer = failureBody("the service sent an answer over " + (MAX_ANSWER_BYTES >> 20) + " MiB");
            } catch (java.io.IOException e) {
                answer = failureBody("the service cannot be reached");
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                answer = failureBody("the request was interrupted");
            } catch (IllegalArgumentException e) {
                answer = failureBody("the service address is not usable");
            }
            Report report = new Report("ApiHTTPResponse", command, answer);
            if (ticket != null) {
                fill(ticket, report);
            } else {
                post(report);
            }
        }
    }

    /**
     * The largest answer taken: the service's largest (a restored backup, a list of a hundred rows) is
     * a few tens of kilobytes, so anything near this is no answer of it, and is refused before it
     * fills the memory.
     */
    static final int MAX_ANSWER_BYTES = 1 << 20;

    /** An answer over MAX_ANSWER_BYTES. */
    private static final class AnswerTooLarge extends java.io.IOException {
        private static final long serialVersionUID = 1L;

        AnswerTooLarge() {
            super("answer too large");
        }
    }

    /** The cause of a failed exchange, as the transfer reports it. */
    private static java.io.IOException asIOException(Throwable cause) {
        for (Throwable t = cause; t != null; t = t.getCause()) {
            if (t instanceof java.net.http.HttpTimeoutException) return (java.io.IOException) t;
        }
        if (cause instanceof IllegalArgumentException) throw (IllegalArgumentException) cause;
        return cause instanceof java.io.IOException ? (java.io.IOException) cause : new java.io.IOException(cause);
    }

    /** Collects an answer's body as UTF-8 text, up to a limit beyond which the exchange fails. */
    private static final class LimitedBody implements HttpResponse.BodySubscriber<String> {
        private final CompletableFuture<String> result = new CompletableFuture<>();
        private final ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        private final int limit;
        private final AtomicBoolean tooLarge;
        private Flow.Subscription subscription;

        LimitedBody(int limit, AtomicBoolean tooLarge) {
            this.limit = limit;
            this.tooLarge = tooLarge;
        }

        @Override
        public CompletionStage<String> getBody() {
            return result;
        }

        @Override
        public void onSubscribe(Flow.Subscription s) {
            subscription = s;
            s.request(Long.MAX_VALUE);
        }

        @Override
        public void onNext(List<ByteBuffer> buffers) {
            if (result.isDone()) return;
            for (ByteBuffer buffer : buffers) {
                if (bytes.size() + buffer.remaining() > limit) {
                    tooLarge.set(true);
                    subscription.cancel();
                    result.completeExceptionally(new AnswerTooLarge());
                    return;
                }
                byte[] chunk = new byte[buffer.remaining()];
                buffer.get(chunk);
                bytes.write(chunk, 0, chunk.length);
            }
        }

        @Override
        public void onError(Throwable error) {
            result.completeExceptionally(error);
        }

        @Override
        public void onComplete() {
            result.complete(new String(bytes.toByteArray(), StandardCharsets.UTF_8));
        }
    }

    /**
     * How long, in seconds, a connection the client keeps open for the next request may sit unused. The
     * service closes a connection idle for 5 s: a request sent on one just as the service closes it
     * is lost ("the service cannot be reached") and, being a POST, is not sent again by the client.
     * Connections are dropped well before that, so a request after a pause goes on a new one.
     */
    static final String KEEP_ALIVE_SECONDS = "3";

    /** The HTTP client, made on the first request (it is slow to load, and most runs need none). */
    private static final class Http {
        private static HttpClient client;

        static synchronized HttpClient client(int connectMs) {
            if (client == null) {
                // Read once, when the client's connection pool is first loaded; one given on the
                // command line is kept.
                if (System.getProperty("jdk.httpclient.keepalive.timeout") == null) {
                    System.setProperty("jdk.httpclient.keepalive.timeout", KEEP_ALIVE_SECONDS);
                }
                client = HttpClient.newBuilder()
                        .connectTimeout(Duration.ofMillis(connectMs))
                        .version(HttpClient.Version.HTTP_1_1)
                        .build();
            }
            return client;
        }
    }

    /** The answer a failed transfer gives the core: a failure in the service's own form. */
    static String failureBody(String error) {
        return "{\"status\":\"failure\",\"error\":\"" + error.replace("\\", "\\\\").replace("\"", "\\\"") + "\"}";
    }

    // ---- log ----

    /** A report to the core, run on the main thread. */
    private static final class Report implements Runnable {
        private final String name;
        private final String first;
        private final String second;

        Report(String name, String first, String second) {
            this.name = name;
            this.first = first;
            this.second = second;
        }

        @Override
        public void run() {
            switch (name) {
                case "ApiLaunchMenuScreen":
                    log("callback ApiLaunchMenuScreen", str(first));
                    ApiLaunchMenuScreen(first);
                    break;
                case "ApiInAppAdResponse":
                    log("callback ApiInAppAdResponse", str(first));
                    ApiInAppAdResponse(first);
                    break;
                case "ApiHTTPResponse":
                    log("callback ApiHTTPResponse", str(first), str(shortened(masked(second))));
                    ApiHTTPResponse(first, second);
                    break;
                default:
                    throw new IllegalArgumentException(name);
            }
        }
    }

    /** What the log shows in place of a secret. */
    private static final String MASK = "\"***\"";

    private static final Pattern SECRET_MEMBER =
            Pattern.compile("(\"(?:pass|pwd|password)\"\\s*:\\s*\")(?:[^\"\\\\]|\\\\.)*\"");

    /** A request or answer body as the log shows it: password members masked. */
    static String masked(String body) {
        if (body == null) {
            return null;
        }
        return SECRET_MEMBER.matcher(body).replaceAll("$1***\"");
    }

    /** The most of an answer the log shows: the start is enough to see what came. */
    static final int LOGGED_ANSWER_CHARS = 2048;

    /** TEXT, or its start and its length when it is longer than the log shows. */
    static String shortened(String text) {
        if (text == null || text.length() <= LOGGED_ANSWER_CHARS) {
            return text;
        }
        return text.substring(0, LOGGED_ANSWER_CHARS) + "... (" + text.length() + " characters)";
    }

    private static void log(String name, Object... args) {
        StringBuilder line = new StringBuilder("I/Host: ").append(name).append('(');
        for (int i = 0; i < args.length; i++) {
            if (i > 0) {
                line.append(", ");
            }
            line.append(args[i]);
        }
        System.err.println(line.append(')'));
    }

    /** A string argument as the log shows it: in double quotes, or null. */
    private static String str(String s) {
        if (s == null) {
            return "null";
        }
        return '"' + s.replace("\\", "\\\\").replace("\"", "\\\"") + '"';
    }
}
