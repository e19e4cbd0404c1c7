"""A referral from the share button to the coins, with the real game service, the desktop program and
its Java host, and headless Chromium opening the shared link.

usage: referral_e2e.py PEMKO SERVICE RESOURCE_ROOT OUT_FOLDER

A starts, gets its key and taps share: the host logs the link. Chromium opens it; its DOM holds the
invitation and the install links with A's key, and a screenshot of it is kept in OUT_FOLDER. B starts
with that key as its install referrer; A's next start shows the badge with the coins, and "ok" credits
them once. B again and A with its own key credit nothing.
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "share"))
from share_page import BrowserError, Page, Service, dump_dom, screenshot  # noqa: E402

INVITATION = "A friend invites you to Pemko's World"
REFERRAL_BUTTON = (1180, 60)
SHARE_YES = (390, 677)
BONUS_OK = (640, 677)
BADGE = (1188, 28, 1228, 62)  # the count badge, in screenshot pixels (left, top, right, bottom)


def fail(message, log=""):
    print("FAIL: " + message)
    if log:
        print(log[-4000:])
    sys.exit(1)


def taps(*steps):
    return "".join("%d down 0 %d %d\n%d up 0 %d %d\n" % (f, x, y, f + 1, x, y) for f, (x, y) in steps)


def pixels(path):
    """The RGBA rows of an 8-bit RGBA or RGB PNG without interlace, as pemko writes them."""
    data = open(path, "rb").read()
    pos, chunks, width, height, channels = 8, b"", 0, 0, 4
    while pos < len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            channels = {6: 4, 2: 3}[colour]
        elif kind == b"IDAT":
            chunks += body
        pos += size + 12
    raw, rows, stride, prev = zlib.decompress(chunks), [], width * channels, bytearray(width * channels)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return rows, channels


def region(path, box):
    rows, channels = pixels(path)
    left, top, right, bottom = box
    return b"".join(rows[y][left * channels:right * channels] for y in range(top, bottom))


class Game:
    def __init__(self, pemko, res, service, work):
        self.pemko, self.res, self.service, self.work = pemko, res, service, work

    def run(self, player, frames, script="", shots=(), extra=()):
        """One headless run of PLAYER's data folder; returns the log."""
        data = os.path.join(self.work, player)
        script_file = os.path.join(self.work, "input.txt")
        with open(script_file, "w") as f:
            f.write(script)
        url = self.service.url
        args = [self.pemko, "--headless", "--res", self.res, "--data", data, "--frames", str(frames),
                "--input", script_file, "--host", "QueryConsent=0", "--host", "responseHold=300",
                "--host", "serviceUrl=" + url, "--host", "serviceCredential=" + self.service.key("credential"),
                "--store-set", "service.host=127.0.0.1:%d" % self.service.port,
                "--store-set", "service.share=" + url]
        for frame, path in shots:
            args += ["--screenshot", "%d:%s" % (frame, path)]
        run = subprocess.run(args + list(extra), capture_output=True, text=True, timeout=300)
        if run.returncode != 0:
            fail("pemko (%s) ended with %d" % (player, run.returncode), run.stderr)
        return run.stderr

    def store(self, player):
        run = subprocess.run([self.pemko, "--data", os.path.join(self.work, player), "--dump-store"],
                             capture_output=True, text=True, timeout=60)
        return dict(line.split("=", 1) for line in run.stdout.splitlines() if "=" in line)


def main():
    pemko, service_binary, res, out = sys.argv[1:5]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="pemko-referral-") as work, \
            Service(service_binary, os.path.join(work, "service"), os.path.join(res, "gfx")) as service:
        try:
            check(Game(pemko, res, service, work), service, out)
        except BrowserError as e:
            fail(str(e), service.log_text())


def check(game, service, out):
    # A: the splash screen gets the key; on the main menu the referral button, then "Yes" shares.
    menu_a = os.path.join(out, "referral-menu-before.png")
    log = game.run("A", 200, taps((150, REFERRAL_BUTTON), (170, SHARE_YES)), [(140, menu_a)])
    shared = re.findall(r'I/Host: showAppSharing\("Pemko\'s World", "([^"]*)", 10\)', log)
    if len(shared) != 1:
        fail("A's share tap logged %d links" % len(shared), log)
    link = shared[0]
    key = game.store("A").get("referralkey", "")
    if not key or link != service.url + "/pemko.aspx?key=" + key:
        fail("the shared link %s is not A's key %r on the service" % (link, key))

    # The link in a browser: the invitation, the store and desktop links, A's key carried on, no script.
    page = Page(dump_dom(link))
    for text in (INVITATION, "Install the game from this page and your friend gets free bonus coins.",
                 "pemko --host installReferrer=" + key):
        if text not in page.text:
            fail("the share page lacks %r" % text, page.text)
    store_link, desktop_link = page.links.get("store", ""), page.links.get("desktop", "")
    if not store_link.startswith("https://") or not store_link.endswith("&referrer=key%3D" + key):
        fail("the store link %r does not carry A's key" % store_link)
    if not desktop_link.startswith("https://"):
        fail("the desktop link is %r" % desktop_link)
    if page.scripts or sorted(page.pictures) != ["/share/coin.png", "/share/hero.png"]:
        fail("the page holds %d scripts and pictures %s" % (page.scripts, page.pictures))
    for name, width, height in (("referral-share-page-360.png", 360, 900), ("referral-share-page.png", 1280, 800)):
        screenshot(link, width, height, os.path.join(out, name))
    stranger = Page(dump_dom(service.url + "/pemko.aspx?key=%3Cb%3E"))
    if INVITATION not in stranger.text or "referrer" in stranger.links.get("store", "x"):
        fail("a malformed key does not give the plain invitation", stranger.text)

    # B came through the link.
    log = game.run("B", 90, extra=["--host", "installReferrer=" + key])
    if 'I/Host: install referrer "%s" goes with the key request' % key not in log:
        fail("B's host did not send the referrer", log)
    if not game.store("B").get("referralkey") or game.store("B")["referralkey"] == key:
        fail("B did not get a key of its own")

    # Something that is no key is not passed on: a warning, and the installation is not referred.
    log = game.run("C", 90, extra=["--host", "installReferrer=" + key + "<"])
    if "W/Host: not a referral key" not in log or "goes with the key request" in log:
        fail("C's host passed on a referrer that is no key", log)

    # A's next start: the badge with the coins; the referral button opens the bonus dialog, "ok" pays.
    credits = int(game.store("A")["credits"])
    menu_bonus, dialog = os.path.join(out, "referral-menu-bonus.png"), os.path.join(out, "referral-bonus.png")
    game.run("A", 260, taps((200, REFERRAL_BUTTON), (230, BONUS_OK)), [(190, menu_bonus), (220, dialog)])
    if region(menu_a, BADGE) == region(menu_bonus, BADGE):
        fail("A's main menu shows no badge with the bonus (see %s)" % menu_bonus)
    after = game.store("A")
    if int(after["credits"]) != credits + 5 or after["referralbonus"] != "0":
        fail("A has %s coins and %s waiting, not %d and 0" % (after["credits"], after["referralbonus"], credits + 5))

    # B again, and A through its own link: nothing more for A.
    log = game.run("B", 90, extra=["--host", "installReferrer=" + key])
    if "goes with the key request" in log:
        fail("B sent a referrer again", log)
    game.run("A", 90, extra=["--host", "installReferrer=" + key])
    game.run("A", 200)
    final = game.store("A")
    if final["credits"] != after["credits"] or final["referralbonus"] != "0":
        fail("A was paid again: %s coins, %s waiting" % (final["credits"], final["referralbonus"]))
    print("referral paid once: A has %s coins; share page kept in %s" % (final["credits"], out))


if __name__ == "__main__":
    main()
