#!/usr/bin/env python3
"""The player's rank on PostgreSQL with a million and ten million scores stored.

    rank_scale.py BUILD [--scores 1000000,10000000] [--pg DIR] [--requests 2000] [--seconds 10]
                  [--down 1]

For each size: a database with that many devices on the all-time board (seeded in bulk with COPY,
scores spread like coin balances: most players hold a few thousand, a long tail far more), one
`pemko-service` on it (the time it takes to start, its boards read, and its resident memory), then
the ranks of random seeded devices: one client after the other (p50/p99), and 200 clients at once
for SECONDS (requests/s, p50/p99). Last, PostgreSQL restarted under the 200 clients' ranks: stopped
(fast shutdown) 2 s into them and started again DOWN seconds later; the service reads its board
again, and ranks_back_s is how long after the server's return the last rank failed (0: none did).
With --pg DIR the cluster and its seeded databases are kept and reused by the next run.
"""
import argparse
import glob
import http.client
import json
import os
import random
import subprocess
import sys
import tempfile
import threading
import time

from pgcluster import Services, harness, psql

SETTINGS = ("max_connections=400", "shared_buffers=1GB")


def copy_in(url, table_columns, lines):
    """COPY TABLE (COLUMNS) FROM STDIN, fed from an iterator of text lines."""
    proc = subprocess.Popen(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-c",
                             f"COPY {table_columns} FROM STDIN", url], stdin=subprocess.PIPE)
    chunk = []
    for line in lines:
        chunk.append(line)
        if len(chunk) >= 100000:
            proc.stdin.write("".join(chunk).encode())
            chunk = []
    proc.stdin.write("".join(chunk).encode())
    proc.stdin.close()
    if proc.wait() != 0:
        raise RuntimeError(f"COPY {table_columns} failed")


def seed(url, n):
    # The schema comes from the service itself; the rank index is built after the rows, which is
    # far quicker than keeping it up row by row.
    rng = random.Random(1)
    indexdef = psql(url, "SELECT indexdef FROM pg_indexes WHERE tablename = 'board' AND indexname = 'board_rank'")
    if indexdef:
        psql(url, "DROP INDEX board_rank")
    copy_in(url, "devices (did, game)", (f"seed{i}\tpemko\n" for i in range(n)))
    copy_in(url, "board (game, period, did, name, city, cont, scr)",
            (f"pemko\tall\tseed{i}\tPlayer {i}\tCity\tCountry\t{min(2147483647, int(rng.lognormvariate(8.0, 1.5)))}\n"
             for i in range(n)))
    if indexdef:
        psql(url, indexdef)
    psql(url, "VACUUM ANALYZE")  # what autovacuum does soon after: the rank index's scans skip the table


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0


def load(build, keys, port, *args):
    out = subprocess.run([os.path.join(build, "bench", "service_load"), "--keys", keys, "--ports", str(port),
                          *args], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def rank_answered(port, credential):
    """One rank of a seeded device; whether it was answered with success."""
    body = json.dumps({"game": "pemko", "devID": "seed0", "asc": 0, "ahead": 2, "report": "all"})
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        conn.request("POST", "/Score.svc/Rest/myrank", body,
                     {"VarnoAuth": "Basic " + credential, "Content-Type": "application/json"})
        return json.loads(conn.getresponse().read()).get("status") == "success"
    except (OSError, ValueError):
        return False
    finally:
        conn.close()


def restart_under_ranks(build, pg, keys, port, n, down, work):
    """The ranks of 200 clients while PostgreSQL stops and comes back, and one more client asking
    one rank after the other: how long after the server's return the first of its ranks was answered
    (the service reads its board again meanwhile), and the last failure among the 200."""
    failures = os.path.join(work, "failures")
    with open(keys) as f:
        credential = next(line.split("=", 1)[1].strip() for line in f if line.startswith("credential="))
    fault = {}

    def inject():
        time.sleep(2)
        harness("stop", pg, "fast")
        fault["down"] = True
        time.sleep(down)
        harness("start", pg, *SETTINGS)
        fault["back"] = time.monotonic()
        while not rank_answered(port, credential):
            pass
        fault["answered"] = time.monotonic()

    injector = threading.Thread(target=inject)
    injector.start()
    figures = load(build, keys, port, "--clients", "200", "--seconds", str(down + 8), "--paths", "rank",
                   "--seeded", str(n), "--failures", failures)
    injector.join()
    with open(failures) as f:
        times = [float(line.split(" ", 1)[0]) for line in f if line.strip()]
    after = [t for t in times if t > fault["back"]]
    reads = []
    for name in glob.glob(os.path.join(work, "service0.log*")):  # the log turns over under the load
        with open(name) as f:
            reads += [line for line in f if " board read: " in line]
    reads.sort()
    return {"failed": len(times), "ranks_back_s": round(fault["answered"] - fault["back"], 3),
            "last_failure_s": round(max(after) - fault["back"], 3) if after else 0.0,
            "board_reread": reads[-1].split(" board read: ", 1)[1].strip() if reads else None,
            "requests_per_s": figures["requests_per_s"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--scores", default="1000000,10000000")
    parser.add_argument("--pg")
    parser.add_argument("--requests", type=int, default=2000)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--down", type=float, default=1)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    pg = args.pg or tempfile.mkdtemp(prefix="pemko-pg-")
    harness("start", pg, *SETTINGS)
    work = tempfile.mkdtemp(prefix="pemko-ranks-")
    try:
        for n in (int(x) for x in args.scores.split(",")):
            db = f"ranks_{n}"
            url = harness("url", pg).replace("/pemko?", f"/{db}?")
            exists = psql(harness("url", pg), f"SELECT 1 FROM pg_database WHERE datname = '{db}'") == "1"
            if not exists:
                harness("createdb", pg, db)
            if not exists or psql(url, "SELECT count(*) FROM board WHERE game = 'pemko' AND period = 'all'") != str(n):
                Services(build, url, 1, work).stop()  # the schema, as the service makes it
                psql(url, "TRUNCATE board, devices CASCADE")
                t0 = time.monotonic()
                seed(url, n)
                print(f"seeded {n} scores in {time.monotonic() - t0:.0f} s", file=sys.stderr, flush=True)
            services = Services(build, url, 1, work)
            port, proc = services.ports[0], services.procs[0]
            try:
                keys = os.path.join(work, "service.keys")
                one = load(build, keys, port, "--clients", "1", "--requests", str(args.requests), "--paths", "rank",
                           "--seeded", str(n))
                many = load(build, keys, port, "--clients", "200", "--seconds", str(args.seconds), "--paths", "rank",
                            "--seeded", str(n))
                rss = resident_mb(proc.pid)
                restart = restart_under_ranks(build, pg, keys, port, n, args.down, work)
                print(json.dumps({
                    "scores": n, "start_s": round(services.start_s[0], 2), "rss_mb": round(rss),
                    "one_client": {k: one[k] for k in ("requests", "p50_ms", "p99_ms", "failure_answers",
                                                       "transport_errors")},
                    "200_clients": {k: many[k] for k in ("requests_per_s", "p50_ms", "p99_ms", "failure_answers",
                                                         "transport_errors")},
                    "pg_restart": restart,
                }), flush=True)
            finally:
                services.stop()
    finally:
        harness("stop", pg)
        if not args.pg:
            subprocess.run(["rm", "-rf", pg])
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
