#!/usr/bin/env python3
"""The load run against several service processes on one PostgreSQL, and its fault runs.

    cluster_run.py BUILD [--processes 1,2,4] [--clients 200] [--seconds 20 | --requests 100]
                   [--cores-per-process K] [--fault none|kill|pg-restart|pg-crash] [--fault-at S]
                   [--down S] [--pg DIR] [--pg-setting NAME=VALUE] [--service-arg ARG]

For each process count: a fresh database on a PostgreSQL of our own (tools/postgres/pg-harness, in a
temporary folder unless --pg names one), that many `pemko-service --db postgresql://...` processes,
and `service_load` spreading 200 clients over them round-robin. Afterwards every device's stored
all-time score is checked against its last acknowledged post, or a later one that was not
acknowledged (no answer came, or a failure: a commit under way when the database went away may or may
not have reached the disk, and the service cannot tell which).

With --cores-per-process K, service process i runs on cores i*K to i*K+K-1 only, and PostgreSQL and
the clients on the cores after those of the largest process count: each process then has cores of
its own, as on a machine of its own, and what more processes add is not taken from the others or
from the database. Without it every process, the database and the clients share all the cores.

Faults, once per run, FAULT_AT seconds into the load:
  kill        SIGKILL of the first process; its clients move on to the next one. Nothing acknowledged
              may be missing.
  pg-restart  PostgreSQL stops (fast shutdown) and comes back DOWN seconds later, the services keep
              running. Requests in between must get failure answers, not hang; the recovery time is
              from the server accepting connections again to the last failed request.
  pg-crash    the same with an immediate shutdown, as at a power cut: the server replays its WAL at
              the start, and nothing acknowledged may be missing.

Exits non-zero when a run has errors (outside the fault's window), missing writes, or a recovery
slower than 2 s.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

from pgcluster import Services, harness, psql


def stored_scores(url):
    out = psql(url, "SELECT did, scr FROM board WHERE game = 'pemko' AND period = 'all'")
    scores = {}
    for line in out.split("\n"):
        if line.strip():
            did, scr = line.split()
            scores[did] = int(float(scr))
    return scores


def missing_writes(acked_file, stored):
    """Devices whose stored score is neither their last acknowledged post nor a later unanswered one."""
    missing = []
    with open(acked_file) as f:
        for line in f:
            did, last, *unknown = line.split()
            if int(last) < 0 and not unknown:
                continue
            allowed = {int(last), *map(int, unknown)}
            if stored.get(did) not in allowed:
                missing.append((did, last, unknown, stored.get(did)))
    return missing


def one_run(args, pg, n, index):
    db = f"load_{os.getpid()}_{index}_{n}"
    url = harness("createdb", pg, db)
    work = tempfile.mkdtemp(prefix=f"pemko-cluster-{n}-")
    k = args.cores_per_process
    services = Services(args.build, url, n, work, args.service_arg or (),
                        (lambda i: f"{i * k}-{i * k + k - 1}") if k else None)
    acked, failures = os.path.join(work, "acked"), os.path.join(work, "failures")
    load_cmd = args.rest + [os.path.join(args.build, "bench", "service_load"), "--keys", services.keys,
                "--ports", ",".join(map(str, services.ports)), "--clients", str(args.clients),
                "--acked", acked, "--failures", failures]
    load_cmd += ["--seconds", str(args.seconds)] if args.seconds else ["--requests", str(args.requests)]
    fault = {}

    def inject():
        time.sleep(args.fault_at)
        if args.fault == "kill":
            fault["at"] = time.monotonic()
            services.kill(0)
        elif args.fault in ("pg-restart", "pg-crash"):
            fault["at"] = time.monotonic()
            harness("stop", pg, "fast" if args.fault == "pg-restart" else "immediate")
            time.sleep(args.down)
            harness("start", pg, *args.server_settings, pin=args.rest)
            fault["back"] = time.monotonic()

    injector = threading.Thread(target=inject) if args.fault != "none" else None
    try:
        load = subprocess.Popen(load_cmd, stdout=subprocess.PIPE, text=True)
        if injector:
            injector.start()
        out, _ = load.communicate()
        if injector:
            injector.join()
        if load.returncode != 0:
            raise RuntimeError(f"service_load failed ({load.returncode}); see {work}")
        figures = json.loads(out)
        stored = stored_scores(url)
        missing = missing_writes(acked, stored)
        figures["missing_writes"] = len(missing)
        figures["devices_checked"] = sum(1 for _ in open(acked))
        with open(failures) as f:
            fails = [line.split(" ", 1) for line in f if line.strip()]
        times = [float(t) for t, _ in fails]
        if args.fault in ("pg-restart", "pg-crash"):
            after = [t for t in times if t > fault["back"]]
            figures["recovery_s"] = round(max(after) - fault["back"], 3) if after else 0.0
            figures["failed_while_down"] = sum(1 for t in times if fault["at"] <= t <= fault["back"])
            figures["transport_errors_while_down"] = sum(
                1 for (t, what) in fails if fault["at"] <= float(t) <= fault["back"] + 2 and
                (": " in what and not what.split(": ", 1)[1][:3].isdigit()))
            figures["failed_outside"] = sum(1 for t in times if t < fault["at"])
        elif args.fault == "kill":
            figures["failed_before_kill"] = sum(1 for t in times if t < fault["at"])
        figures["work"] = work
        return figures, missing
    finally:
        services.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--processes", default="1,2,4")
    parser.add_argument("--clients", type=int, default=200)
    parser.add_argument("--seconds", type=float, default=0)
    parser.add_argument("--requests", type=int, default=100)
    parser.add_argument("--cores-per-process", type=int, default=0)
    parser.add_argument("--fault", choices=("none", "kill", "pg-restart", "pg-crash"), default="none")
    parser.add_argument("--fault-at", type=float, default=3)
    parser.add_argument("--down", type=float, default=3)
    parser.add_argument("--pg", help="a folder for the PostgreSQL cluster (kept); default: a temporary one")
    parser.add_argument("--pg-setting", action="append", default=[], help="NAME=VALUE for the server")
    parser.add_argument("--service-arg", action="append", help="one more argument for every service")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    if args.fault != "none" and not args.seconds:
        args.seconds = args.fault_at + args.down + 8

    args.rest = []
    if args.cores_per_process:
        first = args.cores_per_process * max(int(x) for x in args.processes.split(","))
        if first >= os.cpu_count():
            parser.error(f"{first} cores for the services leave none of the {os.cpu_count()} for the rest")
        args.rest = ["taskset", "-c", f"{first}-{os.cpu_count() - 1}"]

    pg = args.pg or tempfile.mkdtemp(prefix="pemko-pg-")
    # The same settings again when a fault run starts the server anew.
    args.server_settings = ["max_connections=400", *args.pg_setting]
    harness("start", pg, *args.server_settings, pin=args.rest)
    failed = False
    try:
        for index, n in enumerate(int(x) for x in args.processes.split(",")):
            figures, missing = one_run(args, pg, n, index)
            print(json.dumps(figures), flush=True)
            bad = figures["missing_writes"] > 0
            if args.fault == "none":
                bad |= figures["failure_answers"] + figures["transport_errors"] > 0
            elif args.fault in ("pg-restart", "pg-crash"):
                bad |= (figures["recovery_s"] > 2 or figures["failed_outside"] > 0 or
                        figures["transport_errors_while_down"] > 0)
            elif args.fault == "kill":
                bad |= figures["failed_before_kill"] > 0
            for m in missing[:10]:
                print("missing:", m, file=sys.stderr)
            if bad:
                print(f"the logs and the lists of that run are in {figures['work']}", file=sys.stderr)
            else:
                subprocess.run(["rm", "-rf", figures["work"]])
            failed |= bad
    finally:
        harness("stop", pg)
        if not args.pg:
            subprocess.run(["rm", "-rf", pg])
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
