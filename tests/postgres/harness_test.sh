#!/usr/bin/env bash
# Starts two clusters, writes, restarts and kills them, and checks what a test relying on them needs:
# the URL works, the server is not root, durability settings hold, data survives a crash, the port
# stays across a restart, nothing keeps running after stop.
set -euo pipefail
harness=$1
a=$(mktemp -d)
b=$(mktemp -d)
trap '"$harness" stop "$a" immediate || true; "$harness" stop "$b" immediate || true; rm -rf "$a" "$b"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
# Alive and not just a zombie (where nobody reaps exited daemons, they linger as such).
alive() { local state; state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]; }
q() { local dir=$1; shift; "$harness" psql "$dir" -tA -c "$@"; }

url=$("$harness" start "$a" work_mem=8MB)
[[ $url == "postgresql://pemko@/pemko?host=$a&port="* ]] || fail "unexpected URL $url"
[[ $(psql -X -tA -c "SELECT 7*6" "$url") == 42 ]] || fail "psql over the printed URL"
"$harness" start "$b" >/dev/null
[[ $(cat "$a/port") != $(cat "$b/port") ]] || fail "two clusters share a port"
"$harness" start "$a" 2>/dev/null && fail "a second start on a running cluster succeeded"

[[ $(q "$a" "SHOW fsync") == on ]] || fail "fsync is off"
[[ $(q "$a" "SHOW synchronous_commit") == on ]] || fail "synchronous_commit is off"
[[ $(q "$a" "SHOW work_mem") == 8MB ]] || fail "a setting given to start was not applied"
pid=$(head -1 "$a/data/postmaster.pid")
[[ $(ps -o uid= -p "$pid" | tr -d ' ') != 0 ]] || fail "the server runs as root"

# Over TCP only with the password the harness keeps.
tcp=$("$harness" url "$a" tcp)
psql -X -w -tA -c "SELECT 1" "$tcp" >/dev/null 2>&1 && fail "TCP login without a password"
[[ $(PGPASSFILE=$a/pgpass psql -X -w -tA -c "SELECT 1" "$tcp") == 1 ]] || fail "TCP login with the password file"

# A committed row survives a crash of the server; the port stays across stop and start.
port=$(cat "$a/port")
q "$a" "CREATE TABLE t (x int); INSERT INTO t VALUES (1), (2)" >/dev/null
"$harness" stop "$a" immediate
"$harness" status "$a" && fail "status says up after stop"
alive "$pid" && fail "the server still runs after stop"
"$harness" start "$a" >/dev/null
[[ $(cat "$a/port") == "$port" ]] || fail "the port changed across a restart"
[[ $(q "$a" "SELECT sum(x) FROM t") == 3 ]] || fail "committed rows lost in a crash"

"$harness" restart "$a" 1
[[ $(q "$a" "SELECT count(*) FROM t") == 2 ]] || fail "rows lost across restart"

other=$("$harness" createdb "$a" scores)
[[ $(psql -X -tA -c "SELECT current_database()" "$other") == scores ]] || fail "createdb's URL"
"$harness" createdb "$a" 'x; DROP TABLE t' 2>/dev/null && fail "a database name with SQL in it was taken"
[[ $(q "$a" "SELECT count(*) FROM t") == 2 ]] || fail "table dropped through a database name"

for dir in "$a" "$b"; do
  pid=$(head -1 "$dir/data/postmaster.pid")
  "$harness" stop "$dir"
  alive "$pid" && fail "the server in $dir still runs after stop"
done
echo "pg-harness: all checks passed"
