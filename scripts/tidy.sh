#!/usr/bin/env bash
# Runs the committed .clang-tidy over src/ and tools/ and fails on any finding.
#   scripts/tidy.sh              the .cpp files of src/ and tools/ changed since the commit
#                                recorded in scripts/tidy-base (a header's change also checks the .cpp
#                                beside it), plus files not yet committed; every file when
#                                .clang-tidy changed or the base is not in this clone
#   scripts/tidy.sh --since REV  the same against REV
#   scripts/tidy.sh --all        every .cpp file of src/ and tools/ (about 6 minutes with 2 jobs
#                                for 229 files of src/, measured), too long for every test run
# scripts/tidy-base names a commit at which an --all run was clean; move it forward after one.
# Compile commands come from a configure-only tree (build/tidy, clang, no precompiled headers),
# so nothing is built.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${QOV_JOBS:-$(nproc)}"

cmake -S . -B build/tidy -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-14 \
    -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

files=()
base=""
case "${1:-}" in
    --all) ;;
    --since) base="${2:?--since needs a revision}" ;;
    "") base="$(tr -d '[:space:]' < scripts/tidy-base)" ;;
    *) echo "usage: scripts/tidy.sh [--all | --since REV]" >&2; exit 2 ;;
esac
if [ -n "$base" ] && ! git cat-file -e "$base^{commit}" 2>/dev/null; then
    echo "tidy: $base is not a commit of this clone; checking every file"
    base=""
fi
if [ -n "$base" ] && ! git diff --quiet "$base" -- .clang-tidy; then
    echo "tidy: .clang-tidy changed since $base; checking every file"
    base=""
fi
if [ -z "$base" ]; then
    mapfile -t files < <(find src tools -name '*.cpp' | sort)
else
    declare -A picked=()
    while IFS= read -r changed; do
        case "$changed" in
            *.cpp) candidate="$changed" ;;
            *.h) candidate="${changed%.h}.cpp" ;;
            *) continue ;;
        esac
        if [ -f "$candidate" ]; then picked["$candidate"]=1; fi
    done < <( (git diff --name-only "$base" -- src tools; git ls-files --others --exclude-standard src tools) | sort -u)
    files=("${!picked[@]}")
fi
if [ ${#files[@]} -eq 0 ]; then
    echo "tidy: no changed source files"
    exit 0
fi
echo "tidy: ${#files[@]} files"
start=$(date +%s)
# run-clang-tidy takes file name patterns; anchor each to its full path. -Wno-error turns the
# build's compiler errors-from-warnings back into warnings, so they reach tidy as findings
# (which still fail the step, and which a NOLINT can answer).
patterns=()
for f in "${files[@]}"; do patterns+=("$PWD/$f\$"); done
run-clang-tidy-14 -p build/tidy -j "$jobs" -quiet -extra-arg=-Wno-error "${patterns[@]}" \
    > build/tidy/tidy.log 2>&1 || { grep -E "error:|warning:" -A3 build/tidy/tidy.log | head -200; \
                                    echo "tidy: findings above (full log: build/tidy/tidy.log)"; exit 1; }
echo "tidy: clean in $(( $(date +%s) - start )) s"
