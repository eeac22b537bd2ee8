#!/usr/bin/env bash
# Installs what the build, the main job and the tests need on Debian 12, only when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    libboost-dev libssl-dev libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev
    liblua5.4-dev libprotobuf-dev libstb-dev libgtest-dev libgmock-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev clang-tidy-14
    nginx-light chromium curl ca-certificates openssl sqlite3
    libsdl2-dev vorbis-tools sox
    libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri xvfb xdotool imagemagick zlib1g-dev
    time valgrind lld
    libfreetype-dev libharfbuzz-dev fonts-noto-cjk python3-fonttools libspdlog-dev
)

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done
# Node.js may come from another source than Debian's packages: only ask apt when the commands
# are missing.
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs); fi
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    echo "setup: installing ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Browser-page dependencies (styles and test driver) come from npm, pinned by package-lock.json.
for dir in web/devtool tests/browser; do
    if [ -f "$dir/package.json" ] && [ ! -d "$dir/node_modules" ]; then
        echo "setup: npm install in $dir"
        (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    fi
done

# Sample content is signed with a key pair generated here and never committed.
if [ -x scripts/make-sample-keys.sh ]; then
    scripts/make-sample-keys.sh
fi
