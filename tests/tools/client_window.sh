#!/usr/bin/env bash
# The sample game in the real window under Xvfb, played with xdotool clicks at the centres of
# the elements each screen lists (the "ui choices:" lines of Log.txt, window pixels): the
# identity form filled, a battle played by clicks, a purchase, the quit; a screenshot of every
# screen. Skipped (exit 77) when the client has no window support (--window) or Xvfb/xdotool
# are missing.
#   client_window.sh CLIENT WORK
set -euo pipefail
client="$1"
work="$2"
if ! "$client" --help | grep -q -- "--window"; then
    echo "skipped: the client has no window support"
    exit 77
fi
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work/shots"
# Xvfb picks a free display number itself and writes it once it accepts connections, so
# tests that start displays at the same time never share one.
Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp 5>"$work/display-number" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display-number" ] && break; sleep 0.1; done
number="$(tr -dc '0-9' <"$work/display-number")"
[ -n "$number" ] || { echo "Xvfb did not start"; exit 1; }
display=":$number"
# Choices come from the clicks only: the play file is a FIFO nobody writes to.
mkfifo "$work/choices"
exec 3<>"$work/choices"
# A UTF-8 locale, so that the window's input method turns typed Chinese into text.
LC_ALL=C.UTF-8 DISPLAY="$display" "$client" --yes --window --play "$work/choices" --seconds 120 --data "$work/data" \
    >"$work/out.txt" 2>"$work/err.txt" &
game=$!
cleanup() { kill "$game" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; exec 3>&-; }
trap cleanup EXIT
# The element centres are window pixels; the window sits somewhere on the larger X screen, so
# every click is placed relative to the window itself.
window="$(DISPLAY="$display" timeout 60 xdotool search --sync --name "QOV card battle" | head -n 1 || true)"
[ -n "$window" ] || { echo "no window titled \"QOV card battle\""; cat "$work/err.txt"; exit 1; }

# The labels to click, in order; "TEXT=..." types into the input field chosen before it.
plan=("游客登录" "姓名" "TEXT=测试玩家" "身份证号" "TEXT=110101200001011234" "提交" "战斗"
      Knight Orc Knight Orc Knight Orc Archer Goblin Archer Goblin Archer Wolf Mage Wolf
      "继续" "商店" "60 金币" "购买" "返回" "退出游戏")
step=0
seen=0   # "ui choices" lines used so far: each click waits for the screen's next listing
shot=0
deadline=$((SECONDS + 110))
while kill -0 "$game" 2>/dev/null && [ $step -lt ${#plan[@]} ] && [ $SECONDS -lt $deadline ]; do
    want="${plan[$step]}"
    # Text goes to the field clicked just before: it does not wait for a new listing.
    if [[ "$want" == TEXT=* ]]; then
        # xdotool maps each character outside the keymap to a spare key code in turn; the slow
        # pace lets the client see each new mapping before the key press that uses it.
        DISPLAY="$display" xdotool type --delay 200 "${want#TEXT=}"
        DISPLAY="$display" xdotool key Return
        step=$((step + 1))
        sleep 0.3
        continue
    fi
    count="$(grep -ac "ui choices:" "$work/data/Log.txt" 2>/dev/null || true)"
    if [ "${count:-0}" -le "$seen" ]; then sleep 0.2; continue; fi
    # A listing without the wanted label (a screen still building) is waited past: under
    # pipefail a grep that finds nothing would otherwise end the script without a word.
    line="$(grep -a "ui choices:" "$work/data/Log.txt" | tail -n 1 || true)"
    at="$(printf '%s\n' "$line" | tr '|' '\n' | grep -F "] $want @ " | head -n 1 | sed 's/.*@ //' || true)"
    if [ -z "$at" ]; then sleep 0.2; continue; fi
    shot=$((shot + 1))
    DISPLAY="$display" import -window root "$work/shots/screen-$shot.png"
    DISPLAY="$display" xdotool mousemove --window "$window" "${at%,*}" "${at#*,}" click 1
    seen="$count"
    step=$((step + 1))
    sleep 0.3
done
rc=0
wait "$game" || rc=$?
[ "$rc" -eq 0 ] || { echo "client exit $rc"; cat "$work/err.txt"; exit 1; }
for expected in "game: identity check passed" "game: battle reported" "verified" "game: quitting"; do
    grep -q "$expected" "$work/out.txt" || { echo "the output lacks '$expected'"; exit 1; }
done
[ "$shot" -ge 5 ] || { echo "only $shot screenshots"; exit 1; }
echo "played by clicks: $step steps, $shot screenshots in $work/shots"
