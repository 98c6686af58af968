#!/usr/bin/env bash
# Installs everything Lumora needs on a Debian 12 machine. Safe to run again:
# packages already present are left alone and apt is asked only for what is missing.
set -euo pipefail

packages=(
  # build tools
  build-essential cmake ninja-build pkg-config ccache git
  # JUCE and what its modules link against on Linux
  juce-modules-source fst-dev
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
  libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libgl-dev
  libgl1-mesa-dev libcurl4-openssl-dev
  # media and scripting
  libvpx-dev libyuv-dev libwebm-dev python3.11-dev python3.11
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri fonts-liberation libxtst-dev
  iproute2 util-linux
  # independent references used by the checks
  python3 python3-scipy python3-numpy sox vpx-tools tshark libxml2-utils
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  # tshark asks whether non-root users may capture; answer no without a prompt.
  echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
