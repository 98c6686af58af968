#!/usr/bin/python3
"""Checks the FFT routines, the FFT module and the pitch detector against independent numpy and scipy
computations.

Run with Debian's own interpreter and its python3-numpy and python3-scipy:

    /usr/bin/python3 tests/modules/analysis/analysis_reference.py \
        --runner build/tools/engine-runner/engine-runner --probe build/tests/modules/analysis/fft-probe

- the routines (through fft-probe): the forward transform against numpy.fft.fft (unscaled), the inverse
  against numpy.fft.ifft (imaginary parts negated), magnitudes and the strongest power, the window
  against scipy.signal.windows.hann(n, sym=True);
- the mono FFT module (through fft-probe): its spectrum of the last complete block against numpy's
  magnitudes of the block weighted by the inner points of an (N + 2)-point Hann window;
- through the engine runner: the FFT module's and pitch detector's ids load and run, the FFT module
  passes audio through unchanged, and the pitch detector reads sines from 55 Hz to 4 kHz (every semitone at
  44.1 and 48 kHz) and sawtooths at 110 and 220 Hz within 2 cents and uniform noise at +-0.5 as no pitch.
"""

import argparse
import csv
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile
from scipy.signal import windows

MONO = (25, 26, "Mono In", "Mono Out", "MONOX")
STEREO = (0, 1, "St In", "St Out", "STEREOX")
# The oscilloscope (160) and the FFT collector (161) are made by the factory only: an algorithm text that
# lists them loads without them, so their checks are in lumora_analysis_tests.
ALL_IDS = [158, 159, 189]


def line(label, detail, good):
    print("%-64s %s  %s" % (label, detail, "ok" if good else "FAIL"))
    return good


def algorithm(modules, links, stereo=False):
    in_id, out_id, _, _, tag = STEREO if stereo else MONO
    text = ['V|13', '<ZARN4><ALGO name="Run">',
            '<MODULE id="%d" name="In"><PARAM name="IsInput" val="1" min="0" max="1"/></MODULE>' % in_id,
            '<MODULE id="%d" name="Out"><PARAM name="IsInput" val="0" min="0" max="1"/></MODULE>' % out_id]
    for type_id, name in modules:
        text.append('<MODULE id="%d" name="%s"></MODULE>' % (type_id, name))
    for src, srcname, dest, destname in links:
        text.append('<%s src="%d" srcname="%s" dest="%d" destname="%s"/>' % (tag, src, srcname, dest, destname))
    text.append("</ALGO></ZARN4>")
    return "\n".join(text) + "\n"


class Tools:
    def __init__(self, runner, probe, folder):
        self.runner, self.probe, self.folder, self.count = runner, probe, folder, 0

    def path(self, stem):
        self.count += 1
        return os.path.join(self.folder, "%s%d" % (stem, self.count))

    def call(self, command):
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("%s failed:\n%s" % (" ".join(command), result.stderr))

    def probe_complex(self, op, values):
        src, dst = self.path("in"), self.path("out")
        np.column_stack([values.real, values.imag]).astype(np.float64).tofile(src)
        self.call([self.probe, op, src, dst])
        return dst

    def transform(self, op, values):
        data = np.fromfile(self.probe_complex(op, values), dtype=np.float64)
        return data[0::2] + 1j * data[1::2]

    def magnitude(self, values):
        raw = open(self.probe_complex("magnitude", values), "rb").read()
        n = len(values)
        return np.frombuffer(raw[:4 * n], dtype=np.float32), np.frombuffer(raw[4 * n:], dtype=np.float64)[0]

    def hann(self, n):
        dst = self.path("hann")
        self.call([self.probe, "hann", str(n), dst])
        return np.fromfile(dst, dtype=np.float64)

    def module(self, size, samples):
        src, dst = self.path("samples"), self.path("spectrum")
        np.asarray(samples, dtype=np.float32).tofile(src)
        self.call([self.probe, "module", str(size), src, dst])
        data = np.fromfile(dst, dtype=np.float32)
        return data[:size], int(data[size])

    def run(self, text, args, stereo=False, trace=None):
        algo, out = self.path("algo") + ".txt", self.path("out") + ".wav"
        with open(algo, "w") as f:
            f.write(text)
        command = [self.runner, "--algorithm", algo, "--output", out, "--channels", "2" if stereo else "1"] + args
        rows = None
        if trace:
            trace_file = self.path("trace") + ".csv"
            for item in trace:
                command += ["--trace", item]
            command += ["--trace-out", trace_file]
        self.call(command)
        if trace:
            with open(trace_file) as f:
                rows = list(csv.reader(f))[1:]
        _, data = wavfile.read(out)
        data = np.asarray(data, dtype=np.float64)
        return (data if data.ndim == 2 else data[:, None]), rows

    def wav(self, samples, rate):
        path = self.path("signal") + ".wav"
        wavfile.write(path, rate, np.asarray(samples, dtype=np.float32))
        return path


# ---------------------------------------------------------------------------------------------------
def check_routines(tools):
    ok = True
    rng = np.random.default_rng(20)
    for n in [2, 4, 8, 16, 64, 256, 1024, 2048, 4096, 8192]:
        x = rng.uniform(-1, 1, n) + 1j * rng.uniform(-1, 1, n)
        want = np.fft.fft(x)
        got = tools.transform("forward", x)
        # Exact twiddles up to 1024 points; above, spans turn by 6.2831853 / m (short of 2 pi by 7e-9 / m).
        tolerance = 1e-13 if n <= 1024 else 2e-8
        error = np.max(np.abs(got - want)) / np.max(np.abs(want))
        ok &= line("forward %5d points against numpy.fft.fft" % n, "rel %.1e" % error, error < tolerance)

        back = tools.transform("inverse", want)
        expected = np.fft.ifft(want)
        expected = expected.real - 1j * expected.imag
        error = np.max(np.abs(back - expected))
        ok &= line("inverse %5d points against numpy.fft.ifft, imaginary negated" % n, "abs %.1e" % error,
                   error < (1e-14 if n <= 1024 else 5e-8))

    for n in [1, 7, 64]:
        x = rng.normal(size=n) + 1j * rng.normal(size=n)
        magnitudes, power = tools.magnitude(x)
        good = np.allclose(magnitudes, np.abs(x).astype(np.float32), rtol=1e-7, atol=0) and \
            abs(power - np.max(np.abs(x) ** 2)) <= 1e-12 * power
        ok &= line("magnitudes and strongest power of %d bins" % n, "", good)

    for n in [2, 3, 10, 34, 1025, 8194]:
        error = np.max(np.abs(tools.hann(n) - windows.hann(n, sym=True)))
        ok &= line("hann %4d points against scipy.signal.windows.hann(sym=True)" % n, "abs %.1e" % error,
                   error < 1e-8)
    return ok


def check_module(tools):
    ok = True
    rng = np.random.default_rng(21)
    for size in [32, 64, 128, 256, 512, 1024, 2048, 4096, 8192]:
        length = 3 * max(size, 64) + 64 * 5
        samples = rng.uniform(-1, 1, length).astype(np.float32)
        spectrum, blocks = tools.module(size, samples)
        last = (length // size) * size
        block = samples[last - size:last].astype(np.float64)
        want = np.abs(np.fft.fft(block * windows.hann(size + 2, sym=True)[1:-1]))
        error = np.max(np.abs(spectrum - want)) / np.max(want)
        ok &= line("FFT module %4d: spectrum of its last block against numpy" % size,
                   "%d blocks, rel %.1e" % (blocks, error), error < 1e-6 and blocks == length // size)

    spectrum, _ = tools.module(256, np.ones(256, dtype=np.float32))
    ok &= line("FFT module: constant 1 gives bin 0 (N + 1) / 2", "%.6f" % spectrum[0],
               spectrum[0] == np.float32(257 / 2))
    return ok


def check_through_engine(tools):
    ok = True
    modules = [(type_id, "M%d" % type_id) for type_id in ALL_IDS]
    out, _ = tools.run(algorithm(modules, []), ["--length", "8192", "--signal", "sine:440:0.5"])
    ok &= line("every type id loads and runs (%d modules)" % len(ALL_IDS), "", out.shape[0] == 8192)

    rate = 48000
    x = (0.5 * np.sin(2 * np.pi * 440 * np.arange(8192) / rate)).astype(np.float32)
    signal = tools.wav(x, rate)
    for type_id, stereo in [(158, False), (159, True)]:
        _, _, pin_in, pin_out, _ = STEREO if stereo else MONO
        text = algorithm([(type_id, "M")], [(0, pin_out, 2, "In"), (2, "Out", 1, pin_in)], stereo)
        out, _ = tools.run(text, ["--input", signal], stereo)
        expected = np.concatenate([np.zeros(64, dtype=np.float32), x[:-64]])
        good = all(np.array_equal(out[:, c].astype(np.float32), expected) for c in range(out.shape[1]))
        ok &= line("id %d %s passes audio through unchanged (one slice late)" % (type_id, "stereo" if stereo else
                                                                                 "mono"), "", good)
    return ok


def pitch_run(tools, signal_args, rate, seconds=1.5):
    text = algorithm([(189, "P")], [(0, "Mono Out", 2, "In"), (2, "Freq", 1, "Mono In")])
    length = int(rate * seconds)
    out, rows = tools.run(text, ["--rate", str(rate), "--length", str(length)] + signal_args,
                          trace=["P/Pitch", "P/Note"])
    return out[:, 0], rows


def check_pitch_sweep(tools):
    """Every semitone from 55 Hz to 4 kHz at both rates, one run per rate: each tone follows a silence
    (a miss, so the tuner snaps afresh), starts at its own phase and holds for 26 analyses; the smoothed
    "Freq" over its last 8 analyses, as the tone's phase walks from one analysis to the next, stays
    within 2 cents."""
    ok = True
    block, gap, hold, watched = 2048, 3, 26, 8
    notes = [m for m in range(33, 128) if 440 * 2 ** ((m - 69) / 12) <= 4000]
    for rate in (44100, 48000):
        pieces, ends = [], []
        length = 0
        for m in notes:
            hz = 440 * 2 ** ((m - 69) / 12)
            pieces.append(np.zeros(gap * block))
            phase = 2 * np.pi * ((m * 0.618) % 1.0)
            pieces.append(0.5 * np.sin(2 * np.pi * hz * np.arange(hold * block) / rate + phase))
            length += (gap + hold) * block
            ends.append(length)
        signal = np.concatenate(pieces)
        text = algorithm([(189, "P")], [(0, "Mono Out", 2, "In"), (2, "Freq", 1, "Mono In")])
        out, _ = tools.run(text, ["--rate", str(rate), "--length", str(len(signal)),
                                  "--input", tools.wav(signal, rate)])
        freq = out[:, 0]
        worst, worst_hz = 0.0, 0.0
        for m, end in zip(notes, ends):
            hz = 440 * 2 ** ((m - 69) / 12)
            readings = freq[[end - k * block - 1 for k in range(watched)]]
            error = np.max(np.abs(1200 * np.log2(readings / hz))) if np.all(readings > 0) else float("inf")
            if error >= worst:
                worst, worst_hz = error, hz
        ok &= line("sines on every semitone 55 Hz .. 4 kHz at %d within 2 cents" % rate,
                   "worst %.2f cents at %.2f Hz" % (worst, worst_hz), worst < 2)
    return ok


def check_pitch(tools):
    ok = True
    names = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
    tones = [55.0, 61.74, 82.41, 110.0, 146.83, 220.0, 440.0, 659.26, 1000.0, 1760.0, 2637.02, 4000.0]
    cases = [(f, 44100, "sine") for f in tones] + [(f, 48000, "sine") for f in (55.0, 110.0, 440.0, 4000.0)]
    cases += [(110.0, 44100, "saw"), (220.0, 44100, "saw"), (110.0, 48000, "saw"), (220.0, 48000, "saw")]
    for hz, rate, shape in cases:
        if shape == "sine":
            args = ["--signal", "sine:%r:0.5" % hz]
        else:
            t = np.arange(int(rate * 1.5)) / rate
            args = ["--input", tools.wav(0.5 * (2 * ((hz * t) % 1.0) - 1), rate)]
        freq, rows = pitch_run(tools, args, rate)
        pitch = float(rows[-1][1])
        error = 1200 * np.log2(pitch / hz) if pitch > 0 else float("inf")
        freq_error = 1200 * np.log2(freq[-1] / hz) if freq[-1] > 0 else float("inf")
        midi = int(round(69 + 12 * np.log2(hz / 440)))
        note = names[min(11, int(float(rows[-1][2]) * 12))]
        good = abs(error) < 2 and abs(freq_error) < 2 and note == names[midi % 12]
        ok &= line("%s %7.2f Hz at %d reads within 2 cents as %s" % (shape, hz, rate, names[midi % 12]),
                   "%8.3f Hz (%+.2f cents, Freq %+.2f) %s" % (pitch, error, freq_error, note), good)

    ok &= check_pitch_sweep(tools)

    freq, rows = pitch_run(tools, ["--signal", "noise:0.5"], 44100, seconds=3)
    ok &= line("uniform noise at +-0.5 gives no pitch", "max Freq %g" % np.max(np.abs(freq)),
               np.max(np.abs(freq)) == 0 and all(float(r[1]) == 0 for r in rows))
    return ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    parser.add_argument("--probe", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        tools = Tools(args.runner, args.probe, folder)
        ok = check_routines(tools)
        ok &= check_module(tools)
        ok &= check_through_engine(tools)
        ok &= check_pitch(tools)
    print("all ok" if ok else "FAILURES")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
