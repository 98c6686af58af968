#!/bin/sh
# Measures audio to light through a built plug-in: writes a show whose preset "Follow" lets DMX
# channel 1 follow the "Lo" sound-to-light band and sends universe 0 by Art-Net to 127.0.0.1, then
# plays 100 Hz bursts through the plug-in in real time in the project's host, inside a private
# network namespace and under a private X server, and prints the host's report (onset to the first packet with channel 1 lit).
#
#   light-latency.sh HOST PLUGIN [host options...]     e.g. --seconds 60 --block 64
#
# The data, settings and application folders are made in a temporary folder and removed after.

set -eu

if [ $# -lt 2 ]; then
    echo "usage: light-latency.sh HOST PLUGIN [host options...]" >&2
    exit 2
fi

host=$(realpath "$1")
plugin=$(realpath "$2")
shift 2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export LUMORA_DATA_DIR="$work/lumora-data"
export LUMORA_CONFIG_DIR="$work/lumora-config"
export LUMORA_APP_DATA_DIR="$work/lumora-app-data"

show="$LUMORA_DATA_DIR/Shows/Stage"
mkdir -p "$show/Main" "$LUMORA_CONFIG_DIR" "$LUMORA_APP_DATA_DIR"

cat > "$show/DmxConfig.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<DmxUniverse>
  <DmxOuts>
    <DmxOut isArtnet="1" broadcast="0" ipAddress="127.0.0.1" universeMask="1" net="0" subnet="0" universe="0"/>
  </DmxOuts>
</DmxUniverse>
XML

# A preset of the show: its name, then what it sets in the universe (nothing leaves every channel at 0).
write_preset() {
    cat > "$show/Main/$1.prt" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<FenwoldPreset product="Lumora" major="2" minor="3" patch="2" name="$1" algoname="Lumora">
  <Params>
    <Param nm="Crossfade" v="0" cc="-1" nrpn="-1" ch="-1"/>
    <Param nm="Grand Master" v="1" cc="-1" nrpn="-1" ch="-1"/>
    <Param nm="1" v="0" cc="-1" nrpn="-1" ch="-1"/>
  </Params>$2
</FenwoldPreset>
XML
}

# "Dark" leaves every channel at 0. In "Follow" channel 1 (n="0") follows the Lo band at full level; a short release darkens it between bursts.
write_preset Follow '
  <DmxUniverse>
    <c n="0" fg="1" ff="1" fr="10"/>
  </DmxUniverse>'
write_preset Dark ''

cat > "$show/Main/bank.xml" <<'XML'
<CmPresetBank><Order><Preset name="Dark"/><Preset name="Follow"/></Order><Tempo val="120"/><BankOrder val="0"/></CmPresetBank>
XML

cat > "$LUMORA_CONFIG_DIR/Lumora.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="currentShow" val="Stage"/>
</PROPERTIES>
XML

program=$("$host" "$plugin" --programs | sed -n 's/^program \([0-9]*\): Follow$/\1/p' | head -n 1)

if [ -z "$program" ]; then
    echo "light-latency.sh: the plug-in lists no program \"Follow\"" >&2
    exit 1
fi

exec sh "$root/tests/support/run-netns.sh" sh "$root/tests/support/run-xvfb.sh" "$host" "$plugin" --light-latency --program "1:$program" "$@"
