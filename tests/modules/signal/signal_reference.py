#!/usr/bin/python3
"""Checks the sequencers, tape stop, MIDI, switch, rectifier, comparator and dither modules through the
engine runner against independent numpy computations.

Run with Debian's own interpreter and its python3-numpy and python3-scipy:

    /usr/bin/python3 tests/modules/signal/signal_reference.py --runner build/tools/engine-runner/engine-runner

Each case builds a small algorithm text, plays it through tools/engine-runner (with MIDI and timed
parameter changes where the case needs them) and compares the output WAV with what numpy computes:
- one algorithm holding a module of every type id these modules fill loads and runs;
- step sequencers: the value of every slice from the global sample clock, the step length and the
  trigger restart; the melody sequencer's periods and gate;
- MIDI notes and pitch bend: the frequencies the note formula gives, the one-pole smoothing of the
  controller and of the bend sample by sample;
- the 1-to-N switch's 480-sample cross-fade at 48 kHz;
- dither: the exact sequence from the project's generator (seed 1) and its output distribution;
- tape stop: the run-down against a float32 simulation;
- rectifier and comparator against their closed forms.
The engine's output lags its input by one 64-sample slice.
"""

import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

SLICE = 64
# The engine's latency probe at start ticks the parameter clock once (a slow tick, which may read
# values set before the start at the beginning of their ramp); the next slow tick, which reads them as
# set, comes with slice 15.
SETTLED = 15
MONO = (25, 26, "Mono In", "Mono Out", "MONOX")
STEREO = (0, 1, "St In", "St Out", "STEREOX")

# Every type id of these modules.
ALL_IDS = ([13, 90, 91] + list(range(102, 116)) + list(range(120, 134)) + [136, 137, 138, 145, 146, 151, 152, 155]
           + [168, 169, 170, 171, 172, 173, 174, 181, 183])


def algorithm(modules, links, stereo=False):
    """modules: (type id, name) after the two terminators (numbers 2, 3, ...); links: (src, srcname, dest,
    destname). The input terminator (0) sends from its "Mono Out" ("St Out"); the output terminator (1) takes
    its "Mono In" ("St In")."""
    in_id, out_id, _, _, tag = STEREO if stereo else MONO
    text = ['V|13', '<ZARN4><ALGO name="Run">',
            '<MODULE id="%d" name="In"><PARAM name="IsInput" val="1" min="0" max="1"/></MODULE>' % in_id,
            '<MODULE id="%d" name="Out"><PARAM name="IsInput" val="0" min="0" max="1"/></MODULE>' % out_id]
    for type_id, name in modules:
        text.append('<MODULE id="%d" name="%s"></MODULE>' % (type_id, name))
    for src, srcname, dest, destname, *kind in links:
        text.append('<%s src="%d" srcname="%s" dest="%d" destname="%s"/>' % (kind[0] if kind else tag, src, srcname,
                                                                            dest, destname))
    text.append("</ALGO></ZARN4>")
    return "\n".join(text) + "\n"


class Runner:
    def __init__(self, path, folder):
        self.path, self.folder, self.count = path, folder, 0

    def run(self, text, args, stereo=False):
        self.count += 1
        algo = os.path.join(self.folder, "algo%d.txt" % self.count)
        out = os.path.join(self.folder, "out%d.wav" % self.count)
        with open(algo, "w") as f:
            f.write(text)
        command = [self.path, "--algorithm", algo, "--output", out, "--channels", "2" if stereo else "1"] + args
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("engine-runner failed: %s\n%s" % (" ".join(command), result.stderr))
        _, data = wavfile.read(out)
        data = np.asarray(data, dtype=np.float64)
        return data if data.ndim == 2 else data[:, None]

    def wav(self, samples, rate):
        self.count += 1
        path = os.path.join(self.folder, "in%d.wav" % self.count)
        wavfile.write(path, rate, np.asarray(samples, dtype=np.float32))
        return path


def line(label, detail, good):
    print("%-56s %s  %s" % (label, detail, "ok" if good else "FAIL"))
    return good


def slices_of(out):
    """The output per engine slice. The engine's first slice (clock position 0) carries the silence that
    primes its one-slice lag, so slice k (clock position 64 k) takes the input from sample 64 (k - 1) and
    its output appears from sample 64 k."""
    count = out.shape[0] // SLICE
    return out[:SLICE * count, 0].reshape(count, SLICE)


def f32(x):
    return np.float32(x)


# ---------------------------------------------------------------------------------------------------
def check_every_id(runner):
    modules = [(type_id, "M%d" % type_id) for type_id in ALL_IDS]
    out = runner.run(algorithm(modules, []), ["--length", "4096", "--signal", "sine:440:0.5"])
    return line("every type id loads and runs (%d modules)" % len(ALL_IDS), "%d samples" % out.shape[0],
                out.shape[0] == 4096)


def check_step_sequencers(runner):
    ok = True
    rate = 44100
    for type_id, steps, step_time, mult, values in ((136, 8, 100.0, 1.0, None), (137, 16, 10.0, 2.0, "squares"),
                                                    (138, 32, 5.0, 0.5, "negatives")):
        sets = [("StepTime", step_time), ("ClockMult", mult)]
        expected_values = np.arange(steps, dtype=np.float64)
        if values == "squares":
            expected_values = (np.arange(steps) ** 2 * 3.0) % 997.0
        elif values == "negatives":
            expected_values = -np.arange(steps) * 31.25
        if values:
            sets += [("Step %d" % (i + 1), v) for i, v in enumerate(expected_values)]
        args = ["--length", "88200", "--rate", str(rate), "--signal", "silence", "--block", "512"]
        for name, value in sets:
            args += ["--set", "S/%s=%r" % (name, float(value))]
        out = runner.run(algorithm([(type_id, "S")], [(2, "Out", 1, "Mono In")]), args)
        blocks = slices_of(out)
        length = np.float32(step_time * rate * mult * 0.001)
        positions = np.arange(blocks.shape[0]) * SLICE
        expected = expected_values[(np.floor(positions / np.float64(length)).astype(np.int64)) % steps]
        constant = bool(np.all(blocks == blocks[:, :1]))
        # From the slow parameter tick of slice SETTLED on, the step length is the one set.
        error = float(np.max(np.abs(blocks[SETTLED:, 0] - expected[SETTLED:])))
        ok &= line("StepSeq %d steps, %g ms x %g" % (steps, step_time, mult), "max error %.2g" % error,
                   constant and error == 0.0)

    # The trigger: pulses restart the count from their own sample.
    length = 60000
    pulses = np.zeros(length, dtype=np.float32)
    for at in (10010, 30077):
        pulses[at:at + 3] = 1.0
    wav = runner.wav(pulses, rate)
    out = runner.run(algorithm([(136, "S")], [(0, "Mono Out", 2, "Trig"), (2, "Out", 1, "Mono In")]),
                     ["--input", wav, "--rate", str(rate), "--block", "256"])
    blocks = slices_of(out)
    expected = []
    trigger = 0
    for k in range(blocks.shape[0]):
        p = k * SLICE
        # Input sample j reaches the module in the slice at clock position j + 64.
        hits = [at + SLICE for at in (10010, 30077) if p <= at + SLICE < p + SLICE]
        position = p - trigger if trigger and p >= trigger else p
        expected.append((int(position // 4410.0)) % 8)
        # A trigger in this slice takes effect from the next slice on.
        if hits:
            trigger = hits[0]
    error = float(np.max(np.abs(blocks[:, 0] - np.array(expected, dtype=np.float64))))
    ok &= line("StepSeq trigger restarts the count", "max error %.2g" % error, error == 0.0)
    return ok


def check_melody(runner):
    ok = True
    rate = 48000
    base = ["--rate", str(rate), "--signal", "silence", "--block", "512", "--length", "96000"]
    common = ["S/Octave=3", "S/Range=12", "S/Scale=Major", "S/MainChance=100", "S/MainNote=3", "S/Density=1"]
    args = base + sum((["--set", s] for s in common), [])
    out = runner.run(algorithm([(181, "S")], [(2, "Period", 1, "Mono In")]), args)
    period = np.float32(1000.0 / (13.75 * 2.0 ** (31 * float(np.float32(1 / 12.0)))))
    error = float(np.max(np.abs(out[:, 0] - period)))
    ok &= line("MelodySeq main note 3 of Major, octave 3", "period %.5f ms, error %.2g" % (period, error),
               error == 0.0 and abs(period - 12.13) < 0.01)

    out = runner.run(algorithm([(172, "S")], [(2, "Period", 1, "Mono In")]),
                     base + sum((["--set", s] for s in common[:1] + ["S/Range=24"] + common[2:]), []))
    note52 = np.float32(1000.0 / (13.75 * 2.0 ** (43 * float(np.float32(1 / 12.0)))))
    values = set(np.unique(out[:, 0]).tolist())
    ok &= line("MelodySeq range 24: notes 40 and 52 only", "values %s" % sorted(values),
               values <= {float(period), float(note52)} and len(values) == 2)

    # The gate: open for the first GateWidth share of every step (100 ms = 4800 samples), at slice resolution.
    out = runner.run(algorithm([(173, "S")], [(2, "Gate", 1, "Mono In")]),
                     base + sum((["--set", s] for s in common + ["S/GateWidth=0.25"]), []))
    blocks = slices_of(out)
    positions = np.arange(blocks.shape[0]) * SLICE
    frac = (np.fmod(positions, 4800.0) / 4800.0).astype(np.float32)
    expected = (np.float32(0.25) > frac).astype(np.float64)
    error = float(np.max(np.abs(blocks[:, 0] - expected)))
    ok &= line("MelodySeq gate width 0.25 at Density 1", "max error %.2g" % error, error == 0.0)
    return ok


# ---------------------------------------------------------------------------------------------------
def one_pole(target, k, start, count):
    y, out = np.float32(start), np.zeros(count, dtype=np.float32)
    k, target = np.float32(k), np.float32(target)
    for i in range(count):
        y = target if k == 0 else np.float32(np.float32(k * y) + np.float32((np.float32(1) - k) * target)) + f32(1e-20)
        out[i] = y
    return out


def takes_effect(sample):
    """The output sample from which an event at this sample acts, with host blocks of one slice: the engine
    dispatches a block's MIDI after its audio, and the next slice (whose output appears at its own clock
    position) reads it."""
    return SLICE * (sample // SLICE + 1)


def check_midi(runner):
    ok = True
    rate = 48000
    note_freq = lambda n: np.float32(13.75 * 2.0 ** ((n - 9) * float(np.float32(1 / 12.0))))
    text = algorithm([(152, "N")], [(2, "Freq", 1, "Mono In")])
    args = ["--rate", str(rate), "--signal", "silence", "--block", "64", "--length", "16384", "--set", "N/Legato=0",
            "--midi", "1000:144:69:127", "--midi", "8000:144:81:100"]
    out = runner.run(text, args)
    f69, f81 = float(out[4000, 0]), float(out[12000, 0])
    ok &= line("MidiNote note 69 and 81", "%.6f Hz, %.6f Hz" % (f69, f81),
               abs(f69 - 440.00003) <= 440.00003 * 1e-6 and f69 == note_freq(69) and f81 == note_freq(81))
    ok &= line("MidiNote before any note", "%.6f Hz" % out[500, 0], out[500, 0] == 440.0)

    # Pitch bend +8191 with "Pitchbend" 2, smoothed over 30 ms, from the slice after the event's block.
    args = ["--rate", str(rate), "--signal", "silence", "--block", "64", "--length", "24000", "--midi",
            "1000:144:69:127", "--midi", "4000:224:127:127"]
    out = runner.run(text, args)[:, 0]
    start = takes_effect(4000)
    bend_target = np.float32(np.exp(np.float32(np.float32(2 * 7.051058e-6) * np.float32(8191))))
    k = np.float32(np.exp(-1000.0 / (30.0 * rate)))
    expected = one_pole(bend_target, k, 1.0, len(out) - start) * note_freq(69)
    error = float(np.max(np.abs(out[start:] - expected) / expected))
    ok &= line("MidiNote bend +8191 smoothed 30 ms", "target x%.5f, rel error %.2g" % (bend_target, error),
               error < 1e-6 and abs(bend_target - 2 ** (2 * 8191 / 98304)) < 1e-6
               and np.all(out[takes_effect(1000):start] == note_freq(69)))

    # Glide: "Legato" 50 ms from note 69 to note 57.
    args = ["--rate", str(rate), "--signal", "silence", "--block", "64", "--length", "24000", "--set", "N/Legato=50",
            "--midi", "100:144:69:127", "--midi", "200:128:69:0", "--midi", "6000:144:57:127"]
    out = runner.run(text, args)[:, 0]
    start = takes_effect(6000)
    expected = one_pole(note_freq(57), np.exp(-1000.0 / (50.0 * rate)), out[start - 1], len(out) - start)
    error = float(np.max(np.abs(out[start:] - expected) / expected))
    ok &= line("MidiNote legato glide 50 ms", "rel error %.2g" % error, error < 1e-6 and out[start] < out[start - 1])

    # Controller 7 on any channel, value 127 then 64 (another controller between is ignored), smoothed
    # over 30 ms and over 0 ms: the whole output against the one-pole recurrence.
    for smooth in (30.0, 0.0):
        text_cc = algorithm([(151, "C")], [(2, "Out", 1, "Mono In")])
        args = ["--rate", str(rate), "--signal", "silence", "--block", "64", "--length", "48000",
                "--set", "C/Controller=7", "--set", "C/Smooth=%g" % smooth, "--midi", "1000:181:7:127",
                "--midi", "12000:176:7:64", "--midi", "13000:176:8:127"]
        out = runner.run(text_cc, args)[:, 0]
        k = np.float32(np.exp(-1000.0 / (smooth * rate))) if smooth > 0 else np.float32(0)
        first, second = takes_effect(1000), takes_effect(12000)
        rise = one_pole(1.0, k, 0.0, second - first)
        expected = np.concatenate([np.zeros(first, dtype=np.float32), rise,
                                   one_pole(np.float32(64) * np.float32(0.007874016), k, rise[-1],
                                            len(out) - second)])
        error = float(np.max(np.abs(out - expected)))
        ok &= line("MidiController CC7 smoothed %g ms" % smooth, "settles at %.6f, error %.2g" % (out[-1], error),
                   error < 1e-6 and abs(out[-1] - 0.503937) < 1e-4)
    return ok


# ---------------------------------------------------------------------------------------------------
def check_switch(runner):
    ok = True
    rate = 48000
    for output, rising in ((0, False), (2, True)):
        text = algorithm([(104, "W")], [(0, "Mono Out", 2, "In"), (2, "Out %d" % output, 1, "Mono In")])
        out = runner.run(text, ["--rate", str(rate), "--signal", "dc:1", "--block", "64", "--length", "16384",
                                "--set", "@8192:W/State=Out 2"])[:, 0]
        before = 1.0 if not rising else 0.0
        # The fade's first sample still has the old level (gains 1 and 0), so it starts one sample earlier.
        start = int(np.argmax(np.abs(out[1024:] - before) > 0)) + 1024 - 1
        i = np.arange(512)
        gain = np.minimum(1.0, i / 480.0) if rising else np.maximum(0.0, 1.0 - i / 480.0)
        error = float(np.max(np.abs(out[start:start + 512] - gain)))
        after = out[start + 512:]
        settled = bool(np.all(after == (1.0 if rising else 0.0)))
        aligned = (start - SLICE) % SLICE == 0
        ok &= line("Switch1N 1-to-4 fade 0 -> 2, output %d" % output,
                   "from %d, ramp error %.2g" % (start, error), error < 1e-5 and settled and aligned and
                   8192 <= start <= 8192 + 1024 + SLICE)
    return ok


# ---------------------------------------------------------------------------------------------------
class Lcg:
    """The project-wide generator: x = x * 214013 + 2531011, (x >> 16) & 0x7FFF, seed 1."""

    def __init__(self, seed=1):
        self.x = seed

    def next(self):
        self.x = (self.x * 214013 + 2531011) & 0xFFFFFFFF
        return (self.x >> 16) & 0x7FFF


def dither_reference(left, right):
    gen = Lcg()
    out = np.zeros((len(left), 2), dtype=np.float32)
    for i in range(len(left)):
        for c, x in enumerate((left[i], right[i])):
            r = gen.next() << 2
            v = np.float32(np.float32(x) + np.float32(np.float32(r) * np.float32(2.0 ** -31)))
            v = min(v, np.float32(1.0)) if v >= -1.0 else np.float32(-1.0)
            k = int(np.float32(np.float32(65536.0) * v))
            if k & 1:
                k += 1 if v >= 0 else -1
            out[i, c] = np.float32(np.float32(np.float32(k) * np.float32(2.0 ** -15)) * np.float32(0.5))
    return out


def check_dither(runner):
    ok = True
    rate = 48000
    text = algorithm([(13, "D")], [(0, "St Out", 2, "In", "STEREOX"), (2, "Out", 1, "St In", "STEREOX")], True)
    length = 8192
    out = runner.run(text, ["--rate", str(rate), "--signal", "sine:997:0.6", "--length", str(length), "--block", "256",
                            "--set", "D/Type=NORMAL"], True)
    x = (0.6 * np.sin(2 * np.pi * 997.0 / rate * np.arange(length))).astype(np.float32)
    # The engine's first slice (the silence that primes its lag) draws its random numbers first.
    x = np.concatenate([np.zeros(SLICE, dtype=np.float32), x[:length - SLICE]])
    expected = dither_reference(x, x)
    exact = bool(np.array_equal(out.astype(np.float32), expected))
    ok &= line("Dither NORMAL: exact sequence from seed 1", "%d samples" % length, exact)

    out = runner.run(text, ["--rate", str(rate), "--signal", "silence", "--length", "65600", "--set", "D/Type=SHAPED"],
                     True)
    values = out[SLICE:].ravel()
    step = 2.0 ** -15
    counts = [int(np.sum(values == v)) for v in (0.0, step, 2 * step)]
    shares = np.array(counts) / len(values)
    ok &= line("Dither SHAPED on silence: 0, 1 and 2 steps", "shares %s" % np.round(shares, 4),
               sum(counts) == len(values) and np.all(np.abs(shares - [0.25, 0.5, 0.25]) < 0.01))

    for level, allowed in ((0.5, {0.5, 0.5 + step, 0.5 + 2 * step}), (1.2, {1.0}), (-3.0, {-1.0})):
        out = runner.run(text, ["--signal", "dc:%g" % level, "--length", "4096", "--set", "D/Type=NORMAL"], True)
        seen = set(np.unique(out[SLICE:]).tolist())
        ok &= line("Dither NORMAL of %g" % level, "values %s" % sorted(seen), seen <= allowed)

    out = runner.run(text, ["--signal", "sine:440:0.3", "--length", "4096"], True)
    x = (0.3 * np.sin(2 * np.pi * 440.0 / 48000 * np.arange(4096))).astype(np.float32)
    ok &= line("Dither OFF passes the signal", "", bool(np.array_equal(out[SLICE:, 0].astype(np.float32), x[:-SLICE])))
    return ok


# ---------------------------------------------------------------------------------------------------
def tape_stop_reference(left, right, start, factor):
    """Pass-through until the 64-sample block starting at start, then the run-down, in float32."""
    buf = [np.zeros(44100, dtype=np.float32), np.zeros(44100, dtype=np.float32)]
    out = np.zeros((len(left), 2), dtype=np.float32)
    out[:start, 0], out[:start, 1] = left[:start], right[:start]
    write, read, speed, counter = 0, np.float32(0), np.float32(1), 0
    factor = np.float32(factor)
    for b in range(start, len(left), SLICE):
        n = min(SLICE, len(left) - b)
        if speed > 0:
            for i in range(n):
                if write >= 44100:
                    break
                buf[0][write], buf[1][write] = left[b + i], right[b + i]
                write += 1
        for i in range(n):
            if read >= 44100:
                break
            k = int(read)
            f = np.float32(read - np.floor(read))
            nxt = 0 if k + 1 >= 44100 else k + 1
            for c in range(2):
                out[b + i, c] = np.float32(f * buf[c][nxt]) + np.float32((np.float32(1) - f) * buf[c][k])
            read = np.float32(read + speed)
            if counter > 44:
                counter = 0
                speed = np.float32(speed * factor)
                if float(speed) < 1e-10:
                    speed = np.float32(0)
            else:
                counter += 1
    return out


def check_tape_stop(runner):
    ok = True
    text = algorithm([(183, "T")], [(0, "St Out", 2, "In", "STEREOX"), (2, "Out", 1, "St In", "STEREOX")], True)
    length = 16384
    for factor, signal_kind in ((0.5, "ramp:-1:1"), (0.97, "sine:300:0.8"), (0.999, "ramp:0:1")):
        out = runner.run(text, ["--signal", signal_kind, "--length", str(length), "--block", "128",
                                "--set", "T/StopFactor=%g" % factor, "--set", "@4096:T/Power=1"], True)
        got = out[SLICE:].astype(np.float32)
        n = length - SLICE
        if signal_kind.startswith("ramp"):
            a, b = (float(v) for v in signal_kind.split(":")[1:])
            x = (np.float32(a) + (np.float32(b - a) * np.arange(length, dtype=np.float64) / (length - 1))).astype(
                np.float32)
        else:
            x = (0.8 * np.sin(2 * np.pi * 300.0 / 48000 * np.arange(length))).astype(np.float32)
        x = x[:n]
        best = None
        for start in range(4096 - 2 * SLICE, 4096 + 2 * SLICE, SLICE):
            error = float(np.max(np.abs(got - tape_stop_reference(x, x, start, factor))))
            best = min(best or (error, start), (error, start))
        ok &= line("TapeStop StopFactor %g, %s" % (factor, signal_kind), "from %d, error %.2g" % (best[1], best[0]),
                   best[0] < 1e-6)

    # Power off again: pass-through resumes.
    out = runner.run(text, ["--signal", "ramp:0:1", "--length", str(length), "--set", "@4096:T/Power=1",
                            "--set", "@8192:T/Power=0"], True)
    x = (np.arange(length, dtype=np.float64) / (length - 1)).astype(np.float32)
    tail = out[8192 + 2 * SLICE:, 0].astype(np.float32)
    ok &= line("TapeStop power off returns to pass-through", "",
               bool(np.allclose(tail, x[8192 + SLICE:length - SLICE], atol=0, rtol=0)))
    return ok


# ---------------------------------------------------------------------------------------------------
def check_rectify_comparator(runner):
    ok = True
    rate = 48000
    n = 8192
    x = (0.9 * np.sin(2 * np.pi * 440.0 / rate * np.arange(n))).astype(np.float32)
    for type_id, stereo, threshold in ((145, False, 0.0), (146, True, -0.5)):
        pair = STEREO if stereo else MONO
        text = algorithm([(type_id, "R")], [(0, pair[3], 2, "In", pair[4]), (2, "Out", 1, pair[2], pair[4])], stereo)
        out = runner.run(text, ["--signal", "sine:440:0.9", "--length", str(n), "--set", "R/Threshold=%g" % threshold],
                         stereo)
        t = np.float32(threshold)
        expected = np.where(x > t, x, np.float32(t + t) - x)[:n - SLICE]
        error = max(float(np.max(np.abs(out[SLICE:, c] - expected))) for c in range(out.shape[1]))
        ok &= line("Rectify threshold %g%s" % (threshold, " stereo" if stereo else ""), "error %.2g" % error,
                   error == 0.0)

    text = algorithm([(155, "C")], [(0, "Mono Out", 2, "In"), (2, "Out", 1, "Mono In")])
    for divide, frequency in ((1, 440.0), (3, 300.0), (2, 1000.0)):
        out = runner.run(text, ["--signal", "sine:%g:0.8" % frequency, "--length", "48000",
                                "--set", "C/Divide by=%d" % divide, "--set", "C/Threshold=0.1"])[SLICE:, 0]
        # Until the slow parameter tick of slice SETTLED reads the settings as set, the comparator runs in its
        # first state (threshold 0, divisor 0), in which every crossing flips the output.
        settled = SETTLED * SLICE - SLICE
        xs = (0.8 * np.sin(2 * np.pi * frequency / rate * np.arange(48000))).astype(np.float32)[:48000 - SLICE]
        expected, above, count, level = np.zeros(len(xs)), False, 0, 1.0
        for i, s in enumerate(xs):
            t, d = (np.float32(0.1), divide) if i >= settled else (np.float32(0.0), 0)
            if d == 1:
                expected[i] = -1.0 if s < t else 1.0
                continue
            if (above and s < t) or (not above and s > t):
                above, count = not above, count + 1
                if count >= d:
                    count, level = 0, -level
            expected[i] = level
        error = float(np.max(np.abs(out - expected)))
        edges = int(np.sum(np.abs(np.diff(out)) > 0))
        ok &= line("Comparator divide %d at %g Hz" % (divide, frequency), "%d edges, error %.2g" % (edges, error),
                   error == 0.0 and abs(edges - 2 * frequency / divide * len(out) / rate) <= 2 * SETTLED)
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runner", required=True, help="path of the engine-runner program")
    args = parser.parse_args()
    ok = True
    with tempfile.TemporaryDirectory(prefix="signal-reference-") as folder:
        runner = Runner(args.runner, folder)
        for check in (check_every_id, check_step_sequencers, check_melody, check_midi, check_switch, check_dither,
                      check_tape_stop, check_rectify_comparator):
            ok &= check(runner)
    print("signal reference: %s" % ("ok" if ok else "FAIL"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
