#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the client on its embedded defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Its own build folder at -O2; the test stages keep the quicker-to-build release preset. The
# tools the docs name (script builder, stubs generator, content packer) land beside the client.
scripts/build.sh main qov_client hotfix_builder script_stubs packer
# At a terminal the client asks (privacy agreement, download box); unattended it answers yes.
[ -t 0 ] || set -- --yes "$@"
exec build/main/tools/client/qov_client "$@"
