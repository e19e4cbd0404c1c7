"""The game in a real window on an X server of its own (Xvfb), driven by real mouse clicks and key
presses through that server (xdotool): what the window tests and the window benchmarks share.

    with GameWindow(pemko, ["--host", "QueryConsent=0"], env={"SDL_RENDER_DRIVER": "software"}) as window:
        window.wait_for("I/Engine: scene MainmenuScene")
        window.click(640, 375)

The game runs on a fresh data folder of its own (window.data). Every wait that runs out, and a game that ends while waited for, raises WindowError with the game's
log so far. Leaving the block ends the game (if it still runs) and the server.
"""

import os
import shutil
import subprocess
import tempfile
import time


class WindowError(Exception):
    def __init__(self, message, log=""):
        super().__init__(message)
        self.log = log


def missing_tools():
    """The programs a window run needs that are not installed."""
    return [tool for tool in ("Xvfb", "xdotool") if not shutil.which(tool)]


class GameWindow:
    def __init__(self, pemko, args, env=None, size="1280x800"):
        self.work = tempfile.mkdtemp(prefix="pemko-window-")
        self.size = size
        self.game = None
        # Xvfb picks a free display and writes its number to the pipe.
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        try:
            with os.fdopen(read_fd) as pipe:
                display = ":" + pipe.readline().strip()
            self.env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
            self.env.update(env or {})
            self.data = os.path.join(self.work, "data")
            self.err_path = os.path.join(self.work, "stderr.txt")
            with open(self.err_path, "w") as err:
                self.game = subprocess.Popen([pemko, "--data", self.data] + list(args), env=self.env,
                                             stdout=subprocess.DEVNULL, stderr=err)
            self.wid = self._find_window()
            self.xdo("windowfocus", "--sync", self.wid)
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    @property
    def pid(self):
        return self.game.pid

    def log(self):
        with open(self.err_path) as f:
            return f.read()

    def wait_for(self, text, count=1, seconds=30):
        """Waits until the log holds TEXT COUNT times."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            if self.log().count(text) >= count:
                return
            if self.game.poll() is not None:
                raise WindowError("pemko ended while waiting for %r" % text, self.log())
            time.sleep(0.05)
        raise WindowError("no %r within %d s" % (text, seconds), self.log())

    def xdo(self, *args):
        subprocess.run(["xdotool"] + list(args), env=self.env, check=True, stdout=subprocess.PIPE)

    def click(self, x, y):
        # Design units are window pixels: the window opens at 1280 x 800.
        self.xdo("mousemove", "--window", self.wid, str(x), str(y))
        self.xdo("mousedown", "1")
        time.sleep(0.05)
        self.xdo("mouseup", "1")

    def key(self, name):
        self.xdo("key", "--window", self.wid, name)

    def close(self):
        if self.game and self.game.poll() is None:
            self.game.terminate()
            try:
                self.game.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.game.kill()
                self.game.wait()
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def _find_window(self, seconds=30):
        # The game's window is the only one on this server (its name is not always set for X's own
        # name lookup, its class is).
        deadline = time.time() + seconds
        while time.time() < deadline:
            found = subprocess.run(["xdotool", "search", "--classname", "."], env=self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True).stdout.split()
            for wid in found:
                geometry = subprocess.run(["xdotool", "getwindowgeometry", wid], env=self.env,
                                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
                if self.size in geometry:
                    return wid
            if self.game.poll() is not None:
                raise WindowError("pemko ended before its window showed", self.log())
            time.sleep(0.1)
        raise WindowError("no window", self.log())
