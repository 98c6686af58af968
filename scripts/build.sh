#!/usr/bin/env bash
# Configures and builds Lumora.
#   scripts/build.sh [build-folder] [extra cmake arguments...]
# The build folder defaults to ./build. Uses every core the machine has.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
shift || true

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build" -j "$(nproc)"
