#!/usr/bin/python3
"""Checks the control and modulation sources through the engine runner.

Run with Debian's own interpreter and its python3-numpy:

    /usr/bin/python3 tests/modules/modulation/modulation_reference.py --runner build/tools/engine-runner/engine-runner

Each case builds a small algorithm text (terminators, the modules, their links), plays it through
tools/engine-runner at 44100 Hz and checks the output against a closed form or a reimplementation in
numpy seeded the same way as the module:
- every type id of the family loads and runs in one algorithm;
- the user, tempo, frequency and note controls: their constant values (A5 = 440 Hz within 1e-6);
- the one- and two-operand math modules against numpy in float32;
- the table-stepping oscillators sample by sample against their tables and steps;
- the wavetable oscillator against its phase accumulation;
- the noise generator against its generator seeded with 2222;
- sample-and-hold against the clock grid;
- an oscillator driving a low-pass filter's frequency is audible: the output's high-band energy
  swings at the oscillator's rate, and not without it.
The engine's output lags the graph by one 64-sample slice; the checks take that into account.
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

RATE = 44100
SLICE = 64
F32 = np.float32

MONO_IN, MONO_OUT = 25, 26


def algorithm_text(modules, links):
    """modules: (type id, name, params xml); links: (src index, src pin, dest index, dest pin).
    Index 0 is the input terminator, 1 the output terminator, 2.. the modules in order."""
    text = ['V|13', '<ZARN4><ALGO name="Run">',
            '<MODULE id="%d" name="In"><PARAM name="IsInput" val="1" min="0" max="1"/></MODULE>' % MONO_IN,
            '<MODULE id="%d" name="Out"><PARAM name="IsInput" val="0" min="0" max="1"/></MODULE>' % MONO_OUT]
    for type_id, name, params in modules:
        text.append('<MODULE id="%d" name="%s">%s</MODULE>' % (type_id, name, params))
    for src, src_pin, dest, dest_pin in links:
        text.append('<MONOX src="%d" srcname="%s" dest="%d" destname="%s"/>' % (src, src_pin, dest, dest_pin))
    text.append("</ALGO></ZARN4>")
    return "\n".join(text) + "\n"


def to_out(index, pin="Out"):
    return (index, pin, 1, "Mono In")


def from_in(index, pin):
    return (0, "Mono Out", index, pin)


class Runner:
    def __init__(self, path, folder):
        self.path, self.folder, self.count = path, folder, 0

    def run(self, modules, links, sets=(), signal="silence", length=RATE, traces=()):
        self.count += 1
        algo = os.path.join(self.folder, "algo%d.txt" % self.count)
        out = os.path.join(self.folder, "out%d.wav" % self.count)
        trace = os.path.join(self.folder, "trace%d.csv" % self.count)
        with open(algo, "w") as f:
            f.write(algorithm_text(modules, links))
        args = [self.path, "--algorithm", algo, "--output", out, "--signal", signal, "--length", str(length),
                "--rate", str(RATE), "--block", "256", "--channels", "1"]
        for name, value in sets:
            args += ["--set", "%s=%s" % (name, value)]
        for name in traces:
            args += ["--trace", name]
        if traces:
            args += ["--trace-out", trace]
        result = subprocess.run(args, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("engine-runner failed: %s\n%s%s" % (" ".join(args), result.stdout, result.stderr))
        _, data = wavfile.read(out)
        data = np.asarray(data, dtype=np.float32)
        return data[:, 0] if data.ndim > 1 else data


failures = []


def runner_ramp(start, end, length):
    """The runner's "ramp:FROM:TO" signal: FROM + (TO - FROM) x i / (length - 1), in double precision."""
    return start + (end - start) * np.arange(length, dtype=np.float64) / max(1, length - 1)


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def written(samples):
    """The samples of the slices a slow-list module wrote (the others stay silent)."""
    return samples[samples != 0]


# ---------------------------------------------------------------------------------------------------
ALL_IDS = [(10002, "Val"), (10004, "Value"), (10005, "Value"), (10006, "Value"), (9002, "Value"), (94, "Tempo"),
           (95, "Freq"), (96, "Octave"), (162, "Value"), (70, "Val"), (81, "Operation"), (144, "Amount"),
           (10000, "Speed"), (10003, "Period"), (10007, "Period"), (10008, "Min"), (65, "Hold Time")]


def check_all_load(runner):
    modules = [(type_id, "M%d" % type_id, "") for type_id, _ in ALL_IDS]
    traces = ["M%d/%s" % (type_id, param) for type_id, param in ALL_IDS]
    out = runner.run(modules, [to_out(2 + 15)], signal="noise:0.5", length=8192, traces=traces)
    check(np.all(np.isfinite(out)) and np.max(np.abs(out)) > 0.1, "every type id loads and runs")


def check_user_controls(runner):
    cases = [(10002, "Val", 12.5, F32(12.5)), (10004, "Value", 440.0, F32(440.0)),
             (10005, "Value", -7.0, F32(-7.0)), (10006, "Value", 6.0, F32(10 ** (6.0 / 20))),
             (9002, "Value", 1000.0, F32(1000.0)), (10002, "Val", 5000.0, F32(1000.0))]
    for type_id, param, value, expected in cases:
        out = runner.run([(type_id, "M", "")], [to_out(2)], sets=[("M/%s" % param, value)], length=8192)
        w = written(out)
        check(len(w) >= 4 * SLICE and np.all(w == expected),
              "user control %d %s=%g writes %r (got %r)" % (type_id, param, value, expected, w[:1]))


def check_tempo_note_controls(runner):
    out = runner.run([(94, "M", "")], [to_out(2, "msec")], sets=[("M/Unit", "1/16"), ("M/Length", 4)], length=8192)
    check(np.all(written(out) == F32(125.0)) and len(written(out)) > 0, "tempo control 120 bpm 1/16 x4 = 125 ms")
    out = runner.run([(95, "M", "")], [to_out(2, "msec")], sets=[("M/Freq", 10)], length=8192)
    check(np.all(written(out) == F32(100.0)) and len(written(out)) > 0, "frequency control 10 Hz = 100 ms")
    for pin, octave, note, expected in (("Hz", 5, "A", 440.0), ("msec", 5, "A", 1000 / 440.0),
                                        ("Hz", 3, "C", 440 * 2 ** (-33 / 12)), ("Hz", 9, "B", 440 * 2 ** (50 / 12))):
        out = runner.run([(96, "M", "")], [to_out(2, pin)], sets=[("M/Note", note), ("M/Octave", octave)],
                         length=8192)
        w = written(out).astype(np.float64)
        check(len(w) > 0 and np.all(np.abs(w - expected) <= 1e-6 * expected),
              "note control %s%d %s = %g (got %r)" % (note, octave, pin, expected, w[:1]))


def check_math(runner):
    ramp = runner_ramp(-2.0, 2.0, 8192)
    ops = {"A+Val": lambda a, v: a + v, "A-Val": lambda a, v: a - v, "Val-A": lambda a, v: v - a,
           "A*Val": lambda a, v: a * v, "A/Val": lambda a, v: a * (F32(1) / v), "Val/A": lambda a, v: v / a}
    for name, op in ops.items():
        out = runner.run([(70, "M", "")], [from_in(2, "A"), to_out(2)], sets=[("M/Operation", name), ("M/Val", 0.75)],
                         signal="ramp:-2:2", length=8192)
        a = ramp.astype(np.float32)
        with np.errstate(divide="ignore", invalid="ignore"):
            expected = op(a, F32(0.75)).astype(np.float32)
        got = out[SLICE:SLICE + 8000]
        ok = np.allclose(got, expected[:8000], rtol=1e-6, atol=1e-6, equal_nan=True)
        check(ok, "1-op math %s against numpy" % name)

    # 2-op: A is the input, B the input times 3 through a 1-op module; A-B = -2 x.
    out = runner.run([(70, "Times3", ""), (81, "M", "")],
                     [from_in(2, "A"), from_in(3, "A"), (2, "Out", 3, "B"), to_out(3)],
                     sets=[("Times3/Operation", "A*Val"), ("Times3/Val", 3), ("M/Operation", "A-B")],
                     signal="ramp:-2:2", length=8192)
    a = ramp.astype(np.float32)
    expected = a - a * F32(3)
    check(np.allclose(out[SLICE:SLICE + 8000], expected[:8000], rtol=1e-6, atol=1e-6), "2-op math A-B against numpy")


def lfo_table(size, shape, depth=1.0, duty=0.5, edge=1):
    """The LFO table in double precision, offset mode 2 (the floor at 1 - depth)."""
    n, b = size, 1.0 - depth
    top = b + depth
    i = np.arange(n, dtype=np.float64)
    if shape == "sine":
        fall = int(n * duty)
        return np.concatenate([b + depth * (np.sin(math.pi * i[:fall] / (n * duty) + math.pi / 2) + 1) / 2,
                               b + depth * (np.sin(math.pi * i[:n - fall] / ((1 - duty) * n) + 1.5 * math.pi) + 1) / 2])
    if shape == "saw up":
        m = n - edge
        return np.concatenate([b + depth * i[:m] / m, top - depth * i[:edge] / edge])
    raise ValueError(shape)


def stepped(table, interval, count, minimum=0.0, maximum=1.0, lead=0):
    """The table-stepping oscillators' output: one step every interval samples, the remainder kept.
    The first lead samples are drawn and dropped."""
    out = np.empty(count + lead, dtype=np.float32)
    acc, index = 0.0, 0
    for k in range(count + lead):
        acc += 1.0
        if acc >= interval:
            index = (index + 1) % len(table)
            acc -= interval
        out[k] = minimum + (maximum - minimum) * table[index]
    return out[lead:]


def param_elements(values):
    """PARAM elements for a module's parameters in order: (value, min, max) each."""
    return "".join('<PARAM val="%r" min="%r" max="%r"/>' % v for v in values)


def choice(index, count):
    """The stored value of a choice's entry."""
    return 0.0 if index == 0 else 1.0 if index == count - 1 else (index + 0.5) / count


# Generated signals have no input to lag behind: the first sample of the output is the sample of the
# engine's latency probe, which ticks once with one sample after the rate is set. The loader probes
# once before the rate is set as well; a module that a rate change does not restart has then
# already made that one sample (lead 1).
def check_oscillators(runner):
    count = 20000
    # The step interval in the same double-precision steps as the table computes it.
    for speed, size, interval in ((2.0, 8000, 0.000125 * RATE / 2.0), (10.0, 4410, 1.0), (11.0, 4009, 1.0)):
        out = runner.run([(10000, "M", "")], [to_out(2)], sets=[("M/Speed", speed), ("M/Width", 1), ("M/Min", -2),
                                                                 ("M/Max", 3)], length=count)
        expected = stepped(lfo_table(size, "sine"), interval, count, -2.0, 3.0)
        check(np.allclose(out, expected, atol=2e-6),
              "DspModulator %g Hz: %d entries, one step every %g samples" % (speed, size, interval))

    # The tempo modulator at 120 bpm, "1/4", Period 1, from the algorithm text (so that the loader's
    # first refresh already sees them): a 5512-entry saw, one entry per sample.
    params = param_elements([(0.0, 0.0, 1e6), (1.0, 0.0, 1e6), (1.0, 0.0, 1.0), (120.0, 30.0, 250.0),
                             (choice(3, 6), 0.0, 1.0), (1.0, 1.0, 32.0), (choice(3, 6), 0.0, 1.0)])
    out = runner.run([(10003, "M", params)], [to_out(2)], length=count)
    expected = stepped(lfo_table(5512, "saw up"), 1.0, count, lead=1)
    check(np.allclose(out, expected, atol=2e-6), "TempoModulator 120 bpm 1/4: 5512-entry saw")

    # Set after the load's refresh with the default "1/16" (1378.125 samples), the table stays at 1378
    # entries and the longer cycle stretches it: 5512.5 / 1378 samples per entry.
    out = runner.run([(10003, "M", "")], [to_out(2)], sets=[("M/Unit", "1/4"), ("M/Type", "Saw Up"), ("M/Width", 1)],
                     length=count)
    expected = stepped(lfo_table(1378, "saw up"), float(F32(5512.5) / F32(1378)), count, lead=1)
    check(np.allclose(out, expected, atol=2e-6), "TempoModulator: a table shrunk once is stretched, not regrown")

    # The wavetable oscillator, 100 ms: 10 Hz, an increment of 8000 x 10 / 44100 per sample.
    out = runner.run([(10007, "M", "")], [to_out(2)], sets=[("M/Period", 100), ("M/Min", -1), ("M/Max", 1)],
                     length=count)
    table = lfo_table(8000, "sine").astype(np.float32)
    # The frequency as the module computes it in single precision: rate / (period x rate x 0.001).
    frequency = F32(RATE) / (F32(100) * F32(RATE) * F32(0.001))
    increment = F32(F32(8000) / F32(RATE) * frequency)
    position = F32(0)
    expected = np.empty(count, dtype=np.float32)
    for k in range(count):
        p = math.fmod(float(F32(position + increment)), 8000.0)
        position = F32(p)
        expected[k] = F32(-1) + F32(2) * table[int(position)]
    check(np.allclose(out, expected, atol=1e-5), "DspModulator2 100 ms against its phase")


def check_noise_and_hold(runner):
    count = 4096
    out = runner.run([(10008, "M", "")], [to_out(2)], length=count)
    seed = 2222
    expected = np.empty(count + 1, dtype=np.float32)
    for k in range(count + 1):
        seed = (seed * 196314165 + 907633515) & 0xFFFFFFFF
        expected[k] = F32(-0.5) + F32(1.0) * (F32(seed) * F32(2.3283064e-10))
    # Lead 1: the loader's probe draws the first sample (see check_oscillators).
    check(np.array_equal(out, expected[1:]), "noise against its generator seeded with 2222")
    check(abs(float(expected[0]) - 0.2744) < 1e-4 and abs(float(expected[1]) + 0.1271) < 1e-4, "noise first samples")

    length = 8192
    out = runner.run([(65, "M", "")], [from_in(2, "In"), to_out(2)], sets=[("M/Hold Time", 1)],
                     signal="ramp:0:1", length=length)
    x = runner_ramp(0.0, 1.0, length).astype(np.float32)
    expected = np.zeros(length, dtype=np.float32)
    held = F32(0)
    for n in range(length):
        if n % 44 == 43:  # the clock grid of a 44-sample hold
            held = x[n - SLICE] if n >= SLICE else F32(0)
        expected[n] = held
    check(np.array_equal(out, expected), "sample-and-hold 1 ms: one hold every 44 samples on the clock grid")


def check_lfo_drives_filter(runner):
    length = 4 * RATE
    modules = [(7, "LP", ""), (10007, "LFO", "")]
    links = [from_in(2, "In"), to_out(2), (3, "Out", 2, "Freq")]
    sets = [("LFO/Period", 500), ("LFO/Min", 200), ("LFO/Max", 8000), ("LFO/Width", 1)]
    modulated = runner.run(modules, links, sets=sets, signal="noise:0.5", length=length)
    still = runner.run(modules, links[:2], sets=[("LP/Freq", 2000)], signal="noise:0.5", length=length)

    def swing(samples):
        # High-band energy (above 3 kHz) in 20 ms frames, and how much of its variation is at 2 Hz.
        frame = 882
        frames = samples[RATE // 2:].reshape(-1, frame)[:, :frame].astype(np.float64)
        spectra = np.abs(np.fft.rfft(frames * np.hanning(frame), axis=1)) ** 2
        freqs = np.fft.rfftfreq(frame, 1.0 / RATE)
        energy = spectra[:, freqs > 3000].sum(axis=1)
        energy = energy - energy.mean()
        env = np.abs(np.fft.rfft(energy)) ** 2
        env_freqs = np.fft.rfftfreq(len(energy), frame / RATE)
        near = env[(env_freqs > 1.5) & (env_freqs < 2.5)].sum()
        return near / max(env[1:].sum(), 1e-30)

    moving, steady = swing(modulated), swing(still)
    check(moving > 0.4, "an LFO on the filter's frequency swings the high band at 2 Hz (share %.3f)" % moving)
    check(steady < 0.15, "without the LFO the high band does not swing (share %.3f)" % steady)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        runner = Runner(args.runner, folder)
        for step in (check_all_load, check_user_controls, check_tempo_note_controls, check_math, check_oscillators,
                     check_noise_and_hold, check_lfo_drives_filter):
            step(runner)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all modulation checks passed (%d runs)" % runner.count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
