#!/usr/bin/env bash
# The packages a player installs, checked as the player gets them: unpacked into a fresh folder, the
# game plays level 1-1 to the finish with its own resources and Java host, keeps the player's data
# under the XDG data folder, and lintian finds no error in either package.
#
#   unpacked_package.sh PACKAGES_DIR SOLUTION_SCRIPT
set -euo pipefail
packages=$1 solution=$2

fail() {
  echo "package test: $*" >&2
  exit 1
}

shopt -s nullglob
game_debs=("$packages"/pemko_*.deb)
service_debs=("$packages"/pemko-service_*.deb)
game_deb=${game_debs[0]:-}
service_deb=${service_debs[0]:-}
[ -f "$game_deb" ] || fail "no game package in $packages"
[ -f "$service_deb" ] || fail "no service package in $packages"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A folder name with a space: the program finds its files from wherever it lies.
root="$work/un packed"
dpkg-deb -x "$game_deb" "$root"
dpkg-deb -x "$service_deb" "$root"
home="$work/home"
mkdir -p "$home"

# The player's surroundings only: no build folder, no resource root, no JAVA_HOME.
player() { env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$home/xdg" "$root/usr/games/pemko" "$@"; }

frames=$(sed -n 's/.*finished at frame \([0-9]*\).*/\1/p' "$solution" | head -n 1)
[ -n "$frames" ] || fail "$solution names no finishing frame"
log="$work/run.log"
player --headless --level 1-1 --input "$solution" --frames $((frames + 60)) >"$log" 2>&1 ||
  { tail -n 30 "$log" >&2; fail "the unpacked game did not play level 1-1"; }
for line in "resources from $root/usr/share/pemko/resources" "host classes from $root/usr/share/pemko/pemko-host.jar" \
  "data folder $home/xdg/pemko"; do
  grep -qF "I/Desktop: $line" "$log" || { tail -n 30 "$log" >&2; fail "the log does not say: $line"; }
done

# The run's results, as the level replays expect them.
store=$(player --no-jvm --dump-store 2>/dev/null) || fail "cannot read the player's settings"
for pair in $(sed -n 's/^# expect //p' "$solution"); do
  grep -qxF "$pair" <<<"$store" || fail "level 1-1 from the package: expected $pair; the store holds:
$(grep -F "${pair%%=*}=" <<<"$store")"
done

"$root/usr/bin/pemko-service" --help >/dev/null 2>&1 || [ $? -eq 2 ] || fail "the unpacked service does not start"

desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "the desktop entry is not valid"
appstreamcli validate --no-net --pedantic "$root"/usr/share/metainfo/*.metainfo.xml >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "the AppStream metadata is not valid"; }

lintian --tag-display-limit 0 "$game_deb" "$service_deb" >"$work/lintian.log" 2>&1 || true
if grep -q '^E: ' "$work/lintian.log"; then
  cat "$work/lintian.log" >&2
  fail "lintian reports errors"
fi
grep -v '^running with root' "$work/lintian.log" >&2 || true
echo "package test: level 1-1 played from the unpacked package; lintian reports no error" >&2
