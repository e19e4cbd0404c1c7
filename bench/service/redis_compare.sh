#!/usr/bin/env bash
# Ranks and top-100 lists of the service with ten million scores (uniform over the int range, and
# spread as coin balances) beside Redis on the same scores: ZREVRANK and ZREVRANGE 0 99 over one
# connection. Installs Debian's redis-server when it is missing (the benchmark only: no test needs it);
# the benchmark starts its own server on a free loopback port, without persistence, and ends it.
#
#   bench/service/redis_compare.sh [BUILD_DIR]      (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
if ! command -v redis-server >/dev/null; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends redis-server >/dev/null
fi
# The package starts a system-wide server of its own; the benchmark needs none.
systemctl is-active --quiet redis-server 2>/dev/null && systemctl stop redis-server || true
cmake --build "$build" --target bench_service >/dev/null
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/bench_service" --benchmark_filter='TenMillion|Redis' 2>/dev/null
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
