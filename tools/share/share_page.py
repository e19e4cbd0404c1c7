"""The share page as a player's browser shows it: the game service started on loopback, and headless
Chromium (Debian's chromium, found on PATH) reading the page's DOM or taking its screenshot.

usage: share_page.py SERVICE ART_FOLDER OUT_FOLDER
    writes OUT_FOLDER/share-page-360.png and share-page-1280.png (phone and desktop widths)
"""

import html.parser
import os
import shutil
import subprocess
import sys
import tempfile
import time

# A browser that fetches nothing but the page: no updates, no sync, no QUIC, a profile of its own.
CHROMIUM_FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync"]


class BrowserError(Exception):
    pass


def chromium(args, timeout=90):
    """Runs headless Chromium with a fresh profile; returns its standard output."""
    binary = shutil.which("chromium")
    if not binary:
        raise BrowserError("chromium is not installed (./run test installs it)")
    flags = list(CHROMIUM_FLAGS)
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
    with tempfile.TemporaryDirectory(prefix="pemko-chromium-") as profile:
        run = subprocess.run([binary] + flags + ["--user-data-dir=" + profile] + args,
                             capture_output=True, text=True, timeout=timeout)
    if run.returncode != 0:
        raise BrowserError("chromium failed (%d): %s" % (run.returncode, run.stderr[-2000:]))
    return run.stdout


def dump_dom(url):
    return chromium(["--dump-dom", url])


def screenshot(url, width, height, out):
    chromium(["--window-size=%d,%d" % (width, height), "--hide-scrollbars", "--screenshot=" + out, url])
    if not os.path.exists(out):
        raise BrowserError("chromium wrote no screenshot " + out)


class Page(html.parser.HTMLParser):
    """The visible text of a DOM, its links by id, its pictures and whether it holds any script."""

    def __init__(self, dom):
        super().__init__()
        self.words, self.links, self.pictures, self.scripts = [], {}, [], 0
        self._skip = 0
        self.feed(dom)
        self.text = " ".join(" ".join(self.words).split())

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag in ("script", "style", "title"):
            self._skip += 1
            self.scripts += tag == "script"
        if tag == "a":
            self.links[attrs.get("id", "")] = attrs.get("href", "")
        if tag == "img":
            self.pictures.append(attrs.get("src", ""))

    def handle_endtag(self, tag):
        if tag in ("script", "style", "title"):
            self._skip -= 1

    def handle_data(self, data):
        if not self._skip:
            self.words.append(data)


class Service:
    """pemko-service on a free loopback port, with its database and keys in FOLDER."""

    def __init__(self, binary, folder, art, extra=()):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        port_file = os.path.join(folder, "port")
        self.keys = os.path.join(folder, "service.keys")
        self.log = open(os.path.join(folder, "service.log"), "w")
        self.process = subprocess.Popen(
            [binary, "--db", os.path.join(folder, "service.db"), "--keys", self.keys, "--port", "0",
             "--port-file", port_file, "--art", art, "--fast-hash"] + list(extra), stderr=self.log)
        deadline = time.time() + 20
        while not (os.path.exists(port_file) and open(port_file).read().strip()):
            if self.process.poll() is not None or time.time() > deadline:
                self.stop()
                raise BrowserError("the game service did not start: " + self.log_text())
            time.sleep(0.05)
        self.port = int(open(port_file).read())
        self.url = "http://127.0.0.1:%d" % self.port

    def key(self, name):
        for line in open(self.keys):
            if line.startswith(name + "="):
                return line.rstrip("\n")[len(name) + 1:]
        return ""

    def log_text(self):
        self.log.flush()
        return open(self.log.name).read()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


# The widths the page is looked at: a small phone and a desktop window.
SHOTS = [("share-page-360.png", 360, 900), ("share-page-1280.png", 1280, 800)]


def main():
    service_binary, art, out = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="pemko-share-") as work, Service(service_binary, work, art) as service:
        for name, width, height in SHOTS:
            path = os.path.join(out, name)
            screenshot(service.url + "/pemko.aspx?key=ab12cd34", width, height, path)
            print(path)


if __name__ == "__main__":
    try:
        main()
    except BrowserError as e:
        sys.exit("share_page: %s" % e)
