#!/usr/bin/env bash
# The sample game in the real window under Xvfb, played with xdotool clicks at the centres of
# the elements each screen lists (the "ui choices:" lines of Log.txt, window pixels): the
# identity form filled, the window resized at the lobby, a battle played by clicks, a
# purchase, the quit; a screenshot of every screen. Skipped (exit 77) when the client has no window support (--window) or Xvfb/xdotool
# are missing.
#   client_window.sh CLIENT WORK
set -euo pipefail
client="$1"
work="$2"
if ! "$client" --help | grep -q -- "--window"; then
    echo "skipped: the client has no window support"
    exit 77
fi
for tool in Xvfb xdotool import convert identify; do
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

# "R G B" of one pixel of a PNG (x, y from the top left).
pixel() {
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)] %[fx:int(255*p{$2,$3}.g+0.5)] %[fx:int(255*p{$2,$3}.b+0.5)]" info:
}
# The lobby in a resized window: from 1280x720 to 1920x720, the frame, the screen's size and
# the canvas follow, so the lobby's buttons (anchored at the middle) move right by half the
# width gained, keep their height, are drawn there, and the clicks after it land at the new
# centres. A picture merely stretched to the new size would still show the first button where
# it was.
resize_lobby() {
    local before="$1" old new
    old="$(printf '%s\n' "$before" | tr '|' '\n' | grep -F "] 战斗 @ " | sed 's/.*@ //' || true)"
    local count
    count="$(grep -ac "ui choices:" "$work/data/Log.txt")"
    DISPLAY="$display" xdotool windowmove "$window" 0 0 windowsize "$window" 1920 720
    for _ in $(seq 100); do
        new="$(grep -a "ui choices:" "$work/data/Log.txt" | tail -n 1 | tr '|' '\n' | grep -F "] 战斗 @ " | sed 's/.*@ //' || true)"
        [ "$(grep -ac "ui choices:" "$work/data/Log.txt")" -gt "$count" ] && [ "$new" != "$old" ] && break
        sleep 0.1
    done
    local ox="${old%,*}" oy="${old#*,}" nx="${new%,*}" ny="${new#*,}"
    if [ "$nx" -ne $((ox + 320)) ] || [ "$ny" -ne "$oy" ]; then
        echo "after the resize the lobby's first button is at $new, not $((ox + 320)),$oy (was $old)"
        exit 1
    fi
    sleep 0.5  # a few frames at the new size
    DISPLAY="$display" import -window "$window" "$work/shots/resized.png"
    local size
    size="$(identify -format '%wx%h' "$work/shots/resized.png")"
    [ "$size" = "1920x720" ] || { echo "the resized window shows a $size picture"; exit 1; }
    local button back
    read -r -a button <<<"$(pixel "$work/shots/resized.png" $((nx - 100)) "$ny")"
    read -r -a back <<<"$(pixel "$work/shots/resized.png" $((ox - 40)) "$oy")"
    if [ "${button[2]}" -le $((back[2] + 30)) ]; then
        echo "after the resize the lobby's first button is not drawn at its new place:" \
            "button ${button[*]}, where it was before ${back[*]}"
        exit 1
    fi
    echo "resized: the first button moved from $old to $new"
}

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
        text="${want#TEXT=}"
        typed=""
        # xdotool maps each character outside the keymap to a spare key code in turn; the slow
        # pace lets the client see each new mapping before the key press that uses it. A client
        # slowed by a busy machine can still read a key after its mapping moved on and lose it:
        # then the field is clicked again, its text selected and typed again, slower.
        for pause in 200 400 800; do
            DISPLAY="$display" xdotool type --delay "$pause" "$text"
            DISPLAY="$display" xdotool key Return
            for _ in $(seq 50); do
                if grep -qF "= \"$text\"" "$work/out.txt"; then typed=1; break; fi
                sleep 0.1
            done
            [ -n "$typed" ] && break
            echo "'$text' did not arrive at ${pause} ms a key; typing it again"
            DISPLAY="$display" xdotool mousemove --window "$window" "${field%,*}" "${field#*,}" click 1
            sleep 0.5
            DISPLAY="$display" xdotool key ctrl+a  # the text typed next replaces it
        done
        [ -n "$typed" ] || { echo "the field never showed '$text'"; exit 1; }
        step=$((step + 1))
        continue
    fi
    count="$(grep -ac "ui choices:" "$work/data/Log.txt" 2>/dev/null || true)"
    if [ "${count:-0}" -le "$seen" ]; then sleep 0.2; continue; fi
    # A listing without the wanted label (a screen still building) is waited past: under
    # pipefail a grep that finds nothing would otherwise end the script without a word.
    line="$(grep -a "ui choices:" "$work/data/Log.txt" | tail -n 1 || true)"
    at="$(printf '%s\n' "$line" | tr '|' '\n' | grep -F "] $want @ " | head -n 1 | sed 's/.*@ //' || true)"
    if [ -z "$at" ]; then sleep 0.2; continue; fi
    if [ "$want" = "战斗" ] && [ -z "${resized:-}" ]; then
        resized=1
        resize_lobby "$line"
        seen="$count"  # click at the centre of the listing made after the resize
        continue
    fi
    shot=$((shot + 1))
    DISPLAY="$display" import -window root "$work/shots/screen-$shot.png"
    DISPLAY="$display" xdotool mousemove --window "$window" "${at%,*}" "${at#*,}" click 1
    field="$at"  # where a text that follows goes
    seen="$count"
    step=$((step + 1))
    sleep 0.3
done
if [ $step -lt ${#plan[@]} ]; then
    echo "step $((step + 1)) of ${#plan[@]} ('${plan[$step]}') was never offered; last listing:"
    grep -a "ui choices:" "$work/data/Log.txt" | tail -n 1 || true
    exit 1
fi
rc=0
wait "$game" || rc=$?
[ "$rc" -eq 0 ] || { echo "client exit $rc"; cat "$work/err.txt"; exit 1; }
for expected in "game: identity check passed" "game: battle reported" "verified" "game: quitting"; do
    grep -q "$expected" "$work/out.txt" || { echo "the output lacks '$expected'"; exit 1; }
done
[ "$shot" -ge 5 ] || { echo "only $shot screenshots"; exit 1; }
[ -n "${resized:-}" ] || { echo "the lobby was never resized"; exit 1; }
echo "played by clicks: $step steps, $shot screenshots in $work/shots"
