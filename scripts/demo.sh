#!/usr/bin/env bash
# The main job: set up the machine, build, install the plug-ins for the current user, then load
# each installed plug-in in the project's host, print what a host sees, and play a test signal
# with MIDI through it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$build"
bash "$root/scripts/install-plugins.sh" "$build"

host="$build/tools/lumora-host/lumora-host"
plugins=(
    "$HOME/.vst3/Lumora.vst3"
    "$HOME/.vst3/Lumora (inst).vst3"
    "$HOME/.vst/Lumora.so"
    "$HOME/.vst/Lumora (inst).so"
)

status=0
for plugin in "${plugins[@]}"; do
    echo
    echo "=== $plugin"
    if ! "$host" "$plugin" --info --play --signal sine:440 --seconds 2 \
            --midi note:0.5:60:100:0.5 --midi cc:1.0:7:100 --midi program:1.5:1 --midi-clock 120 \
            --expect-passthrough; then
        status=1
    fi
done

echo
if [ $status -eq 0 ]; then
    echo "All four plug-ins loaded and passed audio and MIDI through."
else
    echo "Some plug-ins failed; see above." >&2
fi
exit $status
