#!/usr/bin/env bash
# Installs the built plug-ins for the current user, where Linux hosts look for them:
# the VST3 bundles into ~/.vst3 and the VST2 libraries into ~/.vst.
#   scripts/install-plugins.sh [build-folder]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
list="$build/plugins.txt"

if [ ! -f "$list" ]; then
    echo "install-plugins: no $list; build first" >&2
    exit 1
fi

mkdir -p "$HOME/.vst3" "$HOME/.vst"

while read -r format path; do
    case "$format" in
        vst3)
            bundle="$(cd "$path" && pwd)"
            name="$(basename "$bundle")"
            rm -rf "$HOME/.vst3/$name"
            cp -R "$bundle" "$HOME/.vst3/$name"
            echo "installed $HOME/.vst3/$name"
            ;;
        vst)
            name="$(basename "$path")"
            cp -f "$path" "$HOME/.vst/$name"
            echo "installed $HOME/.vst/$name"
            # The VST2 variants share their installation folder (the factory show) beside them.
            resources="$(dirname "$path")/Lumora Resources"
            if [ -d "$resources" ]; then
                rm -rf "$HOME/.vst/Lumora Resources"
                cp -R "$resources" "$HOME/.vst/Lumora Resources"
            fi
            ;;
    esac
done < "$list"
