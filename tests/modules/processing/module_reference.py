#!/usr/bin/python3
"""Checks the filter, ladder, EQ, saturation, all-pass and comb modules through the engine runner.

Run with Debian's own interpreter and its python3-scipy:

    /usr/bin/python3 tests/modules/processing/module_reference.py --runner build/tools/engine-runner/engine-runner

For every type id of these modules (mono and stereo) it builds a one-module algorithm text (audio in,
the module, audio out), plays it through tools/engine-runner and checks:
- linear modules: the response to an impulse against SciPy's (scipy.signal designs, lfilter, freqz)
  within 0.05 dB wherever SciPy's magnitude is above -60 dB, and against SciPy's impulse response;
- the ladder low-pass: against an independent float32 recurrence, and finite and bounded at the
  settings where the unclamped ladder runs away;
- saturation: the curves at their closed-form values, and less aliasing with oversampling on;
- the latency the engine reports: the module's own share as its table gives it.
The engine's output lags its input by one 64-sample slice; the comparison drops that lag.
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import signal
from scipy.io import wavfile

RATE = 48000
SLICE = 64
LENGTH = 16384
DB_TOLERANCE = 0.05
FLOOR_DB = -60.0
NUM_POINTS = 256

POLES = ("1-pole", "2-pole")
FILTERS = ("LP", "HP", "BP", "BS")

MONO_PAIR = (25, 26, "Mono In", "Mono Out", "MONOX")
STEREO_PAIR = (0, 1, "St In", "St Out", "STEREOX")


def algorithm_text(type_id, stereo, params_xml=""):
    if type_id is None:
        body_modules, links = "", [(0, 1)]
    else:
        body_modules, links = '<MODULE id="%d" name="M">%s</MODULE>' % (type_id, params_xml), [(0, 2), (2, 1)]
    in_id, out_id, in_pin, out_pin, link = STEREO_PAIR if stereo else MONO_PAIR
    text = ['V|13', '<ZARN4><ALGO name="Run">',
            '<MODULE id="%d" name="In"><PARAM name="IsInput" val="1" min="0" max="1"/></MODULE>' % in_id,
            '<MODULE id="%d" name="Out"><PARAM name="IsInput" val="0" min="0" max="1"/></MODULE>' % out_id,
            body_modules]
    for src, dest in links:
        src_name = out_pin if src == 0 else "Out"
        dest_name = in_pin if dest == 1 else "In"
        text.append('<%s src="%d" srcname="%s" dest="%d" destname="%s"/>' % (link, src, src_name, dest, dest_name))
    text.append("</ALGO></ZARN4>")
    return "\n".join(text) + "\n"


class Runner:
    def __init__(self, path, folder):
        self.path, self.folder, self.count = path, folder, 0

    def run(self, type_id, stereo, params=(), signal_kind="impulse", length=LENGTH, rate=RATE):
        self.count += 1
        algo = os.path.join(self.folder, "algo%d.txt" % self.count)
        out = os.path.join(self.folder, "out%d.wav" % self.count)
        with open(algo, "w") as f:
            f.write(algorithm_text(type_id, stereo))
        args = [self.path, "--algorithm", algo, "--output", out, "--signal", signal_kind, "--length", str(length),
                "--rate", str(rate), "--block", "256", "--channels", "2" if stereo else "1"]
        for name, value in params:
            args += ["--set", "M/%s=%s" % (name, value)]
        result = subprocess.run(args, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("engine-runner failed: %s\n%s" % (" ".join(args), result.stderr))
        info = dict(line.split() for line in result.stdout.split("\n") if line.strip())
        _, data = wavfile.read(out)
        data = np.asarray(data, dtype=np.float64)
        if data.ndim == 1:
            data = data[:, None]
        # The engine's one-slice lag.
        return data[SLICE:, :], int(info["latency"])


# ---------------------------------------------------------------------------------------------------
def rbj_allpass(freq, q, rate):
    w0 = 2 * math.pi * freq / rate
    alpha = math.sin(w0) / (2 * q)
    cs = math.cos(w0)
    return [1 - alpha, -2 * cs, 1 + alpha], [1 + alpha, -2 * cs, 1 - alpha]


def rbj_eq(band, freq, gain_db, q, rate):
    freq = min(freq, 0.49 * rate)
    a = 10 ** (gain_db / 40)
    w0 = 2 * math.pi * freq / rate
    sn, cs = math.sin(w0), math.cos(w0)
    if band == "peak":
        alpha = sn / (2 * q)
        return [1 + alpha * a, -2 * cs, 1 - alpha * a], [1 + alpha / a, -2 * cs, 1 - alpha / a]
    beta = sn * math.sqrt(2 * a)
    if band == "low":
        b = [a * ((a + 1) - (a - 1) * cs + beta), 2 * a * ((a - 1) - (a + 1) * cs), a * ((a + 1) - (a - 1) * cs - beta)]
        den = [(a + 1) + (a - 1) * cs + beta, -2 * ((a - 1) + (a + 1) * cs), (a + 1) + (a - 1) * cs - beta]
    else:
        b = [a * ((a + 1) + (a - 1) * cs + beta), -2 * a * ((a - 1) + (a + 1) * cs), a * ((a + 1) + (a - 1) * cs - beta)]
        den = [(a + 1) - (a - 1) * cs + beta, 2 * ((a - 1) - (a + 1) * cs), (a + 1) - (a - 1) * cs - beta]
    return b, den


def cheby(order, ripple, edges, btype, gain_db=0.0):
    b, a = signal.cheby1(order, ripple, edges, btype, fs=RATE)
    return b * 10 ** (gain_db / 20), a


def allpass_delay(n, g):
    b = np.zeros(n + 1)
    a = np.zeros(n + 1)
    b[0], b[n] = -1.0, 1.0 + g
    a[0], a[n] = 1.0, -g
    return b, a


def comb(n, fb, damp):
    # y = z^-N (1 - d z^-1) / (1 - d z^-1 - fb (1 - d) z^-N) x
    b = np.zeros(n + 2)
    a = np.zeros(n + 1)
    b[n], b[n + 1] = 1.0, -damp
    a[0], a[1], a[n] = 1.0, -damp, -fb * (1 - damp)
    if n == 1:
        a[1] = -damp - fb * (1 - damp)
    return b, a


def series(*filters):
    b, a = np.array([1.0]), np.array([1.0])
    for fb, fa in filters:
        b, a = np.convolve(b, fb), np.convolve(a, fa)
    return b, a


def allpass_length(length, scale=1.0, rate=RATE):
    return max(1, int(length * scale * rate / 44100.0))


# Each linear case: name, (mono id, stereo id), parameter settings, reference (b, a), latency the module adds.
def linear_cases():
    cases = []
    for ids, kind in (((7, 33), "lowpass"), ((8, 34), "highpass")):
        for freq, q, pole in ((1000.0, 0.5, 1), (3000.0, 1.0, 0), (250.0, 3.0, 1)):
            order = pole + 1
            ref = cheby(order, q, freq, kind, q if pole else 0.0)
            added = 2 if kind == "lowpass" or pole else 1
            cases.append(("%s F%g Q%g %d-pole" % (kind, freq, q, order), ids,
                          [("Freq", freq), ("Q", q), ("Type", POLES[pole])], ref, added))
    for freq, width, q, pole in ((1000.0, 200.0, 0.5, 1), (2000.0, 1000.0, 1.0, 0)):
        order = pole + 1
        cases.append(("bandpass F%g W%g %d-pole" % (freq, width, order), (23, 35),
                      [("Freq", freq), ("Width", width), ("Q", q), ("Type", POLES[pole])],
                      cheby(order, q, [freq - width / 2, freq + width], "bandpass", q if pole else 0.0),
                      4 if pole else 2))
        cases.append(("bandstop F%g W%g %d-pole" % (freq, width, order), (24, 36),
                      [("Freq", freq), ("Width", width), ("Q", q), ("Type", POLES[pole])],
                      cheby(order, q, [freq, freq + width], "bandstop", q if pole else 0.0), 4 if pole else 2))
    cases.append(("allpass RBJ F1500", (186, 187), [("Freq", 1500.0), ("Q", 3.0), ("Type", "1-pole")],
                  rbj_allpass(1500.0, 0.5, RATE), 4))
    for filt, pole, freq, width, q in ((0, 1, 1000.0, 400.0, 0.5), (1, 0, 800.0, 200.0, 1.0),
                                       (2, 1, 1000.0, 300.0, 0.5), (3, 0, 1500.0, 500.0, 1.0)):
        order = pole + 1
        btype = ("lowpass", "highpass", "bandpass", "bandstop")[filt]
        edges = freq + width / 2 if filt < 2 else [freq, freq + width]
        added = (2 if filt >= 2 else 1) * (2 if pole else 1)
        cases.append(("multimode %s %d-pole" % (btype, order), (118, 119),
                      [("Filter", FILTERS[filt]), ("Freq", freq), ("Width", width), ("Q", q), ("Type", POLES[pole])],
                      cheby(order, q, edges, btype), added))
    cases.append(("DC filter", (100, 101), [], cheby(2, 0.01, 20.0, "highpass"), 2))
    for ids, band, extra in (((59, 60), "low", []), ((57, 58), "high", []), ((61, 62), "peak", [("Q", 2.0)])):
        for freq, gain in ((300.0, 6.0), (5000.0, -9.0)):
            q = 2.0 if band == "peak" else 1.0
            cases.append(("EQ %s shelf F%g G%g" % (band, freq, gain) if band != "peak" else "EQ peak F%g G%g" % (freq, gain),
                          ids, [("Freq", freq), ("Gain", gain)] + extra, rbj_eq(band, freq, gain, q, RATE), 0))
    # Beyond 0.49 x the rate the band is tuned to 0.49 x the rate (a run at 32 kHz).
    cases.append(("EQ peak F20000 at 32 kHz", (61, 62), [("Freq", 20000.0), ("Gain", 6.0), ("Q", 1.0)],
                  ("rate", 32000, rbj_eq("peak", 20000.0, 6.0, 1.0, 32000)), 0))
    n = allpass_length(100)
    cases.append(("Allpass L100 g0.5", (18, 116), [("Length", 100), ("Feedback", 0.5)], allpass_delay(n, 0.5), 0))
    lengths = (100, 150, 210, 333)
    stages = [allpass_delay(allpass_length(l, 0.8), 0.6) for l in lengths]
    cases.append(("Allpass Bank scale 0.8", (140, 141),
                  [("Length%d" % i, l) for i, l in enumerate(lengths)] + [("Feedback", 0.6), ("Scale", 0.8)],
                  series(*stages), 0))
    cases.append(("Comb L120 fb0.5 damp0.3", (19, 117), [("Length", 120), ("Feedback", 0.5), ("Damp", 0.3)],
                  comb(120, 0.5, 0.3), 0))
    bank = [comb(l, 0.7, 0.2) for l in lengths]
    cases.append(("Comb Bank fb0.7 damp0.2", (142, 143),
                  [("Length%d" % i, l) for i, l in enumerate(lengths)] + [("Feedback", 0.7), ("Damp", 0.2)],
                  ("sum", bank), 0))
    return cases


def reference_impulse(ref, length):
    unit = np.zeros(length)
    unit[0] = 1.0
    if isinstance(ref, tuple) and len(ref) == 2 and isinstance(ref[0], str):
        return sum(signal.lfilter(b, a, unit) for b, a in ref[1])
    b, a = ref
    return signal.lfilter(b, a, unit)


def compare_response(measured, expected, rate):
    """Magnitudes of both (truncated) impulse responses at log-spaced frequencies, and the samples."""
    freqs = np.geomspace(10.0, 0.49 * rate, NUM_POINTS)
    _, h_ref = signal.freqz(expected, worN=freqs, fs=rate)
    _, h = signal.freqz(measured, worN=freqs, fs=rate)
    with np.errstate(divide="ignore"):
        ref_db, db = 20 * np.log10(np.abs(h_ref)), 20 * np.log10(np.abs(h))
    audible = ref_db > FLOOR_DB
    db_error = float(np.max(np.abs(db - ref_db)[audible])) if audible.any() else 0.0
    sample_error = float(np.max(np.abs(measured - expected)) / max(1e-30, np.max(np.abs(expected))))
    problems = []
    if db_error > DB_TOLERANCE:
        problems.append("magnitude off by %.4g dB" % db_error)
    if sample_error > 1e-3:
        problems.append("impulse response off by %.3g of its peak" % sample_error)
    return problems, "%.2e dB  %.2e" % (db_error, sample_error)


# ---------------------------------------------------------------------------------------------------
def ladder_reference(x, freq, q):
    f32 = np.float32
    f = f32(freq) * f32(0.00005)
    d = f32(1) - f
    p = f + f32(0.8) * f * d
    k = f32(2) * p - f32(1)
    r = f32(q) * (f32(1) + f32(0.5) * d * (f32(1) - d + f32(5.6) * d * d))
    b0 = b1 = b2 = b3 = b4 = f32(0)
    limit = f32(1.41421356)
    out = np.zeros(len(x), dtype=np.float32)
    for i, sample in enumerate(x.astype(np.float32)):
        s = sample - r * b4
        t1 = b1
        b1 = (s + b0) * p - b1 * k
        t2 = b2
        b2 = (b1 + t1) * p - b2 * k
        t1 = b3
        b3 = (b2 + t2) * p - b3 * k
        y = min(max((b3 + t1) * p - b4 * k, -limit), limit)
        b4 = y - y * y * y * f32(0.166667)
        b0 = s
        out[i] = b4
    return out.astype(np.float64)


def check_ladder(runner, report):
    ok = True
    length = 4096
    for stereo in (False, True):
        for freq, q, kind in ((1000.0, 0.5, "impulse"), (5000.0, 2.0, "impulse"), (2000.0, 1.2, "sine:440:0.5")):
            out, latency = runner.run(176 if stereo else 175, stereo, [("Freq", freq), ("Q", q)], kind, length)
            n = length - SLICE
            if kind == "impulse":
                x = np.zeros(n)
                x[0] = 1.0
            else:
                x = 0.5 * np.sin(2 * np.pi * 440.0 * np.arange(n) / RATE)
            expected = ladder_reference(x, freq, q)
            error = max(float(np.max(np.abs(out[:n, c] - expected))) for c in range(out.shape[1]))
            scale = max(1e-30, float(np.max(np.abs(expected))))
            good = error / scale < 1e-4 and latency - report["base"] == 2
            ok &= report.line("Moog LP F%g Q%g %s%s" % (freq, q, kind, " stereo" if stereo else ""),
                              "%.2e of peak, latency +%d" % (error / scale, latency - report["base"]), good)
        # Where the ladder without its stage clamp runs away: top cut-off, high resonance, a loud input.
        for freq, q, kind in ((20000.0, 100.0, "noise:4"), (20000.0, 4.0, "sine:3000:2"), (12000.0, 100.0, "impulse")):
            out, _ = runner.run(176 if stereo else 175, stereo, [("Freq", freq), ("Q", q)], kind, 8192)
            peak = float(np.max(np.abs(out)))
            good = bool(np.all(np.isfinite(out))) and peak <= 1.5
            ok &= report.line("Moog LP runaway F%g Q%g %s%s" % (freq, q, kind, " stereo" if stereo else ""),
                              "finite, peak %.3f" % peak, good)
    return ok


def check_saturation(runner, report):
    ok = True
    length = 4096
    n = length - SLICE
    for stereo in (False, True):
        for amount, curve in ((0.0, 0), (0.5, 0), (0.5, 1), (0.9, 1), (0.999, 0)):
            out, latency = runner.run(40 if stereo else 28, stereo, [("Amount", amount), ("Type", "AB"[curve])],
                                      "ramp:-1.5:1.5", length)
            x = np.float32(-1.5) + (np.float32(3.0) * np.arange(length, dtype=np.float64) / (length - 1))
            x = x.astype(np.float32)[:n].astype(np.float64)
            k = (10.0 if curve == 0 else 40.0) * np.float32(amount) / (1.0 - np.float32(amount))
            if curve == 0:
                expected = (k + 1) * x / (k * np.abs(x) + 1)
            else:
                expected = (k * np.abs(x) + 1) * x / (k * x * x + 1)
            error = max(float(np.max(np.abs(out[:n, c] - expected))) for c in range(out.shape[1]))
            good = error < 1e-5 and latency == report["base"]
            ok &= report.line("Saturation amount %g curve %s%s" % (amount, "AB"[curve], " stereo" if stereo else ""),
                              "max error %.2e, latency +%d" % (error, latency - report["base"]), good)
    # Aliasing: a loud 7 kHz sine driven hard; what lies off the harmonics of 7 kHz is aliasing.
    f0, length = 7000.0, 1 << 15

    def aliasing(oversample):
        out, _ = runner.run(28, False, [("Amount", 0.9), ("Type", "A"), ("Oversample", oversample)],
                            "sine:7000:0.9", length + 8192 + SLICE)
        tail = out[8192:8192 + length, 0]
        spectrum = np.abs(np.fft.rfft(tail * signal.windows.blackmanharris(length))) ** 2
        hz = np.fft.rfftfreq(length, 1.0 / RATE)
        harmonic = np.zeros(len(hz), dtype=bool)
        for h in range(1, int(RATE / 2 / f0) + 1):
            harmonic |= np.abs(hz - h * f0) < 60.0
        harmonic |= hz < 60.0
        return 10 * np.log10(np.sum(spectrum[~harmonic]) / np.sum(spectrum[harmonic]))

    off, on = aliasing("OFF"), aliasing("ON")
    ok &= report.line("Saturation aliasing 7 kHz", "off %.1f dB, on %.1f dB" % (off, on), on < off - 10.0)
    return ok


def check_runner(runner, report):
    """The runner itself: usage on bad arguments, a WAV input, a timed change and a parameter trace."""
    ok = True
    algo = os.path.join(runner.folder, "runner-check.txt")
    with open(algo, "w") as f:
        f.write(algorithm_text(28, False))
    out = os.path.join(runner.folder, "runner-check.wav")
    base = [runner.path, "--algorithm", algo, "--output", out]
    for bad in (["--length", "0"], ["--rate", "44.1k"], ["--set", "M/Amount"], ["--midi", "0:300:1:2"],
                ["--signal", "sine"], ["--set", "M/NoSuchParam=1"], ["--bogus", "1"], ["--trace", "M/Amount"],
                ["--set", "M/Amount=0.5x"], ["--block"]):
        result = subprocess.run(base + bad, capture_output=True, text=True)
        good = result.returncode == 2 and "engine-runner:" in result.stderr and "usage: engine-runner" in result.stderr
        ok &= report.line("runner refuses %s" % " ".join(bad), "exit %d" % result.returncode, good)

    # A WAV file through a pass-through: the same samples, one slice later.
    wav_in = os.path.join(runner.folder, "runner-in.wav")
    samples = (0.5 * np.sin(np.arange(3000) * 0.01)).astype(np.float32)
    wavfile.write(wav_in, RATE, samples)
    passthrough = os.path.join(runner.folder, "runner-pass.txt")
    with open(passthrough, "w") as f:
        f.write(algorithm_text(None, False))
    result = subprocess.run([runner.path, "--algorithm", passthrough, "--output", out, "--input", wav_in, "--block", "100"],
                            capture_output=True, text=True)
    _, data = wavfile.read(out)
    good = result.returncode == 0 and len(data) == 3000 and np.allclose(data[SLICE:], samples[:-SLICE], atol=1e-7)
    ok &= report.line("runner plays a WAV file", "exit %d" % result.returncode, good)

    # A change at sample 4096, seen in the trace at once and in the audio by the next slow tick.
    trace = os.path.join(runner.folder, "runner-trace.csv")
    result = subprocess.run(base + ["--signal", "dc:0.5", "--length", "8192", "--block", "512",
                                    "--set", "M/Amount=0", "--set", "@4096:M/Amount=0.5",
                                    "--trace", "M/Amount", "--trace-out", trace, "--trace-every", "1024"],
                            capture_output=True, text=True)
    _, data = wavfile.read(out)
    rows = [line.split(",") for line in open(trace).read().split("\n")[1:] if line]
    traced = {int(r[0]): float(r[1]) for r in rows}
    shaped = 11.0 * 0.5 / 6.0
    good = (result.returncode == 0 and traced.get(3072) == 0.0 and traced.get(4096) == 0.5
            and abs(data[4000] - 0.5) < 1e-6 and abs(data[-1] - shaped) < 1e-5)
    ok &= report.line("runner changes and traces a parameter", "trace %s" % sorted(traced.items())[:6], good)

    # MIDI: controller 7 on any channel drives "Amount" (learned in the algorithm text).
    learned = os.path.join(runner.folder, "runner-midi.txt")
    with open(learned, "w") as f:
        f.write(algorithm_text(28, False, '<PARAM name="Amount" val="0" min="0" max="0.999" cc="7" ch="-1" nrpn="-1"/>'))
    result = subprocess.run([runner.path, "--algorithm", learned, "--output", out, "--signal", "dc:0.5", "--length",
                             "4096", "--midi", "1000:176:7:127", "--trace", "M/Amount", "--trace-out", trace],
                            capture_output=True, text=True)
    rows = [line.split(",") for line in open(trace).read().split("\n")[1:] if line]
    traced = [float(r[1]) for r in rows]
    good = result.returncode == 0 and traced[0] == 0.0 and abs(traced[-1] - 0.999) < 1e-6
    ok &= report.line("runner plays MIDI", "trace %s" % traced, good)
    return ok


class Report:
    def __init__(self):
        self.values = {}

    def __getitem__(self, key):
        return self.values[key]

    def line(self, label, detail, good):
        print("%-52s %s  %s" % (label, detail, "ok" if good else "FAIL"))
        return good


def run_all(runner):
    report = Report()
    _, base = runner.run(None, False, length=256)
    _, base_stereo = runner.run(None, True, length=256)
    report.values["base"] = base
    ok = report.line("pass-through latency", "mono %d, stereo %d" % (base, base_stereo), base == base_stereo)

    for name, ids, params, ref, added in linear_cases():
        for stereo in (False, True):
            rate, design = RATE, ref
            if isinstance(ref[0], str) and ref[0] == "rate":
                _, rate, design = ref
            out, latency = runner.run(ids[1] if stereo else ids[0], stereo, params, rate=rate)
            expected = reference_impulse(design, out.shape[0])
            problems = []
            details = []
            for c in range(out.shape[1]):
                measured = out[:, c]
                if not np.all(np.isfinite(measured)):
                    problems.append("output not finite")
                    continue
                p, d = compare_response(measured, expected, rate)
                problems += p
                details.append(d)
            if latency - base != added:
                problems.append("latency adds %d, not %d" % (latency - base, added))
            label = "%s (%d)" % (name, ids[1] if stereo else ids[0])
            ok &= report.line(label, (details[0] if details else "") + ("  " + "; ".join(problems) if problems else ""),
                              not problems)

    ok &= check_runner(runner, report)
    ok &= check_ladder(runner, report)
    ok &= check_saturation(runner, report)
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runner", required=True, help="path of the engine-runner program")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="module-reference-") as folder:
        ok = run_all(Runner(args.runner, folder))
    print("module reference: %s" % ("ok" if ok else "FAIL"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
