"""What the PostgreSQL load runs share: the harness, and service processes on one database."""
import os
import signal
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HARNESS = os.path.join(HERE, "..", "..", "tools", "postgres", "pg-harness")
# Every client of a load run comes from this machine's one address: the per-client limits are off.
NO_LIMITS = [arg for name in ("devices-per-client", "signups-per-client", "logins-per-client",
                              "posts-per-client", "posts-per-device")
             for arg in ("--limit", name + "=0")] + ["--connections-per-client", "0", "--score-rise", "0"]


def harness(*args, pin=()):
    """pg-harness ARGS; PIN (e.g. taskset -c 8-14) runs the server it starts on those cores."""
    return subprocess.run([*pin, HARNESS, *args], check=True, capture_output=True, text=True).stdout.strip()


def psql(url, sql):
    return subprocess.run(["psql", "-X", "-q", "-tA", "-F", " ", "-v", "ON_ERROR_STOP=1", "-c", sql, url],
                          check=True, capture_output=True, text=True).stdout.strip()


class Services:
    """N service processes on one database URL, each on a port of its own, sharing one key file."""

    def __init__(self, build, url, n, work, extra=(), cores=None):
        self.procs, self.ports, self.start_s = [], [], []
        self.keys = os.path.join(work, "service.keys")
        for i in range(n):
            port_file = os.path.join(work, f"port{i}")
            if os.path.exists(port_file):
                os.remove(port_file)
            out = open(os.path.join(work, f"service{i}.out"), "ab")
            started = time.monotonic()
            # CORES(i): the cores process i runs on (its hash helpers too), as on a machine of its own.
            pin = ["taskset", "-c", cores(i)] if cores else []
            self.procs.append(subprocess.Popen(
                pin + [os.path.join(build, "service", "pemko-service"), "--db", url, "--keys", self.keys,
                 "--port-file", port_file, "--fast-hash", "--log", os.path.join(work, f"service{i}.log"),
                 *NO_LIMITS, *extra], stdout=out, stderr=out))
            while not os.path.exists(port_file):
                if self.procs[-1].poll() is not None:
                    raise RuntimeError(f"service {i} did not start; see {work}/service{i}.out")
                time.sleep(0.05)
            self.start_s.append(time.monotonic() - started)
            with open(port_file) as f:
                self.ports.append(int(f.read()))

    def kill(self, i):
        self.procs[i].send_signal(signal.SIGKILL)
        self.procs[i].wait()

    def stop(self):
        for p in self.procs:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in self.procs:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
