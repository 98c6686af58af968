#!/usr/bin/python3
"""Checks the pad sampler's voices through the engine runner against a numpy model of them.

Run with Debian's own interpreter and its python3-numpy and python3-scipy:

    /usr/bin/python3 tests/modules/sampler/sampler_reference.py --runner build/tools/engine-runner/engine-runner

The script writes a built-in kit of its own into a temporary installation folder (LUMORA_INSTALL_DIR),
so the sampler loads it at construction, and plays MIDI notes into an algorithm that holds the
sampler with its "Out 1" on the stereo output. Group 1's pads (notes 56, 58, ...) sound on "Out 1";
a note sounds one pad of each of the four groups, in pad order, so every note draws four numbers
from the project's random generator (seed 1) for the voices' start positions. The model:
- the amplitude is the layer's velocity curve at 96: (96/127)^3 * 0.9 + 0.1, in float32;
- a voice starts at trunc((r % 50) * 0.01 * (frames - 1)) and plays up to frame frames - 3;
- at read step 1.0 the frames are copied (bit-exact); at other read steps they are interpolated
  linearly from the block's frames (within 1e-6);
- a linear attack of int(44 * ms) samples, and on a note-off (the pads are "Key Hold") a linear
  release of (ms * 44100) / 1000 samples from the next slice on (within 1e-6).
Notes are dispatched after their slice's audio, so a voice starts one slice after its note, at the
note's offset in its slice, and a note-off releases from the slice after its own. The runner's output
keeps the engine's clock: the first sounding sample must fall where the model puts it.
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

SLICE = 64
RATE = 44100
INSTRUMENTS = ["Bell", "Pluck", "Glass", "Marimba"]
NOTES = [56, 58, 60, 61, 62, 63, 65, 66, 67, 68, 70]


class Lcg:
    """The project's generator: x = x * 214013 + 2531011, (x >> 16) & 0x7FFF, seeded with 1."""

    def __init__(self):
        self.x = 1

    def next(self):
        self.x = (self.x * 214013 + 2531011) & 0xFFFFFFFF
        return (self.x >> 16) & 0x7FFF


def kit_file(j, frames):
    """Pad j of group 1: a deterministic 16-bit signal of its own."""
    i = np.arange(frames)
    x = 0.4 * np.sin(2 * np.pi * (j + 2) * 110.0 * i / RATE) + 0.2 * np.sin(i * (0.37 + 0.01 * j))
    return np.round(x * 32767).astype(np.int16)


def write_kit(folder, frames):
    data = {}
    kit = os.path.join(folder, "Samples")
    for k in range(4):
        os.makedirs(os.path.join(kit, "Drones"), exist_ok=True)
        wavfile.write(os.path.join(kit, "Drones", "Drone %d.wav" % (k + 1)), RATE, kit_file(20 + k, 1000))
        for tuning in ("Just", "Equal"):
            group = os.path.join(kit, tuning, "Group %d" % (k + 1))
            os.makedirs(group, exist_ok=True)
            for j in range(1, 12):
                samples = kit_file(j + 11 * k, frames)
                wavfile.write(os.path.join(group, "%s %d.wav" % (INSTRUMENTS[k], j)), RATE, samples)
                if k == 0 and tuning == "Equal":
                    data[NOTES[j - 1]] = samples.astype(np.float32) / np.float32(32768.0)
    return data


def algorithm():
    return "\n".join(['V|13', '<ZARN4><ALGO name="Run">',
                      '<MODULE id="0" name="In"><PARAM name="IsInput" val="1" min="0" max="1"/></MODULE>',
                      '<MODULE id="1" name="Out"><PARAM name="IsInput" val="0" min="0" max="1"/></MODULE>',
                      '<MODULE id="184" name="S"></MODULE>',
                      '<STEREOX src="2" srcname="Out 1" dest="1" destname="St In"/>',
                      "</ALGO></ZARN4>"]) + "\n"


def amplitude():
    t = np.float32(96) / np.float32(127)
    return np.float32(np.float32(np.float32(np.float32(np.float32(1) * t) * t) * t) * np.float32(0.9)) \
        + np.float32(np.float32(0) + np.float32(0.1))


def voice(data, start, pitch_cents, attack_ms, release_ms, off_at, length):
    """One voice's output from its first sample on, `length` samples, released at sample off_at (or never)."""
    f32 = np.float32
    frames = data.shape[0]
    play_end = frames - 1
    base_level = f32(amplitude() * f32(1.0))
    pitch = f32(math.exp(pitch_cents * 0.00057762267136))
    read_step = f32(f32(f32(44100.0 / 44100.0) * f32(f32(1.0) * pitch)))
    read_step = f32(f32(f32(RATE) / f32(RATE)) * read_step)
    spms = RATE // 1000
    out = np.zeros(length, dtype=np.float32)
    position = float(start)
    state = 0
    attack_level, attack_step = f32(1), f32(0)
    release_level, release_step = f32(1), f32(0)
    if attack_ms > 0:
        attack_level, state = f32(0), 4
        attack_step = f32(1) / f32(max(1, int(f32(spms) * f32(attack_ms))))
    if release_ms > 0:
        release_step = f32(1) / f32(max(1, int(f32(spms) * f32(release_ms))))
        if state == 0:
            state = 1
    t = 0
    first = True
    while t < length and state != 3:
        n = SLICE - (start_offset if first else 0)
        first = False
        if off_at is not None and t >= off_at and state != 1:
            steps = max(1, (int(release_ms) * RATE) // 1000)
            if state == 4:
                release_level, release_step = attack_level, attack_level / f32(steps)
            else:
                release_level, release_step = f32(1), f32(1) / f32(steps)
            state = 1
        base = math.floor(position)
        to_read = n if read_step == f32(1) else int(f32(n) * read_step) + 4
        got = to_read if base + to_read < play_end else play_end - base - 1
        if got <= 0:
            break
        work = data[base:base + got]
        level = base_level
        h = position - base
        for i in range(n):
            if state == 4:
                attack_level = f32(attack_level + attack_step)
                level = f32(attack_level * base_level)
                if attack_level >= 1:
                    state = 0
            elif state == 1:
                release_level = max(f32(0), f32(release_level - release_step))
                level = f32(release_level * base_level)
                if release_level <= 0:
                    state = 3
            if read_step == f32(1):
                if i >= got:
                    break
                s = work[i]
            else:
                k = int(h)
                f = f32(h - math.floor(h))
                a = work[k] if k < got else f32(0)
                b = work[k + 1] if k + 1 < got else f32(0)
                s = f32(f32(a * f32(f32(1) - f)) + f32(b * f))
                h += float(read_step)
            if t + i < length:
                out[t + i] = f32(level * s)
            position += float(read_step)
            if position >= frames:
                state = 3
            if state == 3:
                break
        t += n
    return out


start_offset = 0


def run_case(runner, folder, data, name, notes, sets, length, pitch=0, attack=0, release=0):
    """notes: (sample, note, on). Returns the output and the model's voices on "Out 1"."""
    global start_offset
    algo = os.path.join(folder, "algo.txt")
    out_path = os.path.join(folder, name + ".wav")
    with open(algo, "w") as f:
        f.write(algorithm())
    command = [runner, "--algorithm", algo, "--output", out_path, "--channels", "2", "--rate", str(RATE),
               "--block", str(SLICE), "--signal", "silence", "--length", str(length)]
    for param, value in sets:
        command += ["--set", "S/%s=%s" % (param, value)]
    for sample, note, on in notes:
        command += ["--midi", "%d:%d:%d:%d" % (sample, 0x90 if on else 0x80, note, 100 if on else 0)]
    env = dict(os.environ, LUMORA_INSTALL_DIR=folder)
    result = subprocess.run(command, capture_output=True, text=True, env=env)
    if result.returncode != 0:
        raise RuntimeError("engine-runner failed: %s\n%s" % (" ".join(command), result.stderr))
    _, out = wavfile.read(out_path)
    out = np.asarray(out, dtype=np.float32)

    lcg = Lcg()
    model = np.zeros(length + 4 * SLICE, dtype=np.float32)
    for sample, note, on in notes:
        if not on:
            continue
        draws = [lcg.next() for _ in range(4)]  # one voice per group, group 1 first
        if note not in data:
            continue
        frames = data[note].shape[0]
        start = int(math.trunc((draws[0] % 50) * 0.01 * float(frames - 1)))
        begin = (sample // SLICE + 1) * SLICE + sample % SLICE
        off = [s for s, n, o in notes if n == note and not o and s > sample]
        off_at = None if not off else (off[0] // SLICE + 1) * SLICE - begin
        start_offset = sample % SLICE
        v = voice(data[note], start, pitch, attack, release, off_at, length - begin)
        model[begin:begin + v.shape[0]] += v
    return out, model


def compare(label, out, model, lag, tolerance):
    expected = model[:out.shape[0] - lag]
    got = out[lag:lag + expected.shape[0], 0]
    error = float(np.max(np.abs(got - expected))) if expected.size else 0.0
    sounding = int(np.count_nonzero(expected))
    good = sounding > 0 and (error == 0.0 if tolerance == 0 else error <= tolerance)
    print("%-60s %6d samples sound, max error %.3g  %s" % (label, sounding, error, "ok" if good else "FAIL"))
    return good


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    args = parser.parse_args()
    ok = True
    with tempfile.TemporaryDirectory() as folder:
        data = write_kit(folder, 4000)
        flat = [("Solo Attack", 0), ("Solo Decay", 0)]

        # Read step 1.0: copied frames, two overlapping voices, the first cut by its note-off.
        out, model = run_case(args.runner, folder, data, "copy",
                              [(1000, 56, True), (2100, 58, True), (3000, 56, False)], flat, 8192)
        first = int(np.flatnonzero(out[:, 0])[0])
        lag = first - int(np.flatnonzero(model)[0])
        ok &= line_up(lag)
        ok &= compare("read step 1.0 is bit-exact (two voices, a note-off)", out, model, lag, 0)
        ok &= compare("left and right carry the mono sample alike", out[:, 1:2], model, lag, 0)

        # Interpolated: "Pitch" at 50 and -70 cents.
        for cents in (50, -70):
            out, model = run_case(args.runner, folder, data, "pitch%d" % cents,
                                  [(2000, 60, True), (2300, 63, True)], flat + [("Pitch", cents)], 8192,
                                  pitch=cents)
            ok &= compare("linear interpolation at %+d cents" % cents, out, model, lag, 1e-6)

        # Envelopes: a 2 ms attack, then a 3 ms release at the note-off.
        out, model = run_case(args.runner, folder, data, "envelope",
                              [(1500, 61, True), (2900, 61, False)], [("Solo Attack", 2), ("Solo Decay", 3)],
                              8192, attack=2, release=3)
        ok &= compare("attack 2 ms and release 3 ms", out, model, lag, 1e-6)

    print("all ok" if ok else "FAILED")
    return 0 if ok else 1


def line_up(lag):
    good = lag == 0
    print("%-60s %d samples  %s" % ("first sounding sample against the model's", lag, "ok" if good else "FAIL"))
    return good


if __name__ == "__main__":
    sys.exit(main())
