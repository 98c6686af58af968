#!/usr/bin/python3
"""Compares the filter-design layer with SciPy's designs, and writes the reference tables.

Run with Debian's own interpreter and its python3-scipy (not another python3 that may come first on
PATH):

    /usr/bin/python3 tests/dsp/filter_reference.py --probe build/tools/filter-probe/filter-probe
    /usr/bin/python3 tests/dsp/filter_reference.py --write tests/dsp/FilterReferenceTables.h

The comparison runs tools/filter-probe for every design below at 44100, 48000 and 96000 Hz, once on
the design layer directly and once through FiltBuilder where the builder offers the design, and
checks against scipy.signal (butter, cheby1, bessel with norm='mag', the RBJ cookbook formulas):
- the magnitude within 0.01 dB and the phase within 1e-4 rad at 64 log-spaced frequencies wherever
  SciPy's magnitude is above -60 dB (sosfreqz of both section sets);
- the impulse response (sosfilt of SciPy's sections) within 1e-6 of its peak.
With --tables it also checks that the committed tables still agree with SciPy.

--write regenerates the tables the unit tests read (magnitude in dB and phase in radians at the same
64 frequencies), so that the unit tests need no SciPy.
"""

import argparse
import math
import re
import subprocess
import sys

import numpy as np
from scipy import signal

RATES = (44100.0, 48000.0, 96000.0)
NUM_POINTS = 64
LOWEST_HZ = 5.0
FLOOR_DB = -60.0
DB_TOLERANCE = 0.01
PHASE_TOLERANCE = 1e-4
IMPULSE_TOLERANCE = 1e-6
IMPULSE_LENGTH = 2048

FAMILIES = {"bessel": 0, "butterworth": 1, "chebyshev1": 2, "rbj": 3}
KINDS = {"lowpass": 0, "highpass": 1, "bandpass": 2, "bandstop": 3, "allpass": 4}

# FiltBuilder's largest order per (family, kind); designs it does not offer are left out.
BUILDER_MAX_ORDER = {
    ("bessel", "lowpass"): 2, ("bessel", "highpass"): 2, ("bessel", "bandpass"): 2, ("bessel", "bandstop"): 2,
    ("butterworth", "lowpass"): 4, ("butterworth", "highpass"): 1, ("butterworth", "bandpass"): 1,
    ("butterworth", "bandstop"): 1,
    ("chebyshev1", "lowpass"): 2, ("chebyshev1", "highpass"): 2, ("chebyshev1", "bandpass"): 2,
    ("chebyshev1", "bandstop"): 2,
    ("rbj", "lowpass"): 1, ("rbj", "highpass"): 1, ("rbj", "allpass"): 1,
}


class Design:
    def __init__(self, name, family, kind, order=1, freq=1000.0, width=0.0, ripple=1.0, q=0.7071, table=True):
        self.name, self.family, self.kind, self.order = name, family, kind, order
        self.freq, self.width, self.ripple, self.q = freq, width, ripple, q
        self.table = table  # in the committed tables (the designs the system runs)

    def is_band(self):
        return self.kind in ("bandpass", "bandstop")

    def probe_args(self, rate):
        args = ["--family", self.family, "--kind", self.kind, "--order", str(self.order), "--rate", repr(rate),
                "--ripple", repr(self.ripple), "--q", repr(self.q), "--impulse", str(IMPULSE_LENGTH)]
        if self.is_band():
            args += ["--centre", repr(self.freq), "--width", repr(self.width)]
        else:
            args += ["--freq", repr(self.freq)]
        return args

    def in_builder(self):
        limit = BUILDER_MAX_ORDER.get((self.family, self.kind))
        return limit is not None and (self.family == "rbj" or self.order <= limit)


DESIGNS = [
    # Chebyshev I: the low-pass and high-pass modules, the DMX sub and high bands, the DC filter,
    # the dither filters; the band-pass and band-stop modules, the multimode module, the sampler.
    Design("cheby1_lp2_sub", "chebyshev1", "lowpass", 2, 75.0, ripple=1.0),
    Design("cheby1_lp2", "chebyshev1", "lowpass", 2, 1000.0, ripple=0.5),
    Design("cheby1_lp1", "chebyshev1", "lowpass", 1, 1000.0, ripple=0.5),
    Design("cheby1_hp2_hi", "chebyshev1", "highpass", 2, 5000.0, ripple=1.0),
    Design("cheby1_hp2_dc", "chebyshev1", "highpass", 2, 20.0, ripple=0.01),
    Design("cheby1_hp2_dither", "chebyshev1", "highpass", 2, 19500.0, ripple=0.1),
    Design("cheby1_hp1", "chebyshev1", "highpass", 1, 1000.0, ripple=0.5),
    Design("cheby1_bp2", "chebyshev1", "bandpass", 2, 1050.0, 300.0, ripple=0.5),
    Design("cheby1_bp1", "chebyshev1", "bandpass", 1, 1050.0, 300.0, ripple=0.5),
    Design("cheby1_bs2", "chebyshev1", "bandstop", 2, 1100.0, 200.0, ripple=0.5),
    Design("cheby1_bs1", "chebyshev1", "bandstop", 1, 1100.0, 200.0, ripple=0.5),
    # Bessel band-pass: the DMX low and mid bands.
    Design("bessel_bp2_lo", "bessel", "bandpass", 2, 225.0, 250.0),
    Design("bessel_bp2_mid", "bessel", "bandpass", 2, 1500.0, 2000.0),
    # RBJ: the crossover's low-pass, high-pass and all-pass.
    Design("rbj_lp_f1", "rbj", "lowpass", freq=214.25, q=0.7071),
    Design("rbj_hp_f2", "rbj", "highpass", freq=2396.75, q=0.7071),
    Design("rbj_ap_1hz", "rbj", "allpass", freq=1.0, q=0.5),
    Design("rbj_ap", "rbj", "allpass", freq=1000.0, q=0.7071),
    # Butterworth low-pass, orders 1 to 4.
    Design("butter_lp1", "butterworth", "lowpass", 1, 1000.0),
    Design("butter_lp2", "butterworth", "lowpass", 2, 1000.0),
    Design("butter_lp3", "butterworth", "lowpass", 3, 1000.0),
    Design("butter_lp4", "butterworth", "lowpass", 4, 1000.0),
    # The rest of the layer, compared live only.
    Design("bessel_lp1", "bessel", "lowpass", 1, 1000.0, table=False),
    Design("bessel_lp2", "bessel", "lowpass", 2, 1000.0, table=False),
    Design("bessel_lp3", "bessel", "lowpass", 3, 1000.0, table=False),
    Design("bessel_lp4", "bessel", "lowpass", 4, 1000.0, table=False),
    Design("bessel_hp2", "bessel", "highpass", 2, 1000.0, table=False),
    Design("bessel_bp1", "bessel", "bandpass", 1, 1500.0, 2000.0, table=False),
    Design("bessel_bs2", "bessel", "bandstop", 2, 1500.0, 1000.0, table=False),
    Design("butter_hp1", "butterworth", "highpass", 1, 1000.0, table=False),
    Design("butter_hp4", "butterworth", "highpass", 4, 1000.0, table=False),
    Design("butter_bp1", "butterworth", "bandpass", 1, 1000.0, 400.0, table=False),
    Design("butter_bp4", "butterworth", "bandpass", 4, 1000.0, 400.0, table=False),
    Design("butter_bs1", "butterworth", "bandstop", 1, 1000.0, 400.0, table=False),
    Design("cheby1_lp3", "chebyshev1", "lowpass", 3, 1000.0, ripple=1.0, table=False),
    Design("cheby1_lp4", "chebyshev1", "lowpass", 4, 1000.0, ripple=1.0, table=False),
    Design("cheby1_bp4", "chebyshev1", "bandpass", 4, 3000.0, 1000.0, ripple=0.5, table=False),
    Design("rbj_hp_q3", "rbj", "highpass", freq=300.0, q=3.0, table=False),
]


# ---------------------------------------------------------------------------------------------------
def rbj_sos(design, rate):
    w0 = 2.0 * math.pi * design.freq / rate
    cs, sn = math.cos(w0), math.sin(w0)
    alpha = sn / (2.0 * design.q)
    if design.kind == "lowpass":
        b = [(1 - cs) / 2, 1 - cs, (1 - cs) / 2]
    elif design.kind == "highpass":
        b = [(1 + cs) / 2, -(1 + cs), (1 + cs) / 2]
    else:
        b = [1 - alpha, -2 * cs, 1 + alpha]
    a = [1 + alpha, -2 * cs, 1 - alpha]
    return np.array([[b[0] / a[0], b[1] / a[0], b[2] / a[0], 1.0, a[1] / a[0], a[2] / a[0]]])


def scipy_sos(design, rate):
    if design.family == "rbj":
        return rbj_sos(design, rate)
    if design.is_band():
        edges = [design.freq - design.width / 2, design.freq + design.width / 2]
    else:
        edges = design.freq
    btype = {"lowpass": "lowpass", "highpass": "highpass", "bandpass": "bandpass", "bandstop": "bandstop"}[design.kind]
    if design.family == "butterworth":
        return signal.butter(design.order, edges, btype, fs=rate, output="sos")
    if design.family == "chebyshev1":
        return signal.cheby1(design.order, design.ripple, edges, btype, fs=rate, output="sos")
    return signal.bessel(design.order, edges, btype, fs=rate, output="sos", norm="mag")


def frequencies(rate):
    return np.geomspace(LOWEST_HZ, 0.49 * rate, NUM_POINTS)


def response(sos, rate):
    _, h = signal.sosfreqz(sos, worN=frequencies(rate), fs=rate)
    with np.errstate(divide="ignore"):
        return 20.0 * np.log10(np.abs(h)), np.angle(h)


def wrapped(phase):
    return (phase + np.pi) % (2.0 * np.pi) - np.pi


# ---------------------------------------------------------------------------------------------------
def run_probe(probe, args):
    out = subprocess.run([probe] + args, check=True, capture_output=True, text=True).stdout.split("\n")
    count = int(out[0].split()[1])
    rows = [[float(x) for x in line.split()] for line in out[1:1 + count]]
    sos = np.array([[b0, b1, b2, 1.0, a1, a2] for b0, b1, b2, a1, a2 in rows]).reshape(-1, 6)
    length = int(out[1 + count].split()[1])
    impulse = np.array([float(x) for x in out[2 + count:2 + count + length]])
    return sos, impulse


def compare(label, sos, impulse, ref_sos, rate):
    problems = []
    ref_db, ref_phase = response(ref_sos, rate)
    db, phase = response(sos, rate)
    audible = ref_db > FLOOR_DB
    db_error = np.max(np.abs(db - ref_db)[audible]) if audible.any() else 0.0
    phase_error = np.max(np.abs(wrapped(phase - ref_phase))[audible]) if audible.any() else 0.0
    if db_error > DB_TOLERANCE:
        problems.append("magnitude off by %.4g dB" % db_error)
    if phase_error > PHASE_TOLERANCE:
        problems.append("phase off by %.4g rad" % phase_error)

    unit = np.zeros(len(impulse))
    unit[0] = 1.0
    ref_impulse = signal.sosfilt(ref_sos, unit)
    impulse_error = np.max(np.abs(impulse - ref_impulse)) / max(1e-30, np.max(np.abs(ref_impulse)))
    if impulse_error > IMPULSE_TOLERANCE:
        problems.append("impulse response off by %.3g of its peak" % impulse_error)

    status = "FAIL " + "; ".join(problems) if problems else "ok"
    print("%-32s %6.0f Hz  %.2e dB  %.2e rad  %.2e  %s" % (label, rate, db_error, phase_error, impulse_error, status))
    return not problems


def run_comparison(probe):
    passed = True
    for design in DESIGNS:
        for rate in RATES:
            ref = scipy_sos(design, rate)
            sos, impulse = run_probe(probe, design.probe_args(rate))
            passed &= compare(design.name, sos, impulse, ref, rate)
            if design.in_builder():
                sos, impulse = run_probe(probe, design.probe_args(rate) + ["--builder"])
                passed &= compare(design.name + " (builder)", sos, impulse, ref, rate)
    return passed


# ---------------------------------------------------------------------------------------------------
HEADER_TOP = """\
// Generated by tests/dsp/filter_reference.py --write from SciPy's designs; do not edit.
//
// For each design the filter layer runs: magnitude (dB; -1e300 for no response at all) and phase
// (radians) at numPoints frequencies, point i at lowestHz * (0.49 * sampleRate / lowestHz)^(i / (numPoints - 1)).
// Codes as FiltBuilder's: family 0 Bessel, 1 Butterworth, 2 Chebyshev I, 3 RBJ; kind 0 low-pass,
// 1 high-pass, 2 band-pass, 3 band-stop, 4 all-pass. Band designs give their centre and width.

#pragma once

namespace filter_reference
{{
constexpr int numPoints = {points};
constexpr double lowestHz = {lowest!r};

struct Entry
{{
    const char* name;
    int family;
    int kind;
    int order;
    double sampleRate;
    double frequency;
    double width;
    double rippleDb;
    double q;
    double db[numPoints];
    double phase[numPoints];
}};

// clang-format off
inline constexpr Entry entries[] = {{
"""

HEADER_BOTTOM = """\
};
// clang-format on

} // namespace filter_reference
"""

PER_LINE = 8


def number_lines(values):
    texts = ["-1e300" if not np.isfinite(v) else "%.7g" % v for v in values]
    return "\n".join("    " + ", ".join(texts[i:i + PER_LINE]) + "," for i in range(0, len(texts), PER_LINE))


def table_rows():
    for design in DESIGNS:
        if not design.table:
            continue
        for rate in RATES:
            db, phase = response(scipy_sos(design, rate), rate)
            yield design, rate, frequencies(rate), db, phase


def write_tables(path):
    with open(path, "w") as f:
        f.write(HEADER_TOP.format(points=NUM_POINTS, lowest=LOWEST_HZ))
        for design, rate, hz, db, phase in table_rows():
            f.write('{"%s", %d, %d, %d, %r, %r, %r, %r, %r,\n' % (
                design.name, FAMILIES[design.family], KINDS[design.kind], design.order, rate, design.freq,
                design.width, design.ripple, design.q))
            f.write("  {\n%s\n  },\n  {\n%s\n  }},\n" % (number_lines(db), number_lines(phase)))
        f.write(HEADER_BOTTOM)
    print("wrote %s" % path)


def check_tables(path):
    """The committed tables against SciPy: the same entries, the same numbers to about 7 digits."""
    text = open(path).read()
    committed = re.findall(r'\{"(\w+)", [^\n]*\n  \{\n([^}]*)\},\n  \{\n([^}]*)\}\},', text)
    expected = list(table_rows())
    ok = len(committed) == len(expected)
    for (name, db_text, phase_text), (design, rate, hz, db, phase) in zip(committed, expected):
        read = lambda t: np.array([float(x) for x in t.replace("\n", " ").split(",") if x.strip()])
        rows_db, rows_phase = read(db_text), read(phase_text)
        finite = np.isfinite(db)
        same = (name == design.name and len(rows_db) == NUM_POINTS and len(rows_phase) == NUM_POINTS
                and np.all((rows_db < -1e299) == ~finite)
                and np.allclose(rows_db[finite], db[finite], rtol=1e-6, atol=1e-6)
                and np.allclose(rows_phase, phase, rtol=1e-6, atol=1e-6))
        if not same:
            print("table entry %s at %.0f Hz differs from SciPy" % (design.name, rate))
            ok = False
    print("tables %s: %s" % (path, "ok" if ok else "FAIL (regenerate with --write)"))
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--probe", help="path of the filter-probe program: compare its designs with SciPy's")
    parser.add_argument("--tables", help="path of the committed tables: check them against SciPy")
    parser.add_argument("--write", help="path of the tables to (re)write")
    args = parser.parse_args()

    if not (args.probe or args.tables or args.write):
        parser.error("nothing to do: give --probe, --tables or --write")

    ok = True
    if args.write:
        write_tables(args.write)
    if args.tables:
        ok &= check_tables(args.tables)
    if args.probe:
        ok &= run_comparison(args.probe)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
