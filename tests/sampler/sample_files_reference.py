#!/usr/bin/python3
"""Checks the sampler's WAV and AIFF reader against files written by sox and read by numpy.

Run with Debian's own interpreter and its python3-numpy:

    /usr/bin/python3 tests/sampler/sample_files_reference.py --probe build/tools/sample-probe/sample-probe

sox writes one signal in every variant the reader decodes (8/16/24/32-bit integer and 32-bit float
WAV, plain and extensible, AIFF, AIFC NONE and fl32, mono and stereo, with extra chunks); a few
variants are derived here from sox's files (AIFC sowt, chunks moved and added with pad bytes). This
script parses every file itself and decodes its data with numpy, runs tools/sample-probe once over
all of them, and requires the same format facts and the same samples: exactly for integers of up to
24 bits, within 1e-6 for 32-bit integers and floats.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

RATE = 44100
SECONDS = 0.25


def chunks(data, offset, end, big):
    """Yields (id, body start, body size) of the chunks from offset to end, honouring pad bytes."""
    fmt = ">I" if big else "<I"
    while offset + 8 <= end:
        cid = data[offset:offset + 4]
        size = struct.unpack(fmt, data[offset + 4:offset + 8])[0]
        yield cid, offset + 8, size
        offset += 8 + size + (size & 1)


def decode(raw, container, kind, big, channels):
    """numpy decoding of interleaved samples to float64 frames x channels."""
    order = ">" if big else "<"
    if kind == "float":
        values = np.frombuffer(raw, dtype=order + "f4").astype(np.float64)
    elif container == 1:
        values = np.frombuffer(raw, dtype=np.uint8 if kind == "unsigned" else np.int8).astype(np.float64)
        values = (values - 128.0) / 128.0 if kind == "unsigned" else values / 128.0
    elif container == 2:
        values = np.frombuffer(raw, dtype=order + "i2").astype(np.float64) / 32768.0
    elif container == 3:
        b = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 3).astype(np.int64)
        if big:
            b = b[:, ::-1]
        word = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        word = np.where(word >= 1 << 23, word - (1 << 24), word)
        values = word.astype(np.float64) / float(1 << 23)
    else:
        values = np.frombuffer(raw, dtype=order + "i4").astype(np.float64) / 2147483648.0
    return values.reshape(-1, channels)


def read_wav(data):
    fmt = None
    sound = None
    for cid, body, size in chunks(data, 12, len(data), False):
        if cid == b"fmt ":
            tag, channels, rate, _, align, bits = struct.unpack("<HHIIHH", data[body:body + 16])
            valid = bits
            if tag == 0xFFFE:
                valid, _, tag = struct.unpack("<HIH", data[body + 18:body + 26])
            fmt = (tag, channels, rate, align, bits, valid)
        elif cid == b"data":
            sound = data[body:body + size]
    tag, channels, rate, align, bits, valid = fmt
    container = align // channels
    kind = "float" if tag == 3 else ("unsigned" if container == 1 else "signed")
    frames = len(sound) // align
    values = decode(sound[:frames * align], container, kind, False, channels)
    return dict(format="WAV", bits=valid, rate=rate, channels=channels, frames=frames, values=values)


def extended_rate(b):
    exponent = ((b[0] & 0x7F) << 8) | b[1]
    mantissa = int.from_bytes(b[2:10], "big")
    return round(mantissa * 2.0 ** (exponent - 16383 - 63))


def read_aiff(data):
    form_type = data[8:12]
    comm = None
    sound = None
    for cid, body, size in chunks(data, 12, len(data), True):
        if cid == b"COMM":
            channels, frames, bits = struct.unpack(">hIh", data[body:body + 8])
            rate = extended_rate(data[body + 8:body + 18])
            compression = data[body + 18:body + 22] if form_type == b"AIFC" else b"NONE"
            comm = (channels, frames, bits, rate, compression)
        elif cid == b"SSND":
            offset = struct.unpack(">I", data[body:body + 4])[0]
            sound = data[body + 8 + offset:body + size]
    channels, frames, bits, rate, compression = comm
    container, kind, big = (bits + 7) // 8, "signed", True
    if compression in (b"fl32", b"FL32"):
        container, kind, bits = 4, "float", 32
    elif compression == b"sowt":
        big = False
    frames = min(frames, len(sound) // (container * channels))
    values = decode(sound[:frames * container * channels], container, kind, big, channels)
    return dict(format="AIFF", bits=bits, rate=rate, channels=channels, frames=frames, values=values)


def read_reference(path):
    with open(path, "rb") as f:
        data = f.read()
    return read_wav(data) if data[:4] == b"RIFF" else read_aiff(data)


def rebuild_riff(data, big, transform):
    """The same RIFF or FORM file with its chunk list passed through transform."""
    items = [(cid, data[body:body + size]) for cid, body, size in chunks(data, 12, len(data), big)]
    fmt = ">I" if big else "<I"
    out = bytearray(data[:12])
    for cid, body in transform(items):
        out += cid + struct.pack(fmt, len(body)) + body + (b"\0" if len(body) & 1 else b"")
    out[4:8] = struct.pack(fmt, len(out) - 8)
    return bytes(out)


def make_files(folder, sox):
    t = np.arange(int(RATE * SECONDS)) / RATE
    rng = np.random.default_rng(7)
    left = 0.6 * np.sin(2 * np.pi * 441 * t) + 0.3 * rng.uniform(-1, 1, t.size)
    right = 0.5 * np.sin(2 * np.pi * 1003 * t + 1) + 0.4 * rng.uniform(-1, 1, t.size)
    left[:4] = [0.0, -1.0, 0.999, -0.5]
    stereo = np.stack([left, right], axis=1).astype("<f4")
    sources = {2: os.path.join(folder, "source2.f32"), 1: os.path.join(folder, "source1.f32")}
    stereo.tofile(sources[2])
    np.ascontiguousarray(stereo[:, :1]).tofile(sources[1])

    variants = [
        ("u8-stereo.wav", 2, ["-t", "wavpcm", "-e", "unsigned-integer", "-b", "8"]),
        ("s16-mono.wav", 1, ["-t", "wavpcm", "-e", "signed-integer", "-b", "16"]),
        ("s16-stereo.wav", 2, ["-t", "wavpcm", "-e", "signed-integer", "-b", "16"]),
        ("s24-stereo.wav", 2, ["-t", "wavpcm", "-e", "signed-integer", "-b", "24"]),
        ("s32-mono.wav", 1, ["-t", "wavpcm", "-e", "signed-integer", "-b", "32"]),
        ("f32-stereo.wav", 2, ["-t", "wavpcm", "-e", "floating-point", "-b", "32"]),
        ("s24-extensible.wav", 2, ["-t", "wav", "-e", "signed-integer", "-b", "24"]),
        ("s32-extensible.wav", 2, ["-t", "wav", "-e", "signed-integer", "-b", "32"]),
        ("f32-extensible.wav", 1, ["-t", "wav", "-e", "floating-point", "-b", "32"]),
        ("s16-comment.wav", 2, ["-t", "wav", "-e", "signed-integer", "-b", "16", "--comment", "odd text"]),
        ("s8-stereo.aiff", 2, ["-t", "aiff", "-e", "signed-integer", "-b", "8"]),
        ("s16-stereo.aiff", 2, ["-t", "aiff", "-e", "signed-integer", "-b", "16"]),
        ("s24-mono.aiff", 1, ["-t", "aiff", "-e", "signed-integer", "-b", "24"]),
        ("s32-stereo.aiff", 2, ["-t", "aiff", "-e", "signed-integer", "-b", "32"]),
        ("none-stereo.aifc", 2, ["-t", "aifc", "-e", "signed-integer", "-b", "16"]),
        ("none-mono.aifc", 1, ["-t", "aifc", "-e", "signed-integer", "-b", "24"]),
        ("fl32-stereo.aifc", 2, ["-t", "aifc", "-e", "floating-point", "-b", "32"]),
    ]
    paths = []
    for name, channels, options in variants:
        path = os.path.join(folder, name)
        cmd = [sox, "-t", "f32", "-r", str(RATE), "-c", str(channels), sources[channels]] + options + [path]
        subprocess.run(cmd, check=True, stderr=subprocess.DEVNULL)
        paths.append(path)

    def write(name, data):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)

    def read(name):
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()

    # AIFC sowt: sox's 16-bit NONE file with its samples byte-swapped and the type changed.
    def to_sowt(items):
        out = []
        for cid, body in items:
            if cid == b"COMM":
                body = body[:18] + b"sowt" + body[22:]
            elif cid == b"SSND":
                samples = np.frombuffer(body[8:], dtype=">i2").astype("<i2").tobytes()
                body = body[:8] + samples
            out.append((cid, body))
        return out

    write("sowt-stereo.aifc", rebuild_riff(read("none-stereo.aifc"), True, to_sowt))

    # Odd-sized and unknown chunks around the format and data, each with its pad byte.
    def wav_extras(items):
        out = [(b"junk", b"data" + b"\x07" * 5)]
        for cid, body in items:
            out.append((cid, body))
            if cid == b"fmt ":
                out += [(b"fact", b"\0" * 4), (b"smpl", b"da" * 9 + b"x")]
        return out + [(b"LIST", b"INFOICMT\x03\0\0\0ab\0\0")]

    write("s24-extra-chunks.wav", rebuild_riff(read("s24-stereo.wav"), False, wav_extras))

    # The sound before the common chunk, with a marker and an odd annotation first.
    def aiff_reordered(items):
        by_id = dict(items)
        rest = [(cid, body) for cid, body in items if cid not in (b"COMM", b"SSND")]
        return [(b"ANNO", b"odd"), (b"MARK", b"\0\0")] + rest + [(b"SSND", by_id[b"SSND"]), (b"COMM", by_id[b"COMM"])]

    write("s16-reordered.aiff", rebuild_riff(read("s16-stereo.aiff"), True, aiff_reordered))
    write("fl32-reordered.aifc", rebuild_riff(read("fl32-stereo.aifc"), True, aiff_reordered))
    return paths


def parse_probe_line(line):
    path, _, rest = line.partition(": ")
    fields = dict(item.split("=", 1) for item in rest.split(" ") if "=" in item)
    return path, fields


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--sox", default="sox")
    args = parser.parse_args()

    failures = []
    with tempfile.TemporaryDirectory() as folder:
        paths = make_files(folder, args.sox)
        out = os.path.join(folder, "decoded")
        os.mkdir(out)
        run = subprocess.run([args.probe, "--write", out] + paths, capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout, run.stderr)
            return 1
        lines = dict(parse_probe_line(line) for line in run.stdout.splitlines())

        for path in paths:
            name = os.path.basename(path)
            ref = read_reference(path)
            fields = lines[path]
            facts = dict(format=fields["format"], bits=int(fields["bits"]), rate=int(fields["rate"]),
                         channels=int(fields["channels"]), frames=int(fields["frames"]))
            expected = {k: ref[k] for k in facts}
            if facts != expected:
                failures.append("%s: probe %s, numpy %s" % (name, facts, expected))
                continue
            if fields["supported"] != "yes":
                failures.append("%s: refused: %s" % (name, fields.get("message")))

            decoded = np.fromfile(os.path.join(out, name + ".f32"), dtype="<f4").reshape(-1, 2).astype(np.float64)
            values = ref["values"]
            want = np.stack([values[:, 0], values[:, 1] if values.shape[1] > 1 else values[:, 0]], axis=1)
            exact = ref["bits"] <= 24 and "f32" not in name and "fl32" not in name
            error = np.max(np.abs(decoded - want)) if decoded.shape == want.shape else float("inf")
            if error > (0.0 if exact else 1e-6):
                failures.append("%s: largest difference %g over %d frames" % (name, error, want.shape[0]))
            else:
                print("%-24s %-4s %2d bits %d ch %6d frames: %s" %
                      (name, ref["format"], ref["bits"], ref["channels"], ref["frames"], "exact" if exact else "within 1e-6"))

    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
