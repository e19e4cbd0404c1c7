package com.zq.nw;

/** A test host that lacks isVideoAd and has showVideoAd with the wrong signature. */
public final class DOZav {
    private DOZav() {}

    public static String QueryConsent() { return "1"; }
    public static void showVideoAd(String coins) {}
    public static int isAppOpenAdEnabled() { return 1; }
}
