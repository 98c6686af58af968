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
            --expect-passthrough --tolerance 0.00001; then
        status=1
    fi
done

# Audio becomes light: a show whose Art-Net output goes to 127.0.0.1, played through the installed
# VST3 inside a private network namespace (nothing leaves the machine). The host receives the
# ArtDmx packets and prints the first DMX channels whenever they change. The programs are the
# show's presets in file-name order (Amber, Dark, White; program 0 is the current one at start):
# the run goes to White at 1 s and Amber at 4 s, the host turns the grand master (host parameter
# 0) down to a half at 6 s, and Dark follows at 8 s.
echo
echo "=== Art-Net light show through $HOME/.vst3/Lumora.vst3"
show_root="$(mktemp -d)"
trap 'rm -rf "$show_root"' EXIT
bank="$show_root/data/Shows/Demo/Main"
mkdir -p "$bank" "$show_root/config"
preset()
{
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo "<FenwoldPreset product=\"Lumora\" major=\"2\" minor=\"3\" patch=\"2\" name=\"$1\" algoname=\"Lumora\"><Params>"
        echo "<Param nm=\"Crossfade\" v=\"0\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>"
        shift
        channel=1
        for value in "$@"; do
            echo "<Param nm=\"$channel\" v=\"$value\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>"
            channel=$((channel + 1))
        done
        echo '</Params></FenwoldPreset>'
    } > "$bank/$1.prt"
}
preset Dark 0 0 0 0
preset Amber 1 0.5 0 1
preset White 1 1 1 1
echo '<CmPresetBank><Order><Preset name="Dark"/><Preset name="Amber"/><Preset name="White"/></Order><Tempo val="120"/><BankOrder val="0"/></CmPresetBank>' > "$bank/bank.xml"
echo '<DmxUniverse><DmxOuts><DmxOut isArtnet="1" broadcast="0" ipAddress="127.0.0.1" universeMask="1" net="0" subnet="0" universe="0"/></DmxOuts></DmxUniverse>' > "$show_root/data/Shows/Demo/DmxConfig.xml"
echo '<PROPERTIES><VALUE name="currentShow" val="Demo"/></PROPERTIES>' > "$show_root/config/Lumora.settings"

if ! LUMORA_DATA_DIR="$show_root/data" LUMORA_CONFIG_DIR="$show_root/config" \
        LUMORA_APP_DATA_DIR="$show_root/app-data" \
        sh "$root/tests/support/run-netns.sh" "$host" "$HOME/.vst3/Lumora.vst3" --play --realtime \
            --signal sine:440 --seconds 10 --midi note:0.5:60:100:0.5 --midi-clock 120 \
            --program 1:2 --program 4:0 --param 6:0:0.5 --program 8:1 --artnet 4; then
    status=1
fi

echo
if [ $status -eq 0 ]; then
    echo "All four plug-ins loaded and passed audio and MIDI through, and the show drove the lights."
else
    echo "Some plug-ins failed; see above." >&2
fi
exit $status
