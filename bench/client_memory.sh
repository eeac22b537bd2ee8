#!/usr/bin/env bash
# Peak resident memory of the client through the whole sample game, on its embedded defaults
# (local content and game servers on loopback): once on a fresh data folder (the content is
# downloaded) and once more on the same folder (the cache is current). The peak is the child's
# maximum resident set size as the kernel accounts it (GNU time, getrusage). Goal: <= 64 MiB.
#
#   bench/client_memory.sh [CLIENT]          # default build/bench/tools/client/qov_client
#   QOV_MEMORY_DETAIL=1 bench/client_memory.sh   # also where it goes: mappings, heap sites
#   QOV_CLIENT_SECONDS=60 bench/client_memory.sh  # the client's --seconds cap (default 30)
#
# Prints FIGURE and GOAL lines for bench/run.sh. A run that does not end with exit code 0 is reported
# with the tail of its output and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
client="${1:-build/bench/tools/client/qov_client}"
seconds="${QOV_CLIENT_SECONDS:-30}"
goal_mib=64
if [ ! -x "$client" ]; then
    echo "client_memory: no client at $client (build it first)" >&2
    exit 2
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Automation answers the client's prompts when it has them.
answers=()
if "$client" --help 2>/dev/null | grep -q -- '--yes'; then answers+=(--yes); fi

failed=0
run_once() {  # label
    local label="$1" status=0
    /usr/bin/time -f '%M %e' -o "$work/time.txt" \
        "$client" --seconds "$seconds" --data "$work/qov-data" "${answers[@]}" >"$work/$label.log" 2>&1 || status=$?
    local kib secs
    # The figures are the last line (GNU time puts a line about a failed exit before them).
    read -r kib secs < <(tail -n 1 "$work/time.txt") || true
    if [ "$status" -ne 0 ]; then
        echo "client_memory: the $label run exited $status; its last lines:" >&2
        tail -n 20 "$work/$label.log" >&2
        failed=1
    fi
    local note=""
    if [ "$status" -ne 0 ]; then note=", the run failed"; fi
    awk -v kib="${kib:-0}" -v secs="${secs:-0}" -v label="$label" -v goal="$goal_mib" -v note="$note" 'BEGIN {
        printf "FIGURE client peak resident memory, %s: %.1f MiB in %.1f s (goal <= %d MiB%s)\n",
               label, kib / 1024, secs, goal, note
        key = label; sub(/ \(.*/, "", key); gsub(/ /, "_", key)
        if (note == "") printf "GOAL name=client_peak_rss_%s value=%.1f goal=<=%d unit=MiB\n", key, kib / 1024, goal }'
}
run_once "first start (content downloaded)"
run_once "second start (cache current)"

if [ "${QOV_MEMORY_DETAIL:-0}" = "1" ]; then
    gl_driver='^(libLLVM|swrast_dri|libgallium|libGLESv2|libGLX|libGL|libEGL|libglapi|libgbm|libdrm|libz3|libsensors|libelf)|(libLLVM|swrast_dri|libgallium|libglapi)[^ ]*[.]so'
    # Where the resident memory goes: the mappings of the largest of the samples taken every
    # 0.1 s (code and data of the executable and the shared libraries, the heap, thread stacks).
    rm -rf "$work/qov-data"
    "$client" --seconds "$seconds" --data "$work/qov-data" "${answers[@]}" >"$work/detail.log" 2>&1 &
    pid=$!
    best=0
    while kill -0 "$pid" 2>/dev/null; do
        rss=$(awk '/^Rss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
        if [ "${rss:-0}" -gt "$best" ] && cp "/proc/$pid/smaps" "$work/smaps" 2>/dev/null; then best=$rss; fi
        sleep 0.1
    done
    wait "$pid" || true
    echo "resident memory by mapping at the largest sample ($((best / 1024)) MiB):"
    # The GL driver's part: the off-screen renderer's shared libraries (Mesa's software
    # rasteriser and its shader compiler, the GL/EGL dispatch) against everything else.
    awk -v driver="$gl_driver" '
         /^[0-9a-f]+-[0-9a-f]+ / {name = (NF >= 6) ? $6 : "[anonymous]"; sub(/.*\//, "", name)}
         /^Rss:/ {rss[name] += $2}
         END {for (n in rss) {
                  if (n ~ driver) gl += rss[n]; else rest += rss[n]
                  if (rss[n] >= 256) printf "  %8.1f MiB  %s\n", rss[n] / 1024, n}
              printf "  %8.1f MiB  = code and data of the GL driver\n", gl / 1024
              printf "  %8.1f MiB  = the rest (the client, its libraries, heap, stacks)\n", rest / 1024}' "$work/smaps" |
        sort -rn
    if ! command -v valgrind >/dev/null 2>&1; then
        echo "client_memory: valgrind is not installed (scripts/setup.sh installs it)" >&2
        exit 1
    fi
    # The heap at its peak, by allocation site (valgrind massif; the client runs slower there).
    rm -rf "$work/qov-data"
    valgrind --tool=massif --massif-out-file="$work/massif.out" --threshold=2.0 \
        "$client" --seconds $((seconds * 10)) --data "$work/qov-data" "${answers[@]}" >"$work/massif.log" 2>&1 || {
        echo "client_memory: the massif run failed; its last lines:" >&2
        tail -n 20 "$work/massif.log" >&2
        exit 1
    }
    ms_print "$work/massif.out" >"$work/massif.txt"
    peak=$(grep -o '[0-9]* (peak)' "$work/massif.txt" | grep -o '^[0-9]*' || true)
    echo "heap at its peak (massif snapshot $peak), top allocation sites:"
    awk -v peak="$peak" '$1 == peak && NF == 6 {found = 1; print "  total " $3 " B, useful " $4 " B"; next}
         found && /^---/ {exit}
         found && /^->/ {print "  " $0; if (++n >= 12) exit}' "$work/massif.txt"
    # The heap split by who allocates: a top-level site whose caller is in the GL driver.
    awk -v peak="$peak" -v driver="$gl_driver" '
         $1 == peak && NF == 6 {found = 1; next}
         found && /^---/ {exit}
         found && /^->/ && match($0, /\(([0-9,]+)B\)/) {
             b = substr($0, RSTART + 1, RLENGTH - 3); gsub(/,/, "", b)
             if ($0 ~ driver) gl += b; else rest += b}
         END {printf "  heap allocated inside the GL driver: %.1f MiB; by the rest: %.1f MiB\n",
                     gl / 1048576, rest / 1048576}' "$work/massif.txt"
fi
exit "$failed"
