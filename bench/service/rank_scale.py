#!/usr/bin/env python3
"""The player's rank on PostgreSQL with a million and ten million scores stored.

    rank_scale.py BUILD [--scores 1000000,10000000] [--pg DIR] [--requests 2000] [--seconds 10]

For each size: a database with that many devices on the all-time board (seeded in bulk with COPY,
scores spread like coin balances: most players hold a few thousand, a long tail far more), one
`pemko-service` on it (the time it takes to start, its boards read, and its resident memory), then
the ranks of random seeded devices: one client after the other (p50/p99), and 200 clients at once
for SECONDS (requests/s, p50/p99). With --pg DIR the cluster and its seeded databases are kept and
reused by the next run.
"""
import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
import time

from pgcluster import Services, harness, psql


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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--scores", default="1000000,10000000")
    parser.add_argument("--pg")
    parser.add_argument("--requests", type=int, default=2000)
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    pg = args.pg or tempfile.mkdtemp(prefix="pemko-pg-")
    harness("start", pg, "max_connections=400", "shared_buffers=1GB")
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
                print(json.dumps({
                    "scores": n, "start_s": round(services.start_s[0], 2), "rss_mb": round(resident_mb(proc.pid)),
                    "one_client": {k: one[k] for k in ("requests", "p50_ms", "p99_ms", "failure_answers",
                                                       "transport_errors")},
                    "200_clients": {k: many[k] for k in ("requests_per_s", "p50_ms", "p99_ms", "failure_answers",
                                                         "transport_errors")},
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
