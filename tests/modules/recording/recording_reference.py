#!/usr/bin/python3
"""Checks the recorder, the transport and the multitrack console through the engine runner against
independent numpy models.

Run with Debian's own interpreter and its python3-numpy and python3-scipy:

    /usr/bin/python3 tests/modules/recording/recording_reference.py --runner build/tools/engine-runner/engine-runner

Each case builds a small algorithm text, plays it through tools/engine-runner with parameter changes at
chosen slices, and compares the output WAV and the traced parameters with what numpy computes:
- one algorithm holding every type id of these modules loads and runs;
- a take recorded from noise, mono and stereo, played forwards and backwards at speed 1 and forwards at
  half speed, sample for sample against the buffer the model records;
- transport buttons moving two recorders: stop, go-to-start, play, a held fast-forward that pauses them
  and the release that resumes them where they stopped, go-to-start while playing;
- the console binding a strip to the level parameter "L-<c>" and the meter "VU-1" to "VuOut<c>", and a
  scroll binding them to the next channel.

The runner's block is one 64-sample slice, so a change at sample 64 k takes effect in slice k; slice k
takes the input from sample 64 (k - 1) (the engine's one-slice lag) and its output appears from sample
64 k.
"""

import argparse
import csv
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

SLICE = 64
RATE = 48000
MONO = (25, 26, "Mono Out", "Mono In", "MONOX")
STEREO = (0, 1, "St Out", "St In", "STEREOX")


def algorithm(modules, links, stereo=False, extra=""):
    """modules: (type id, name, inner XML) after the two terminators (numbers 2, 3, ...); links: (src, srcname,
    dest, destname), mono links unless the algorithm is stereo."""
    in_id, out_id, _, _, tag = STEREO if stereo else MONO
    text = ['V|13', '<ZARN4><ALGO name="Run">',
            '<MODULE id="%d" name="In"><PARAM name="IsInput" val="1" min="0" max="1"/></MODULE>' % in_id,
            '<MODULE id="%d" name="Out"><PARAM name="IsInput" val="0" min="0" max="1"/></MODULE>' % out_id]
    for type_id, name, inner in modules:
        text.append('<MODULE id="%d" name="%s">%s</MODULE>' % (type_id, name, inner))
    for src, srcname, dest, destname in links:
        text.append('<%s src="%d" srcname="%s" dest="%d" destname="%s"/>' % (tag, src, srcname, dest, destname))
    text.append(extra + "</ALGO></ZARN4>")
    return "\n".join(text) + "\n"


class Runner:
    def __init__(self, path, folder):
        self.path, self.folder, self.count = path, folder, 0

    def run(self, text, args, stereo=False, traces=()):
        self.count += 1
        algo = os.path.join(self.folder, "algo%d.txt" % self.count)
        out = os.path.join(self.folder, "out%d.wav" % self.count)
        trace = os.path.join(self.folder, "trace%d.csv" % self.count)
        with open(algo, "w") as f:
            f.write(text)
        command = [self.path, "--algorithm", algo, "--output", out, "--channels", "2" if stereo else "1",
                   "--rate", str(RATE), "--block", str(SLICE)] + args
        for name in traces:
            command += ["--trace", name]
        if traces:
            command += ["--trace-out", trace, "--trace-every", str(SLICE)]
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("engine-runner failed: %s\n%s" % (" ".join(command), result.stderr))
        _, data = wavfile.read(out)
        data = np.asarray(data, dtype=np.float32)
        data = data if data.ndim == 2 else data[:, None]
        rows = {}
        if traces:
            with open(trace) as f:
                for row in csv.DictReader(f):
                    rows[int(row["sample"])] = row
        return data, rows

    def wav(self, samples):
        self.count += 1
        path = os.path.join(self.folder, "in%d.wav" % self.count)
        wavfile.write(path, RATE, np.asarray(samples, dtype=np.float32))
        return path


def sets(changes):
    """changes: (slice, "MOD/PARAM=value") pairs, as runner arguments."""
    args = []
    for at, change in changes:
        args += ["--set", ("@%d:" % (at * SLICE) if at else "") + change]
    return args


def line(label, detail, good):
    print("%-64s %s  %s" % (label, detail, "ok" if good else "FAIL"))
    return good


def slice_input(signal, k):
    """The input block that slice k takes (zeros for the priming slice 0)."""
    if k == 0:
        return np.zeros((SLICE,) + signal.shape[1:], dtype=np.float32)
    return signal[SLICE * (k - 1):SLICE * k]


# ---------------------------------------------------------------------------------------------------
def check_every_id(runner):
    modules = [(12000, "R", ""), (12001, "T", ""), (12004, "MT", ""), (12005, "LB", ""), (12006, "RS", "")]
    out, _ = runner.run(algorithm(modules, [(0, "Mono Out", 2, "In"), (2, "Out", 1, "Mono In")]),
                        ["--length", "4096", "--signal", "sine:440:0.5"])
    return line("every type id loads and runs (5 modules)", "%d samples" % out.shape[0], out.shape[0] == 4096)


def play_model(buffer, direction, speed, start, slices):
    """The recorder's play step per slice: output blocks from the position, the end test counting the
    samples the slice moves over; returns the blocks played and the final position."""
    length = buffer.shape[0]
    position = float(start)
    blocks = []
    for _ in range(slices):
        if direction == 0 and length > 0 and position > length - 1:
            position = float(length - 1)
        travel = SLICE * speed
        if (position + travel > length) if direction == 1 else (position - travel < 0):
            break
        block = np.zeros((SLICE,) + buffer.shape[1:], dtype=np.float32)
        for k in range(SLICE):
            if speed == 1.0:
                block[k] = buffer[int(position)]
                position += 1.0 if direction == 1 else -1.0
            else:
                i = min(int(np.floor(position)), length - 1)
                f = np.float32(position - i)
                j = i + 1 if i + 1 < length else i
                block[k] = (np.float32(1) - f) * buffer[i] + f * buffer[j]
                position += speed if direction == 1 else -speed
        blocks.append(block)
    return blocks, position


def check_recorder(runner, stereo):
    rng = np.random.default_rng(37 if stereo else 36)
    total = 1100 * SLICE
    signal = rng.uniform(-0.9, 0.9, size=(total, 2 if stereo else 1)).astype(np.float32)
    wav = runner.wav(signal if stereo else signal[:, 0])
    type_id = 12006 if stereo else 12000
    _, _, src_out, dest_in, _ = STEREO if stereo else MONO
    text = algorithm([(type_id, "R", "")], [(0, src_out, 2, "In"), (2, "Out", 1, dest_in)], stereo=stereo)

    # Record slices 2 .. 201, then forwards from 0 for 100 slices, backwards from there to 0, then forwards at
    # half speed from 0 to the end of the run.
    fwd, back, half = 204, 310, 420
    changes = [(0, "R/Arm=1"), (0, "R/Direction=1"), (1, "R/Seconds=2"), (2, "R/Record=1"), (202, "R/Stop=1"),
               (fwd, "R/Stop=0"), (fwd, "R/Rewind=1"), (fwd, "R/Play=1"), (fwd + 100, "R/Stop=1"),
               (back, "R/Stop=0"), (back, "R/Direction=0"), (back, "R/Play=1"),
               (half - 1, "R/Rewind=0"), (half, "R/Rewind=1"), (half, "R/Direction=1"), (half, "R/Speed=0.5"),
               (half, "R/Play=1")]
    out, _ = runner.run(text, ["--input", wav] + sets(changes), stereo=stereo)

    length = 2 * RATE
    buffer = np.zeros((length, signal.shape[1]), dtype=np.float32)
    for k in range(2, 202):
        buffer[SLICE * (k - 2):SLICE * (k - 1)] = slice_input(signal, k)

    expected = np.zeros_like(out)
    forwards, position = play_model(buffer, 1, 1.0, 0, 100)
    backwards, end = play_model(buffer, 0, 1.0, position, 200)
    halves, _ = play_model(buffer, 1, 0.5, 0, total // SLICE - half)
    for start, blocks in ((fwd, forwards), (back, backwards), (half, halves)):
        for n, block in enumerate(blocks):
            expected[SLICE * (start + n):SLICE * (start + n + 1)] = block

    ok = True
    name = "stereo" if stereo else "mono"
    for label, start, count in (("forwards at speed 1", fwd, len(forwards)),
                                ("backwards at speed 1", back, len(backwards)),
                                ("forwards at half speed", half, len(halves))):
        part = slice(SLICE * start, min(out.shape[0], SLICE * (start + count + 1)))
        error = float(np.max(np.abs(out[part] - expected[part])))
        ok &= line("%s recorder plays %s (%d slices)" % (name, label, count), "max error %.2g" % error,
                   error <= 1e-7 and count > 0)
    error = float(np.max(np.abs(out - expected)))
    ok &= line("%s recorder: silent while recording, idle or stopped" % name, "max error %.2g" % error,
               error <= 1e-7 and len(backwards) == 100 and end == 0.0)
    return ok


# ---------------------------------------------------------------------------------------------------
def number(row, column):
    return float(row[column].strip('"'))


def check_transport(runner):
    rng = np.random.default_rng(38)
    total = 120 * SLICE
    signal = rng.uniform(-0.9, 0.9, size=total).astype(np.float32)
    wav = runner.wav(signal)
    modules = [(12000, "R1", ""), (12000, "R2", ""), (12001, "T", "")]
    links = [(0, "Mono Out", 2, "In"), (0, "Mono Out", 3, "In"), (2, "Out", 1, "Mono In")]
    changes = [(0, "R1/Arm=1"), (0, "R2/Arm=1"), (0, "R1/Direction=1"), (0, "R2/Direction=1"),
               (1, "R1/Seconds=2"), (1, "R2/Seconds=2"), (2, "R1/Record=1"), (2, "R2/Record=1"),
               (50, "T/Stop=1"),
               (51, "T/Stop=0"), (51, "R1/Record=0"), (51, "R2/Record=0"), (51, "T/GoStart=1"),
               (52, "T/GoStart=0"), (52, "T/Play=1"),
               (62, "T/Ffwd=1"), (82, "T/Ffwd=0"),
               (92, "T/GoStart=1"), (93, "T/GoStart=0")]
    traces = ["R1/Position", "R2/Position", "T/Position", "R1/Play", "R2/Play", "T/Play"]
    out, rows = runner.run(algorithm(modules, links), ["--input", wav] + sets(changes), traces=traces)

    buffer = np.zeros(2 * RATE, dtype=np.float32)
    for k in range(2, 50):
        buffer[SLICE * (k - 2):SLICE * (k - 1)] = slice_input(signal[:, None], k)[:, 0]

    # R1 plays from 0 in slices 52..61, is paused while winding (62..81), resumes at 640 in 82..91 and
    # restarts from 0 at slice 92.
    expected = np.zeros(total, dtype=np.float32)
    plays = [(52, 0, 10), (82, 640, 10), (92, 0, total // SLICE - 92)]
    for start, at, count in plays:
        expected[SLICE * start:SLICE * (start + count)] = buffer[at:at + SLICE * count]
    error = float(np.max(np.abs(out[:, 0] - expected)))
    ok = line("transport plays, pauses, resumes and rewinds the recorder", "max error %.2g" % error, error == 0.0)

    def at(slice_index, column):
        return number(rows[SLICE * slice_index], column)

    def near(value, samples):
        return abs(value - samples / RATE) <= 1e-6 * max(1.0, samples / RATE)

    wound = 640 + 20 * 512
    checks = [
        ("the recorders recorded 48 slices each", near(at(50, "R1/Position"), 3072) and near(at(50, "R2/Position"), 3072)),
        ("stop pauses every recorder", at(51, "R1/Play") == 0.0 and at(51, "R2/Play") == 0.0),
        ("play starts both from 0", near(at(53, "R1/Position"), 64) and near(at(53, "R2/Position"), 64)),
        ("fast-forward pauses both, the transport shows Play 0",
         at(63, "R1/Play") == at(63, "R2/Play") == at(63, "T/Play") == 0.0 and near(at(81, "R2/Position"), 640)),
        ("the transport winds at eight times speed", near(at(81, "T/Position"), wound - 512)),
        ("release sets every Position to the wound time",
         near(at(82, "R1/Position"), wound) and near(at(82, "R2/Position"), wound) and near(at(82, "T/Position"), wound)
         and at(82, "R1/Play") == 1.0 and at(82, "T/Play") == 1.0),
        ("the recorders resume where they stopped", near(at(83, "R2/Position"), 704)),
        ("go-to-start while playing restarts both", near(at(93, "R1/Position"), 64) and near(at(93, "R2/Position"), 64)
         and near(at(93, "T/Position"), 64)),
    ]
    for label, good in checks:
        ok &= line(label, "", bool(good))
    return ok


# ---------------------------------------------------------------------------------------------------
def check_multitracker(runner):
    # Channels 1..4: volume modules whose level (dB, 0..30 here) is renamed "L-<c>" and whose output is
    # renamed "VuOut<c>"; two meters "VU-1" and "VU-2".
    modules = [(12005, "LB", ""), (12004, "MT", "")]
    links = [(0, "Mono Out", 1, "Mono In")]
    for c in range(1, 5):
        modules.append((2, "C%d" % c, '<PARAM name="L-%d" val="%d" min="0" max="30"/><OM name="VuOut%d"/>'
                        % (c, 3 * c, c)))
        links.append((0, "Mono Out", 3 + c, "In"))
    for s in (1, 2):
        modules.append((97, "M%d" % s, '<PARAM name="VU-%d" val="0" min="-60" max="0"/>' % s))
    changes = [(200, "MT/ScrollRight=1"), (201, "MT/ScrollRight=0"), (400, "MT/Level1=12")]
    traces = ["MT/Level1", "MT/Level2", "C2/L-2", "C1/L-1", "M1/VU-1"]
    _, rows = runner.run(algorithm(modules, links), ["--length", str(600 * SLICE), "--signal", "sine:1000:0.1"]
                         + sets(changes), traces=traces)

    def at(slice_index, column):
        return number(rows[SLICE * slice_index], column)

    gain = lambda db: 0.1 * 10 ** (db / 20.0)
    checks = [
        ("strip 1 takes L-1's value, strip 2 L-2's", at(100, "MT/Level1") == 3.0 and at(100, "MT/Level2") == 6.0),
        ("VU-1 reads VuOut1 (%.4f)" % at(199, "M1/VU-1"), abs(at(199, "M1/VU-1") - gain(3)) < 0.02 * gain(3)),
        ("a scroll binds strip 1 to L-2", at(300, "MT/Level1") == 6.0 and at(300, "MT/Level2") == 9.0),
        ("VU-1 reads VuOut2 after the scroll (%.4f)" % at(399, "M1/VU-1"),
         abs(at(399, "M1/VU-1") - gain(6)) < 0.02 * gain(6)),
        ("a change of Level1 reaches L-2, not L-1", at(500, "C2/L-2") == 12.0 and at(500, "C1/L-1") == 3.0),
    ]
    ok = True
    for label, good in checks:
        ok &= line(label, "", bool(good))
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runner", required=True, help="path of the engine-runner program")
    args = parser.parse_args()
    ok = True
    with tempfile.TemporaryDirectory(prefix="recording-reference-") as folder:
        runner = Runner(args.runner, folder)
        ok &= check_every_id(runner)
        ok &= check_recorder(runner, False)
        ok &= check_recorder(runner, True)
        ok &= check_transport(runner)
        ok &= check_multitracker(runner)
    print("recording reference: %s" % ("ok" if ok else "FAIL"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
