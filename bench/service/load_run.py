#!/usr/bin/env python3
"""Load runs of the game service against hostile crowds and over time.

    load_run.py PEMKO-SERVICE starvation [--idle 10000] [--slow 1000] [--active 200] [--seconds 60] [--ramp 15]
    load_run.py PEMKO-SERVICE soak [--active 50] [--seconds 600] [--sample 10]

Each run starts a fresh service on a temporary database with its per-hour request limits and the
score-rise limit off (every client here comes from this machine, posting random scores) and its
connection limits as they are by default: the crowds
come from many loopback addresses (127.0.0.0/8), no more than 50 connections from any one.

starvation  IDLE sockets that connect and send nothing, SLOW clients that send a request's head a byte
            every 2 s, and ACTIVE clients sending mixed requests over kept-alive connections as fast
            as they are answered, all at once; the service closes idle and slow ones on time and they
            come straight back. Meanwhile a fresh client (a new connection for each request, from an
            address of its own) asks for a top list every 20 ms: its p99 is the figure (at most 50 ms).
soak        ACTIVE clients and the fresh client for SECONDS; the service's resident memory is sampled
            every SAMPLE seconds, the first and the last minute compared. Every request must succeed.

Exits non-zero when a request failed (the p99 is a figure to report, not a pass or fail: a busy
machine moves it). `./run test` runs a short starvation mix of small crowds for the errors.
"""
import argparse
import asyncio
import json
import multiprocessing
import os
import random
import resource
import signal
import socket
import subprocess
import sys
import tempfile
import time

LIMITS_OFF = [arg for name in ("devices-per-client", "signups-per-client", "logins-per-client",
                               "posts-per-client", "posts-per-device", "resets-per-client")
              for arg in ("--limit", name + "=0")] + ["--score-rise", "0"]
PER_ADDRESS = 50  # connections a crowd opens from one address, below the service's default limit
FRESH_ADDRESS = "127.3.0.1"


def raise_file_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < hard:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    return resource.getrlimit(resource.RLIMIT_NOFILE)[0]


def address(first, index):
    """The loopback address of the INDEX-th connection of a crowd whose addresses start at FIRST."""
    n = index // PER_ADDRESS
    return "127.%d.%d.%d" % (first, n // 250, n % 250 + 1)


def request(credential, path, body, close=False):
    data = json.dumps(body).encode()
    return (("POST %s HTTP/1.1\r\nHost: load\r\nVarnoAuth: Basic %s\r\nContent-Type: application/json\r\n"
             "%sContent-Length: %d\r\n\r\n") % (path, credential, "Connection: close\r\n" if close else "",
                                                len(data))).encode() + data


def top_list(credential, close=False):
    return request(credential, "/Score.svc/Rest/topscores",
                   {"game": "pemko", "report": "all", "did": "", "count": 10, "asc": 0, "cat": 1}, close)


def mixed(credential, did, i):
    """The I-th request of an active client's fixed mix."""
    kind = i % 6
    if kind in (0, 3):
        return request(credential, "/Score.svc/Rest/backup",
                       {"game": "pemko", "did": did, "name": "P", "city": "C", "cont": "N",
                        "data": "eyJzY29yZSI6NTAwLjAsInNvdW5kIjoiMSJ9", "scr": random.randrange(1, 10 ** 6)})
    if kind == 1:
        return request(credential, "/Score.svc/Rest/myrank",
                       {"game": "pemko", "devID": did, "asc": 0, "ahead": 2, "report": "all"})
    if kind == 2:
        return request(credential, "/Score.svc/Rest/topscores",
                       {"game": "pemko", "report": "daily" if i % 4 else "all", "did": did, "count": 10,
                        "asc": 0, "cat": 2 if i % 5 == 0 else 1})
    if kind == 4:
        return request(credential, "/users.svc/Rest/key", {"game": "pemko"})
    return request(credential, "/Score.svc/Rest/devid", {"game": "pemko"})


async def exchange(reader, writer, data):
    """Sends DATA and reads the answer: (status, body, closed)."""
    writer.write(data)
    head = await reader.readuntil(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    length, closed = 0, False
    for line in lines[1:]:
        name, _, value = line.partition(":")
        if name.lower() == "content-length":
            length = int(value)
        if name.lower() == "connection" and value.strip().lower() == "close":
            closed = True
    body = await reader.readexactly(length)
    return status, body, closed


def run_active(port, credential, first, clients, until, results):
    """ACTIVE clients of one process: mixed requests, each on its kept-alive connection."""
    raise_file_limit()
    counts = {"requests": 0, "errors": 0, "first_errors": []}

    async def client(index):
        source = address(first, index)
        did, i, reader, writer = None, 0, None, None
        while time.time() < until:
            try:
                if writer is None:
                    reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0))
                data = mixed(credential, did, i) if did else request(credential, "/Score.svc/Rest/devid",
                                                                     {"game": "pemko"})
                status, body, closed = await exchange(reader, writer, data)
                counts["requests"] += 1
                if status != 200 or b'"status":"success"' not in body:
                    counts["errors"] += 1
                    if len(counts["first_errors"]) < 5:
                        counts["first_errors"].append("%d %s" % (status, body[:120]))
                elif did is None:
                    did = json.loads(body)["devid"]
                i += 1
                if closed:
                    writer.close()
                    writer = None
            except (OSError, asyncio.IncompleteReadError, ValueError) as e:
                counts["errors"] += 1
                if len(counts["first_errors"]) < 5:
                    counts["first_errors"].append(repr(e))
                if writer is not None:
                    writer.close()
                writer = None
                await asyncio.sleep(0.05)
        if writer is not None:
            writer.close()

    async def main():
        await asyncio.gather(*(client(i) for i in range(clients)))

    asyncio.run(main())
    results.put(counts)


def run_holders(port, kind, first, count, until, results):
    """COUNT connections that hold on: idle ones send nothing, slow ones a head's byte every 2 s. The
    service closes them on time and they come straight back."""
    raise_file_limit()
    head = b"POST /Score.svc/Rest/devid HTTP/1.1\r\nHost: load\r\nContent-Length: 16\r\n\r\n"
    stats = {"kind": kind, "connects": 0, "closed_by_service": 0, "connect_failures": 0, "open": 0,
             "open_samples": []}

    async def holder(index):
        source = address(first, index)
        while time.time() < until:
            try:
                reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0))
            except OSError:
                stats["connect_failures"] += 1
                await asyncio.sleep(0.2)
                continue
            stats["connects"] += 1
            stats["open"] += 1
            try:
                sent = 0
                while time.time() < until:
                    if kind == "slow":
                        writer.write(head[sent % len(head):sent % len(head) + 1])
                        sent += 1
                    try:
                        data = await asyncio.wait_for(reader.read(4096), 2.0 if kind == "slow" else 30)
                    except asyncio.TimeoutError:
                        continue
                    if not data:
                        stats["closed_by_service"] += 1
                        break
            except OSError:
                stats["closed_by_service"] += 1
            finally:
                stats["open"] -= 1
                writer.close()

    async def sampler():
        while time.time() < until:
            await asyncio.sleep(1)
            stats["open_samples"].append(stats["open"])

    async def main():
        tasks = [asyncio.ensure_future(sampler())]
        for i in range(count):  # opened in steps, as the listening queue takes them
            tasks.append(asyncio.ensure_future(holder(i)))
            if i % 500 == 499:
                await asyncio.sleep(0.05)
        await asyncio.gather(*tasks)

    asyncio.run(main())
    samples = stats.pop("open_samples")
    steady = samples[len(samples) // 3:] or [0]
    stats["open_min"], stats["open_max"] = min(steady), max(steady)
    results.put(stats)


def run_fresh(port, credential, start, until, results):
    """A new connection for each request, a top list every 20 ms: each request's time in ms."""
    times, errors = [], []
    while time.time() < start:
        time.sleep(0.05)
    while time.time() < until:
        began = time.perf_counter()
        try:
            s = socket.socket()
            s.bind((FRESH_ADDRESS, 0))
            s.settimeout(10)
            s.connect(("127.0.0.1", port))
            s.sendall(top_list(credential, close=True))
            answer = b""
            while True:
                data = s.recv(65536)
                if not data:
                    break
                answer += data
            s.close()
            times.append((time.perf_counter() - began) * 1000)
            if not answer.startswith(b"HTTP/1.1 200") or b'"status":"success"' not in answer:
                errors.append(answer[:120].decode("latin-1"))
        except OSError as e:
            errors.append(repr(e))
        time.sleep(max(0, 0.02 - (time.perf_counter() - began)))
    results.put({"times": times, "errors": errors})


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, len(values) * p // 100)] if values else float("nan")


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0


class Service:
    def __init__(self, program, folder):
        port_file = os.path.join(folder, "port")
        keys = os.path.join(folder, "service.keys")
        self.log = os.path.join(folder, "service.log")
        self.process = subprocess.Popen(
            [program, "--db", os.path.join(folder, "service.db"), "--keys", keys, "--port-file", port_file,
             "--fast-hash", "--log", self.log, *LIMITS_OFF], stderr=subprocess.DEVNULL)
        started = time.time()
        while not os.path.exists(port_file):
            if time.time() - started > 10 or self.process.poll() is not None:
                raise RuntimeError("the service did not start")
            time.sleep(0.05)
        self.port = int(open(port_file).read())
        self.credential = [line.split("=", 1)[1].strip() for line in open(keys)
                           if line.startswith("credential=")][0]

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def spawn(target, *args):
    p = multiprocessing.Process(target=target, args=args)
    p.start()
    return p


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("mode", choices=["starvation", "soak"])
    parser.add_argument("--idle", type=int, default=10000)
    parser.add_argument("--slow", type=int, default=1000)
    parser.add_argument("--active", type=int)
    parser.add_argument("--seconds", type=int)
    parser.add_argument("--sample", type=int, default=10)
    parser.add_argument("--ramp", type=int, help="seconds for the crowds to gather before the figures count")
    parser.add_argument("--keep", help="a folder for the run's database and log, kept afterwards")
    args = parser.parse_args()
    starvation = args.mode == "starvation"
    active = args.active if args.active is not None else (200 if starvation else 50)
    seconds = args.seconds or (60 if starvation else 600)
    files = raise_file_limit()
    needed = (args.idle + args.slow if starvation else 0) + active + 200
    if files < needed:
        print("load_run: needs %d open files, the hard limit allows %d" % (needed, files), file=sys.stderr)
        return 2
    results = multiprocessing.Queue()
    with tempfile.TemporaryDirectory() as scratch:
        folder = args.keep or scratch
        os.makedirs(folder, exist_ok=True)
        service = Service(args.program, folder)
        ramp = args.ramp if args.ramp is not None else (15 if starvation else 2)
        until = time.time() + ramp + seconds
        workers = []
        try:
            if starvation:
                half = args.idle // 2
                workers.append(spawn(run_holders, service.port, "idle", 1, half, until, results))
                workers.append(spawn(run_holders, service.port, "idle", 2, args.idle - half, until, results))
                workers.append(spawn(run_holders, service.port, "slow", 5, args.slow, until, results))
            per_process = 50
            for n, first in zip(range(0, active, per_process), range(10, 200)):
                workers.append(spawn(run_active, service.port, service.credential, first,
                                     min(per_process, active - n), until, results))
            workers.append(spawn(run_fresh, service.port, service.credential, time.time() + ramp, until, results))
            rss = []
            began = time.time()
            threads_shown = False
            while time.time() < until:
                if args.keep and not threads_shown and time.time() - began > ramp + seconds / 2:
                    threads_shown = True
                    subprocess.run("top -H -b -n 1 -d 1 -p %d | head -20 > %s/threads.txt" %
                                   (service.process.pid, folder), shell=True)
                time.sleep(min(args.sample, max(0.1, until - time.time())))
                rss.append((time.time() - began, resident_mb(service.process.pid)))
            outcomes = [results.get(timeout=120) for _ in workers]
            for w in workers:
                w.join()
        finally:
            service.stop()
        refused = sum(1 for line in open(service.log) if "connection refused" in line)

    fresh = next(o for o in outcomes if "times" in o)
    actives = [o for o in outcomes if "requests" in o]
    holders = [o for o in outcomes if "kind" in o]
    requests = sum(o["requests"] for o in actives)
    errors = sum(o["errors"] for o in actives) + len(fresh["errors"])
    p99 = percentile(fresh["times"], 99)
    print("%s: %d s, %d active clients: %d requests (%.0f/s), %d errors" %
          (args.mode, seconds, active, requests, requests / (seconds + ramp), errors))
    for o in actives:
        for e in o["first_errors"]:
            print("  error: %s" % e)
    for e in fresh["errors"][:5]:
        print("  fresh client error: %s" % e)
    for h in holders:
        print("  %s: %d connections, %d to %d open at once, %d closed by the service, %d connects failed" %
              (h["kind"], h["connects"], h["open_min"], h["open_max"], h["closed_by_service"],
               h["connect_failures"]))
    if refused:
        print("  the service logged %d lines of refused connections" % refused)
    print("  fresh client: %d requests, p50 %.1f ms, p99 %.1f ms (target 50 ms), max %.1f ms" %
          (len(fresh["times"]), percentile(fresh["times"], 50), p99, max(fresh["times"] or [0])))
    print("  service RSS by the minute (MB): " +
          " ".join("%.1f" % mb for i, (t, mb) in enumerate(rss)
                   if i == 0 or int(t) // 60 != int(rss[i - 1][0]) // 60))
    first = [mb for t, mb in rss if t <= 60] or [0]
    last = [mb for t, mb in rss if t >= rss[-1][0] - 60] or [0]
    print("  service RSS: first minute %.1f-%.1f MB, last minute %.1f-%.1f MB, peak %.1f MB (%d samples)" %
          (min(first), max(first), min(last), max(last), max(mb for _, mb in rss), len(rss)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
