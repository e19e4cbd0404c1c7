"""How long the game service takes to stop with clients that hold their connections.

usage: stop_time.py PEMKO-SERVICE [CONNECTIONS ...]

For each CONNECTIONS (default: 0 and 200) a fresh service on a temporary database gets that many
connections, half of them sending the start of a request and never its end, half idle; then SIGTERM.
Prints the seconds from the signal to the exit and the exit status. The service answers requests in
progress and ends within 2 s however many clients wait.
"""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import time


def stop_time(program, connections):
    with tempfile.TemporaryDirectory() as folder:
        port_file = os.path.join(folder, "port")
        service = subprocess.Popen(
            [program, "--db", os.path.join(folder, "service.db"), "--keys", os.path.join(folder, "keys"),
             "--port-file", port_file, "--fast-hash"],
            stderr=subprocess.DEVNULL)
        try:
            started = time.time()
            while not os.path.exists(port_file):
                if time.time() - started > 10 or service.poll() is not None:
                    raise RuntimeError("the service did not start")
                time.sleep(0.05)
            port = int(open(port_file).read())
            clients = []
            for i in range(connections):
                client = socket.create_connection(("127.0.0.1", port))
                if i % 2 == 0:
                    client.send(b"POST /Score.svc/Rest/devid HTTP/1.1\r\nHo")
                clients.append(client)
            time.sleep(1)
            signalled = time.time()
            service.send_signal(signal.SIGTERM)
            status = service.wait(timeout=30)
            return time.time() - signalled, status
        finally:
            if service.poll() is None:
                service.kill()
                service.wait()


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    for connections in [int(n) for n in sys.argv[2:]] or [0, 200]:
        seconds, status = stop_time(sys.argv[1], connections)
        print("service stop, %d connections held open: %.2f s after SIGTERM, exit status %d"
              % (connections, seconds, status))
    return 0


if __name__ == "__main__":
    sys.exit(main())
