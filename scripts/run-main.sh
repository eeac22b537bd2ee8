#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the client on its embedded defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release
exec build/release/tools/client/qov_client "$@"
