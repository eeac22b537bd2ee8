#!/usr/bin/env bash
# The game developer's loop on a copy of the sample, in wall time, 5 runs each (medians):
#   1. edit to screen: an edited script, then the client started until the game's first screen
#      (the first "--- screen ---" block). Without --dev: hotfix_builder, then the client with
#      its fixed waits; with --dev: the client alone (it rebuilds the assembly itself, skips
#      the waits). Both on a data folder that already holds the content, so only the changed
#      package is downloaded, as on a developer's second start. Goal with --dev: <= 2 s.
#      The stages of the --dev runs: set-up (assembly build, packing, servers) to the first
#      logo line, startup scene and start-up sequence to "加载完成正在启动...", the entry
#      ("game: Startup"), the first screen.
#   2. live reload: the client with --dev --watch kept up after the game quit; a module
#      written, until the client reports it reloaded ("dev: reloaded", printed once the new
#      code is in the domain). Goal: <= 100 ms. Its ratio is the --dev restart over the reload.
#
#   bench/dev_workflow.sh [CLIENT [HOTFIX_BUILDER]]   # default build/bench/tools/...
#
# Prints FIGURE and RATIO lines for bench/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
client="${1:-build/bench/tools/client/qov_client}"
builder="${2:-build/bench/tools/hotfix_builder/hotfix_builder}"
for exe in "$client" "$builder"; do
    if [ ! -x "$exe" ]; then
        echo "dev_workflow: no executable at $exe (build it first)" >&2
        exit 2
    fi
done
client="$(realpath "$client")"
builder="$(realpath "$builder")"
work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cp -r sample "$work/sample"
sample="$work/sample"
data="$work/data"
runs=5

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Starts the client with the arguments, its output lines stamped with the wall time in ms.
start_client() {  # log args...
    local log="$1"
    shift
    : >"$log"
    "$client" --yes --data "$data" --sample "$sample" "$@" </dev/null > >(
        while IFS= read -r line; do printf '%s %s\n' "$(now_ms)" "$line"; done >>"$log") 2>&1 &
    pid=$!
}

# The stamp of the first line of log holding text; waits up to 60 s.
stamp_of() {  # log text
    local at
    for _ in $(seq 1 6000); do
        at="$(grep -F -m1 -- "$2" "$1" | cut -d' ' -f1 || true)"
        if [ -n "$at" ]; then
            echo "$at"
            return 0
        fi
        sleep 0.01
    done
    echo "dev_workflow: no '$2' in the client's output; its last lines:" >&2
    tail -n 20 "$1" >&2
    return 1
}

stop_client() {
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
}

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

edit_entry() {  # n
    printf -- '-- bench edit %s\n' "$1" >>"$sample/hotfix/Hotfix/Global.lua"
}

# A first start fills the content cache and accepts the privacy agreement.
start_client "$work/warm.log" --dev
stamp_of "$work/warm.log" "--- screen ---" >/dev/null
stop_client

declare -a plain dev setup startup entry screen
for i in $(seq 1 $runs); do
    # Without --dev: the builder, then the client with its waits.
    edit_entry "plain $i"
    t0="$(now_ms)"
    "$builder" --source "$sample/hotfix" --output "$sample/content/Assets/Bundles/TextAsset/DLL" >/dev/null
    start_client "$work/plain.log"
    t1="$(stamp_of "$work/plain.log" "--- screen ---")"
    stop_client
    plain+=($((t1 - t0)))

    edit_entry "dev $i"
    t0="$(now_ms)"
    start_client "$work/dev.log" --dev
    t1="$(stamp_of "$work/dev.log" "--- screen ---")"
    logo="$(stamp_of "$work/dev.log" "logo: ")"
    launched="$(stamp_of "$work/dev.log" "加载完成正在启动...")"
    started="$(stamp_of "$work/dev.log" "game: Startup")"
    stop_client
    grep -q "dev: rebuilt the hot-fix assembly" "$work/dev.log" || echo "dev_workflow: run $i did not rebuild" >&2
    dev+=($((t1 - t0)))
    setup+=($((logo - t0)))
    startup+=($((launched - logo)))
    entry+=($((started - launched)))
    screen+=($((t1 - started)))
done

# Live reload into a running client.
start_client "$work/watch.log" --dev --watch
stamp_of "$work/watch.log" "dev: the game quit" >/dev/null
declare -a reload
for i in $(seq 1 $runs); do
    printf 'BenchProbe = %s\n' "$i" >"$sample/hotfix/Hotfix/BenchProbe.lua.tmp"
    before="$(grep -c "dev: reloaded" "$work/watch.log" || true)"
    t0="$(now_ms)"
    mv "$sample/hotfix/Hotfix/BenchProbe.lua.tmp" "$sample/hotfix/Hotfix/BenchProbe.lua"
    for _ in $(seq 1 1000); do
        [ "$(grep -c "dev: reloaded" "$work/watch.log" || true)" -gt "$before" ] && break
        sleep 0.002
    done
    t1="$(grep "dev: reloaded" "$work/watch.log" | tail -n 1 | cut -d' ' -f1)"
    reload+=($((t1 - t0)))
    sleep 0.2
done
stop_client

load="$(cut -d' ' -f1-3 /proc/loadavg)"
m_plain="$(median "${plain[@]}")"
m_dev="$(median "${dev[@]}")"
m_reload="$(median "${reload[@]}")"
echo "edit to first screen, without --dev (ms): ${plain[*]}"
echo "edit to first screen, --dev (ms): ${dev[*]}"
echo "  stages (medians, ms): set-up to the first logo $(median "${setup[@]}"), startup scene and" \
    "start-up sequence $(median "${startup[@]}"), entry $(median "${entry[@]}"), entry to the first screen" \
    "$(median "${screen[@]}")"
echo "edit to reloaded, --dev --watch (ms): ${reload[*]}"
echo "FIGURE edit to first screen with --dev: ${m_dev} ms median of $runs (goal <= 2000 ms; load $load)"
awk -v a="$m_plain" -v b="$m_dev" 'BEGIN { printf "RATIO edit to first screen, builder and client without --dev / --dev: %.1f (%d / %d ms)\n", a / b, a, b }'
echo "FIGURE edit to reloaded code with --dev --watch: ${m_reload} ms median of $runs (goal <= 100 ms; load $load)"
echo "GOAL name=dev_edit_to_first_screen value=${m_dev} goal=<=2000 unit=ms"
echo "GOAL name=dev_live_reload value=${m_reload} goal=<=100 unit=ms"
awk -v a="$m_dev" -v b="$m_reload" 'BEGIN { printf "RATIO --dev restart to first screen / live reload: %.1f (%d / %d ms)\n", a / b, a, b }'
