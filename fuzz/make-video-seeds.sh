#!/usr/bin/env bash
# Makes the seed corpus of the video file readers' fuzz target (fuzz/corpus/video-container): three
# 16 x 16 frames of a generated pattern encoded by vpxenc as VP8 and VP9, in IVF and WebM, and a
# raw stream cut from the VP8 IVF file. Needs vpx-tools and python3.
set -euo pipefail

out="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/corpus/video-container"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

python3 - "$work/pattern.y4m" <<'PY'
import sys
w, h = 16, 16
with open(sys.argv[1], "wb") as f:
    f.write(b"YUV4MPEG2 W16 H16 F30:1 Ip A1:1 C420jpeg\n")
    for n in range(3):
        f.write(b"FRAME\n")
        f.write(bytes((16 + 12 * ((x + n) // 4) + 4 * y) % 256 for y in range(h) for x in range(w)))
        f.write(bytes(90 + 20 * n for _ in range(w * h // 4)))
        f.write(bytes(160 - 20 * n for _ in range(w * h // 4)))
PY

for codec in vp8 vp9; do
    for container in ivf webm; do
        vpxenc --codec=$codec --$container --good --cpu-used=8 --lag-in-frames=0 --auto-alt-ref=0 --limit=3 \
            -o "$out/$codec.$container" "$work/pattern.y4m" 2>/dev/null
    done
done

python3 - "$out/vp8.ivf" "$out/vp8.raw" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
pos, raw = 32, b""
while pos + 12 <= len(data):
    size = struct.unpack_from("<I", data, pos)[0]
    raw += data[pos:pos + 4] + data[pos + 12:pos + 12 + size]
    pos += 12 + size
open(sys.argv[2], "wb").write(raw)
PY
