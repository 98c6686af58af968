#!/usr/bin/python3
"""Checks the compressor, expander, envelope follower and ADSR modules through the engine runner.

Run with Debian's own interpreter and its python3-scipy:

    /usr/bin/python3 tests/modules/dynamics/dynamics_reference.py --runner build/tools/engine-runner/engine-runner

For each case it builds a one-module algorithm text (audio in, the module, audio out; a side-chain
module takes the same input on "Sidechain"), plays a signal through tools/engine-runner and checks:
- compressors and expanders (mono and stereo, own key and side-chain): every output sample against
  a per-sample model of the gain computer written here from its description (RMS window, 10000-entry
  gain table built in double and stored in single precision, attack, release, hold, floor, makeup),
  within 1e-6 relative;
- the envelope follower: with equal attack and release against scipy.signal.lfilter of the
  rectified input, and with different times against its two-coefficient recurrence;
- the ADSR: a steady gate reaches 0.99 of its level at the sample its attack time gives, then
  settles at the sustain level.
The engine's output lags its input by one 64-sample slice (a slice of silence goes through the modules
first); the comparison drops that lag, and the models take in the silent slice too.
"""

import argparse
import ctypes
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import signal
from scipy.io import wavfile

SLICE = 64
F = np.float32
LIBM = ctypes.CDLL("libm.so.6")
LIBM.powf.restype = ctypes.c_float
LIBM.powf.argtypes = (ctypes.c_float, ctypes.c_float)
TOLERANCE = 1e-6


def algorithm_text(type_id, stereo, sidechain):
    if stereo:
        pair, in_pin, out_pin, link = (0, 1), "St In", "St Out", "STEREOX"
    else:
        pair, in_pin, out_pin, link = (25, 26), "Mono In", "Mono Out", "MONOX"
    text = ['V|13', '<ZARN4><ALGO name="Run">',
            '<MODULE id="%d" name="In"><PARAM name="IsInput" val="1" min="0" max="1"/></MODULE>' % pair[0],
            '<MODULE id="%d" name="Out"><PARAM name="IsInput" val="0" min="0" max="1"/></MODULE>' % pair[1],
            '<MODULE id="%d" name="M"></MODULE>' % type_id]
    # The input terminator's pin is its "Out" side, the output terminator's its "In" side. The key
    # is connected first, so that each slice's key arrives before the slice it keys.
    if sidechain:
        text.append('<%s src="0" srcname="%s" dest="2" destname="Sidechain"/>' % (link, out_pin))
    text.append('<%s src="0" srcname="%s" dest="2" destname="In"/>' % (link, out_pin))
    text.append('<%s src="2" srcname="Out" dest="1" destname="%s"/>' % (link, in_pin))
    text.append("</ALGO></ZARN4>")
    return "\n".join(text) + "\n"


class Runner:
    def __init__(self, path, folder):
        self.path, self.folder, self.count = path, folder, 0

    def run(self, type_id, data, rate, params=(), sidechain=False):
        """Plays data (samples x channels, float32) through the module; returns the output without the lag."""
        self.count += 1
        stereo = data.shape[1] == 2
        algo = os.path.join(self.folder, "algo%d.txt" % self.count)
        src = os.path.join(self.folder, "in%d.wav" % self.count)
        out = os.path.join(self.folder, "out%d.wav" % self.count)
        with open(algo, "w") as f:
            f.write(algorithm_text(type_id, stereo, sidechain))
        padded = np.vstack([data, np.zeros((SLICE, data.shape[1]), np.float32)])
        wavfile.write(src, rate, padded)
        args = [self.path, "--algorithm", algo, "--output", out, "--input", src, "--rate", str(rate),
                "--block", "256", "--channels", "2" if stereo else "1"]
        for name, value in params:
            args += ["--set", "M/%s=%s" % (name, value)]
        result = subprocess.run(args, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("engine-runner failed: %s\n%s" % (" ".join(args), result.stderr))
        _, output = wavfile.read(out)
        output = np.asarray(output, dtype=np.float32)
        if output.ndim == 1:
            output = output[:, None]
        return output[SLICE:SLICE + len(data), :]


# ---------------------------------------------------------------------------------------------------
# The gain computer, sample by sample, in the precisions its description gives.

def samples_for(ms, rate):
    n = F(F(F(ms) * F(rate)) * F(0.001))
    return int(n) if n > 0 else 0


def gain_table(threshold_db, slope, knee, expander):
    t, s = F(threshold_db), F(slope)
    table = np.empty(10000, np.float32)
    step = F(1.0) / F(5000.0)
    if expander:
        lin = F(LIBM.powf(10.0, float(F(t * F(0.05)))))
        f = 1.0 / (float(s) + 1e-24)
        x = F(1e-20)
        for i in range(10000):
            if x >= lin:
                table[i] = 1.0
            else:
                o = 20.0 * math.log10(max(float(x), 1e-24))
                r = (o - float(t)) * f + float(t)
                table[i] = F(10.0 ** (r * 0.05) / float(x))
            x = F(x + step)
        return table
    k = float(F(0.1) if F(knee) == 0 else F(knee))
    c = k / 2.0
    lower = float(t) - c
    knee_start = F(10.0 ** (lower / 20.0))
    knee_end = F(10.0 ** ((float(t) + c) / 20.0))
    rise = (float(t) + c * float(s)) - lower
    x = F(0.0)
    for i in range(10000):
        if x <= knee_start:
            table[i] = 1.0
        else:
            o = 20.0 * math.log10(max(float(x), 1e-24))
            if x > knee_end:
                r = (o - float(t)) * float(s) + float(t)
            else:
                u0 = (o - lower) / k
                u = lower + u0 * rise
                r = u + (1.0 - u0) * (o - u)
            table[i] = F(10.0 ** (r * 0.05) / float(x))
        x = F(x + step)
    return table


class Model:
    def __init__(self, rate, threshold_db, slope, attack, release, knee=0.0, auto_gain=False, expander=False,
                 hold=0.0, rms=1.0, floor=0.0):
        self.expander = expander
        self.table = gain_table(threshold_db, slope, knee, expander)
        self.length = min(max(samples_for(rms, rate), 1), 44100)
        self.inv_length = F(1.0) / F(self.length)
        self.window = np.zeros(self.length, np.float32)
        self.index, self.sum, self.pass_sum = 0, 0.0, 0.0
        h = samples_for(hold, rate)
        self.hold_after_rise, self.hold_after_fall = (h, 0) if expander else (0, h)
        self.rise_left = self.fall_left = 0
        t, s = F(threshold_db), F(slope)
        self.makeup = F(10.0 ** float(F(F(F(t * s) - t) * F(0.05)))) if auto_gain else F(1.0)

        def step(ms):
            n = max(1, samples_for(ms, rate))
            return F(1.0 / n)

        if expander:
            self.rise_coef, self.fall_coef = step(attack), step(release)
        else:
            self.fall_coef = F(1.0) if attack == 0 else step(attack)
            self.rise_coef = step(release)
        self.gain = F(1.0)
        self.floor = F(floor)

    def sense(self, x):
        e = F(x + F(1e-20))
        square = F(e * e)
        self.sum = (float(square) + self.sum) - float(self.window[self.index])
        self.window[self.index] = square
        self.pass_sum += float(square)
        if not self.sum >= 0.0:
            self.sum = 0.0
        self.index += 1
        if self.index >= self.length:
            self.index = 0
            self.sum = self.pass_sum if self.pass_sum >= 0.0 else 0.0
            self.pass_sum = 0.0
        return F(math.sqrt(self.sum * float(self.inv_length) + 1e-20))

    def step(self, level):
        if not level > 0:
            index = 0
        elif level >= F(2.0):
            index = 9999
        else:
            index = min(int(F(level * F(5000.0))), 9999)
        target = self.table[index]
        if self.rise_left > 0:
            self.rise_left -= 1
        if self.fall_left > 0:
            self.fall_left -= 1
        if target < self.gain and self.rise_left <= 0:
            self.fall_left = self.hold_after_fall
            self.gain = F(self.gain + F(F(target - self.gain) * self.fall_coef))
        elif target >= self.gain and self.fall_left <= 0:
            self.rise_left = self.hold_after_rise
            self.gain = F(self.gain + F(F(target - self.gain) * self.rise_coef))
        if self.gain < self.floor:
            self.gain = self.floor
        self.gain = F(self.gain + F(1e-20))
        return self.gain

    def run(self, data, sidechain):
        out = np.empty_like(data)
        stereo = data.shape[1] == 2
        for i in range(len(data)):
            if stereo:
                left, right = data[i, 0], data[i, 1]
                if sidechain:
                    level = self.sense(max(abs(F(left + F(2e-20))), abs(right)))
                else:
                    left = F(left + F(2e-20))
                    level = self.sense(max(abs(left), abs(right)))
                g = self.step(level)
                out[i, 0] = F(F(self.makeup * left) * g)
                out[i, 1] = F(F(self.makeup * right) * g)
            else:
                x = data[i, 0]
                if sidechain:
                    level = self.sense(abs(F(x + F(1e-20))))
                else:
                    x = F(x + F(1e-20))
                    level = self.sense(abs(x))
                g = self.step(level)
                out[i, 0] = F(F(self.makeup * x) * g)
        return out


# ---------------------------------------------------------------------------------------------------
def test_signal(rate, channels, seed):
    """Noise bursts at levels below, around and far above a threshold (beyond the table's top), and silences."""
    rng = np.random.default_rng(seed)
    levels = [0.02, 0.0, 0.9, 0.25, 3.0, 0.0, 0.6, 0.05, 1.2, 0.0]
    seg = rate // 40
    parts = []
    for level in levels:
        parts.append(rng.uniform(-1.0, 1.0, (seg, channels)) * level)
    data = np.vstack(parts).astype(np.float32)
    if channels == 2:
        data[:, 1] *= 0.5  # the left channel is the louder
        data[len(data) // 2:, 0] *= 0.25  # then the right
    return data


# name, mono id, stereo id, side-chain, module parameters, model arguments
def compressor_cases():
    return [
        ("Compressor 4:1 knee 0", 27, 37, False,
         [("Thresh", -20), ("Ratio", 0.25), ("Attack", 2), ("Release", 30), ("RMS Time", 1)],
         dict(threshold_db=-20, slope=0.25, attack=2, release=30, rms=1)),
        ("Compressor 8:1 knee 12 auto gain", 27, 37, False,
         [("Thresh", -30), ("Ratio", 0.125), ("Attack", 0.1), ("Release", 5), ("Knee", 12), ("AutoGain", "ON"),
          ("RMS Time", 3)],
         dict(threshold_db=-30, slope=0.125, attack=0.1, release=5, knee=12, auto_gain=True, rms=3)),
        ("S/C Compressor attack 5 release 100", 92, 93, True,
         [("Thresh", -24), ("Ratio", 0.3333), ("Attack", 5), ("Release", 100)],
         dict(threshold_db=-24, slope=1 / 3, attack=5, release=100, hold=20, rms=5)),
        ("S/C Compressor attack 0", 92, 93, True,
         [("Thresh", -12), ("Ratio", 0.5), ("Attack", 0), ("Release", 10)],
         dict(threshold_db=-12, slope=0.5, attack=0, release=10, hold=10, rms=0)),
        ("Expander 1:2 hold 10", 51, 52, False,
         [("Thresh", -20), ("Ratio", 0.5), ("Attack", 1), ("Release", 20), ("Hold", 10)],
         dict(threshold_db=-20, slope=0.5, attack=1, release=20, hold=10, expander=True)),
        ("S/C Expander floor -20", 156, 157, True,
         [("Thresh", -30), ("Ratio", 0.1), ("Attack", 0.5), ("Release", 3), ("Hold", 2), ("Floor", -20)],
         dict(threshold_db=-30, slope=0.1, attack=0.5, release=3, hold=2, expander=True, floor=10 ** (-1.0))),
    ]


def ratio_value(value):
    return float(F(value))


def check_compressors(runner, failures):
    rate = 48000
    for name, mono_id, stereo_id, sidechain, params, model_args in compressor_cases():
        for type_id, channels in ((mono_id, 1), (stereo_id, 2)):
            label = "%s (id %d)" % (name, type_id)
            data = test_signal(rate, channels, type_id)
            got = runner.run(type_id, data, rate, params, sidechain)
            args = dict(model_args)
            args["slope"] = ratio_value(dict(params)["Ratio"])
            if "floor" in args:
                args["floor"] = LIBM.powf(10.0, float(F(F(-20.0) * F(0.05))))
            # The engine runs one slice of silence through its modules before the first input slice.
            primed = np.vstack([np.zeros((SLICE, channels), np.float32), data])
            expected = Model(rate, **args).run(primed, sidechain)[SLICE:]
            error = np.abs(got.astype(np.float64) - expected) - TOLERANCE * np.abs(expected) - 1e-30
            worst = int(np.argmax(error))
            if error.max() > 0:
                i, c = np.unravel_index(worst, error.shape)
                failures.append("%s: sample %d channel %d is %.9g, the model gives %.9g"
                                % (label, i, c, got[i, c], expected[i, c]))
            print("%-45s %6d samples, worst relative error %.2e" % (label, len(data), float(
                np.max(np.abs(got - expected) / np.maximum(np.abs(expected), 1e-30)))))
            # The checks mean something only if the gain moved.
            if not np.any(np.abs(got - data) > 1e-3 * np.abs(data) + 1e-6):
                failures.append("%s: the output equals the input; the gain never moved" % label)


# ---------------------------------------------------------------------------------------------------
def check_follower(runner, failures):
    rate = 44100
    rng = np.random.default_rng(7)
    data = (rng.uniform(-1, 1, 8000) * np.repeat([0.1, 0.9, 0.0, 0.5], 2000)).astype(np.float32)[:, None]
    rect = np.abs(data[:, 0]).astype(np.float64)

    # Equal times: a linear one-pole on the rectified input.
    for ms in (1.0, 10.0):
        c = float(F(math.exp(-1000.0 / (ms * rate))))
        got = runner.run(10001, data, rate, [("Attack", ms), ("Release", ms), ("Gain", 2)])[:, 0]
        expected = 2.0 * signal.lfilter([1.0 - c], [1.0, -c], rect)
        worst = np.max(np.abs(got - expected) / np.maximum(expected, 1e-3))
        print("%-45s worst relative error %.2e" % ("Envelope follower %g ms vs lfilter" % ms, worst))
        if worst > 1e-4:
            failures.append("envelope follower %g ms: off scipy.signal.lfilter by %.3g relative" % (ms, worst))

    # Different times: the recurrence in single precision.
    attack, release = F(math.exp(-1000.0 / (0.5 * rate))), F(math.exp(-1000.0 / (50.0 * rate)))
    got = runner.run(10001, data, rate, [("Attack", 0.5), ("Release", 50)])[:, 0]
    env, expected = F(0.0), np.empty(len(data), np.float32)
    for i, x in enumerate(data[:, 0]):
        a = abs(x)
        c = release if env >= a else attack
        env = F(F(F(F(1.0) - c) * a) + F(c * env)) + F(1e-20)
        env = F(env)
        expected[i] = env
    worst = np.max(np.abs(got - expected) / np.maximum(expected, 1e-6))
    print("%-45s worst relative error %.2e" % ("Envelope follower 0.5/50 ms", worst))
    if worst > TOLERANCE:
        failures.append("envelope follower 0.5/50 ms: off its recurrence by %.3g relative" % worst)


def check_adsr(runner, failures):
    rate = 44100
    gate = np.ones(6400, np.float32)[:, None]
    got = runner.run(10009, gate, rate, [("Attack", 10), ("Decay", 10), ("Sustain", 0.5), ("Release", 100)])[:, 0]
    first = int(np.argmax(got >= 0.99))
    print("%-45s reaches 0.99 at sample %d of the gate" % ("ADSR attack 10 ms at 44100", first + 1))
    if first + 1 != 2031:
        failures.append("ADSR: 0.99 reached at sample %d of the gate, not 2031" % (first + 1))
    if abs(got[-1] - 0.5) > 1e-4:
        failures.append("ADSR: settles at %.6f, not at the sustain level 0.5" % got[-1])


def check_loads(runner, failures):
    """The meter and panel ids load into an algorithm beside a straight path, which they leave alone."""
    rate = 48000
    data = (np.random.default_rng(3).uniform(-0.5, 0.5, (1024, 1))).astype(np.float32)
    for type_id in (97, 9100, 9000, 9001):
        runner.count += 1
        algo = os.path.join(runner.folder, "algo%d.txt" % runner.count)
        src = os.path.join(runner.folder, "in%d.wav" % runner.count)
        out = os.path.join(runner.folder, "out%d.wav" % runner.count)
        with open(algo, "w") as f:
            f.write("\n".join([
                'V|13', '<ZARN4><ALGO name="Run">',
                '<MODULE id="25" name="In"><PARAM name="IsInput" val="1" min="0" max="1"/></MODULE>',
                '<MODULE id="26" name="Out"><PARAM name="IsInput" val="0" min="0" max="1"/></MODULE>',
                '<MODULE id="%d" name="M"></MODULE>' % type_id,
                '<MONOX src="0" srcname="Mono Out" dest="1" destname="Mono In"/>',
                "</ALGO></ZARN4>"]) + "\n")
        wavfile.write(src, rate, np.vstack([data, np.zeros((SLICE, 1), np.float32)]))
        result = subprocess.run([runner.path, "--algorithm", algo, "--output", out, "--input", src, "--rate",
                                 str(rate), "--channels", "1"], capture_output=True, text=True)
        if result.returncode != 0:
            failures.append("id %d: the algorithm did not run: %s" % (type_id, result.stderr.strip()))
            continue
        _, output = wavfile.read(out)
        if not np.array_equal(np.asarray(output, np.float32)[SLICE:SLICE + len(data)], data[:, 0]):
            failures.append("id %d: the straight path beside it changed" % type_id)
        print("%-45s loads and runs" % ("id %d" % type_id))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    options = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        runner = Runner(options.runner, folder)
        check_compressors(runner, failures)
        check_follower(runner, failures)
        check_adsr(runner, failures)
        check_loads(runner, failures)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
