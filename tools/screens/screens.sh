#!/usr/bin/env bash
# Writes a screenshot of every screen and dialog of the menus, as a player sees them, and one contact
# sheet of them all, for review.
#
# usage: screens.sh PEMKO RESOURCE_ROOT OUT_FOLDER
#
# Each picture is one headless run from start-up, driven by a short input script (taps in design
# units from the top-left, as the player's finger would give them) and host settings.
set -euo pipefail
pemko=$1
res=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
rm -f "$out"/*.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shot NAME FRAME SCRIPT [pemko options...]: frame FRAME of a fresh run as NAME.png.
shot() {
  local name=$1 frame=$2 script=$3
  shift 3
  rm -rf "$work/data"
  printf '%b' "$script" >"$work/input.txt"
  if ! "$pemko" --headless --res "$res" --data "$work/data" --frames "$frame" --input "$work/input.txt" \
    --screenshot "$frame:$out/$name.png" "$@" >"$work/log.txt" 2>&1; then
    echo "screens: $name failed:" >&2
    tail -n 20 "$work/log.txt" >&2
    exit 1
  fi
  echo "$out/$name.png"
}

tap() { # FRAME X Y: a finger down on one frame and up on the next
  printf '%s down 0 %s %s\\n%s up 0 %s %s\\n' "$1" "$2" "$3" "$(($1 + 1))" "$2" "$3"
}

# The splash screen leaves for the main menu at frame 121 when the host runs no app-open ads.
menu=(--host QueryConsent=0)
rich=(--host QueryConsent=0 --host isVideoAd=true --store-set referralkey=key --store-set referraluid=user
  --store-set referralbonus=15 --store-set devid=device)
stars=(--store-set obtnxplvl1=95 --store-set txplvl1=100 --store-set obtnxplvl2=70 --store-set txplvl2=100
  --store-set obtnxplvl3=10 --store-set txplvl3=100 --store-set level=10)

shot 01-cross-promotion 90 ""
shot 02-splash 60 "" "${menu[@]}"
shot 03-main-menu 200 "" "${rich[@]}"
shot 04-main-menu-no-extras 200 "" "${menu[@]}"
shot 05-settings-panel 140 "$(tap 130 240 700)" "${menu[@]}"
shot 06-more-games 150 "$(tap 130 240 700)$(tap 135 66 475)" "${menu[@]}"
shot 07-more-games-page-2 200 "$(tap 130 240 700)$(tap 135 66 475)160 down 0 1000 300\n170 move 0 600 300\n180 move 0 200 300\n181 up 0 200 300\n" "${menu[@]}"
shot 08-exit-dialog 150 "140 back\n" "${menu[@]}"
shot 09-consent-dialog 150 "$(tap 130 240 700)$(tap 135 66 133)" "${menu[@]}"
shot 10-referral-dialog 150 "$(tap 130 1180 60)" "${rich[@]}"
shot 11-leaderboard 150 "$(tap 130 640 470)" "${menu[@]}"
shot 12-worlds-locked 180 "$(tap 130 640 375)" "${menu[@]}"
shot 13-worlds-open 180 "$(tap 130 640 375)" "${menu[@]}" --store-set theme=6
shot 14-worlds-locked-message 190 "$(tap 130 640 375)$(tap 180 640 320)" "${menu[@]}"
shot 15-levels-page-1 230 "$(tap 130 640 375)$(tap 180 235 320)" "${menu[@]}" "${stars[@]}" --store-set level=5
shot 16-levels-page-2 230 "$(tap 130 640 375)$(tap 180 235 320)" "${menu[@]}" "${stars[@]}"
shot 17-levels-world-4-page-3 240 "$(tap 130 640 375)$(tap 180 235 620)$(tap 230 933 655)" "${menu[@]}" \
  --store-set theme=4 --store-set level=20
shot 18-levels-world-3-mist 300 "$(tap 130 640 375)$(tap 180 1045 320)" "${menu[@]}" --store-set theme=3
shot 19-levels-locked-message 240 "$(tap 130 640 375)$(tap 180 235 320)$(tap 230 515 465)" "${menu[@]}"
shot 20-collect-stars-dialog 240 "$(tap 130 640 375)$(tap 180 235 320)$(tap 230 320 235)" "${menu[@]}"

# The level's dialogs, reached the player's way: play, world 1, level 1, the stars dialog's OK.
level="$(tap 130 640 375)$(tap 180 235 320)$(tap 230 320 235)$(tap 240 640 680)"
if [ -f "$res/gfx/level11.tmx" ]; then
  shot 21-level 300 "$level" "${menu[@]}"
  shot 22-level-paused 330 "$level$(tap 300 1223 51)" "${menu[@]}"
  shot 23-level-quit 330 "${level}300 back\n" "${menu[@]}"
  # Straight into the level: its clock runs out after 100 s; a shot spends the only bullet, and the
  # buy-a-bullet button (top left) opens its dialog.
  shot 24-level-time-out 6200 "" --level 1-1
  shot 25-level-buy-bullet 120 "30 key down X\n31 key up X\n$(tap 100 448 39)" --level 1-1
  solution="$here/../../res/levels/solutions/level11.txt"
  if [ -f "$solution" ]; then
    played=$(grep -v ' quit' "$solution" | sed 's/#.*//' | grep -v '^ *$' | sed 's/$/\\n/' | tr -d '\n')
    last=$(grep -v ' quit' "$solution" | sed 's/#.*//' | grep -v '^ *$' | tail -n 1 | cut -d' ' -f1)
    shot 26-level-complete $((last + 40)) "$played" --level 1-1
  fi
else
  echo "screens: no level maps in $res: the level's dialogs are left out" >&2
fi

# The page a shared referral link opens, served by the game service, at a phone's width and a desktop's.
python3 "$here/../share/share_page.py" "$(dirname "$pemko")/../service/pemko-service" "$res/gfx" "$out"

python3 "$here/../art/contact_sheet.py" "$out" "$out/contact-sheet.png" >/dev/null
echo "$out/contact-sheet.png"
