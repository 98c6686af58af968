#!/usr/bin/python3
"""Checks the lighting step sequencer and the script engine through the engine runner against
independent numpy computations.

Run with Debian's own interpreter and its python3-numpy and python3-scipy:

    /usr/bin/python3 tests/dmx/sequencing/dmx_sequencing_reference.py --runner build/tools/engine-runner/engine-runner

- both type ids load and run;
- the sequencer's "Output 1" over time for "Up", "Down" and "PingPong" at 48 kHz and 250 ms, against
  a model of the step count carried from 64-sample tick to tick;
- a macro file with CR LF line ends, run by the script module on a channel unit: its value changes
  after the bar it waits for and its "wait 1/2", at 120 bpm and after twice as many samples at 60.
"""

import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

SLICE = 64
RATE = 48000


def terminators():
    return ['<MODULE id="25" name="In"><PARAM name="IsInput" val="1" min="0" max="1"/></MODULE>',
            '<MODULE id="26" name="Out"><PARAM name="IsInput" val="0" min="0" max="1"/></MODULE>']


def sequencer_algorithm(type_value, output):
    text = ['V|13', '<ZARN4><ALGO name="Run">'] + terminators()
    text.append('<MODULE id="11003" name="Seq"><PARAM name="Speed" val="250" min="10" max="10000"/>'
                '<PARAM name="Type" val="%g" min="0" max="1"/></MODULE>' % type_value)
    text.append('<MONOX src="2" srcname="Output %d" dest="1" destname="Mono In"/>' % output)
    text.append('</ALGO></ZARN4>')
    return "\n".join(text) + "\n"


def script_algorithm(macro_path):
    unit = ('<ALGO name="U1"><MODULE id="11000"><PARAM name="Channel" val="1" min="1" max="8192"/>'
            '<PARAM name="Mapping" strval="" min="0" max="1"/>'
            '<PARAM name="1" val="0" min="0" max="1" visible="1"/>'
            '<PARAM name="CanDim" val="1" min="0" max="1"/>'
            '<PARAM name="Function" strval="fade" min="0" max="1" visible="1"/></MODULE>'
            '<MODULE id="136"><PARAM name="OscOn" val="0" min="0" max="1" visible="1"/>'
            '<PARAM name="StepTime" val="100" min="0.1" max="10000"/>'
            '<PARAM name="OscLevel" val="0" min="0" max="1" visible="1"/></MODULE></ALGO>')
    text = ['V|13', '<ZARN4><ALGO name="Run">'] + terminators()
    text.append('<MODULE id="11004" name="S"><PARAM name="Script" strval="%s" min="0" max="1"/>'
                '<PARAM name="Go" val="0.5" min="0" max="1"/>'
                '<PARAM name="Executing" strval="" min="0" max="1"/></MODULE>' % macro_path)
    text.append('<MODULE id="20002" name="U" cmname="U1"/>')
    text.append('</ALGO>' + unit + '</ZARN4>')
    return "\n".join(text) + "\n"


class Runner:
    def __init__(self, path, folder):
        self.path, self.folder, self.count = path, folder, 0

    def run(self, text, args):
        self.count += 1
        algo = os.path.join(self.folder, "algo%d.txt" % self.count)
        out = os.path.join(self.folder, "out%d.wav" % self.count)
        with open(algo, "w") as f:
            f.write(text)
        command = [self.path, "--algorithm", algo, "--output", out, "--channels", "1", "--rate", str(RATE),
                   "--signal", "silence"] + args
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("engine-runner failed: %s\n%s" % (" ".join(command), result.stderr))
        _, data = wavfile.read(out)
        return np.asarray(data, dtype=np.float64).reshape(-1)


def line(label, detail, good):
    print("%-60s %s  %s" % (label, detail, "ok" if good else "FAIL"))
    return good


def model_lit(mode, ticks, period):
    """The lit output after each tick: the count starts at the period (a new type steps at once) and
    carries what is left over a step; one step per tick."""
    lit, step, counter, up = [], 0, period, True
    for _ in range(ticks):
        counter += SLICE
        if counter >= period:
            counter -= period
            if mode == "Up":
                step = (step + 1) % 8
            elif mode == "Down":
                step = (step - 1) % 8
            elif up:
                step += 1
                if step == 8:
                    up, step = False, 6
            elif step == 0:
                up, step = True, 1
            else:
                step -= 1
        lit.append(step)
    return np.array(lit)


def check_sequencer(runner):
    ok = True
    period = int(np.float32(RATE) * np.float32(250.0) * np.float32(0.001))
    ok &= line("sequencer period at 48 kHz, 250 ms", "%d samples" % period, period == 12000)
    length = 40 * period
    lag = None
    for mode, value in (("Up", 0.25), ("Down", 0.5), ("PingPong", 0.75)):
        out = runner.run(sequencer_algorithm(value, 1), ["--length", str(length)])
        slices = out[:length - length % SLICE].reshape(-1, SLICE)
        flat = np.all(slices == slices[:, :1], axis=1).all()
        got = slices[:, 0]
        expected_lit = model_lit(mode, len(got), period)
        if lag is None:
            # The engine's one-slice lag and the tick the type is first applied: taken from "Up",
            # whose first step lights output 1 at once, and used for the other types unchanged.
            lag = int(np.argmax(got > 0.5))
        expected = np.zeros(len(got))
        expected[lag:] = (expected_lit[:len(got) - lag] == 1).astype(float)
        ok &= line("sequencer %s: output 1 per slice" % mode,
                   "%d slices, %d lit, first at %d" % (len(got), int(got.sum()), lag),
                   flat and np.array_equal(got, expected))
    return ok


def check_script(runner, folder):
    ok = True
    macro = os.path.join(folder, "bars.mac")
    with open(macro, "wb") as f:
        f.write(b"fade 0\r\nwait 1/2\r\nfade 255\r\n")
    times = {}
    for bpm in (120, 60):
        trace = os.path.join(folder, "trace%d.csv" % bpm)
        spb = np.float32(RATE) * np.float32(60.0) / np.float32(bpm)
        bar = 60.0 / bpm * 4 * RATE
        wait = int(np.float32(4.0) * spb + np.float32(2.0) * spb * np.float32(0.25))
        # The first command comes at the first bar line (a whole bar from the start), then the wait;
        # waits are counted down by whole 64-sample ticks, what a tick overshoots carried on.
        remaining, expected = bar, 0
        for pending in (wait, None):
            while remaining > 0:
                remaining -= SLICE
                expected += SLICE
            if pending is not None:
                remaining += pending
        runner.run(script_algorithm(macro), ["--length", str(int(expected) + 4 * RATE // 10), "--tempo", str(bpm),
                                             "--trace", "U/1", "--trace-out", trace, "--trace-every", str(SLICE),
                                             "--block", str(SLICE)])
        rows = np.genfromtxt(trace, delimiter=",", skip_header=1)
        lit = rows[rows[:, 1] >= 0.999, 0]
        times[bpm] = lit[0] if len(lit) else -1
        ok &= line("macro (CR LF) at %d bpm: value reaches 1" % bpm, "at sample %d, computed %d" % (times[bpm], expected),
                   len(lit) > 0 and times[bpm] == expected)
    ok &= line("macro at 60 bpm waits twice as long as at 120", "%d / %d" % (times[60], times[120]),
               abs(times[60] - 2 * times[120]) <= 2 * SLICE)
    return ok


def check_every_id(runner):
    text = ['V|13', '<ZARN4><ALGO name="Run">'] + terminators()
    text += ['<MODULE id="11003" name="A"/>', '<MODULE id="11004" name="B"/>', '</ALGO></ZARN4>']
    out = runner.run("\n".join(text) + "\n", ["--length", "4096"])
    return line("type ids 11003 and 11004 load and run", "%d samples" % len(out), len(out) == 4096)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        runner = Runner(args.runner, folder)
        ok = check_every_id(runner)
        ok &= check_sequencer(runner)
        ok &= check_script(runner, folder)
    print("all ok" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
