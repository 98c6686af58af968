#!/usr/bin/python3
"""Writes the pad sampler's built-in kit: synthesised sounds of our own making.

    gen_sample_kit.py OUTPUT_FOLDER

makes OUTPUT_FOLDER/Samples with
    Drones/Drone 1.wav .. Drone 4.wav            four 4-second drones (they loop)
    Just/Group 1..4/<instrument> 1..11.wav       eleven notes per group, in just intonation
    Equal/Group 1..4/<instrument> 1..11.wav      the same notes in equal temperament
as 16-bit mono WAV at 44100 Hz. The instruments are bells, plucked strings, glass and marimba;
note k of a group sounds the k-th of the notes 56, 58, 60, 61, 62, 63, 65, 66, 67, 68 and 70.
The output is the same on every run.
"""

import sys
import wave
from pathlib import Path

import numpy as np

RATE = 44100
NOTES = [56, 58, 60, 61, 62, 63, 65, 66, 67, 68, 70]
DRONE_NOTES = [46, 34, 41, 39]
INSTRUMENTS = ["Bell", "Pluck", "Glass", "Marimba"]

# Five-limit ratios above C for the twelve semitones.
JUST = [1, 16 / 15, 9 / 8, 6 / 5, 5 / 4, 4 / 3, 45 / 32, 3 / 2, 8 / 5, 5 / 3, 9 / 5, 15 / 8]


def equal_hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def just_hz(note):
    c = equal_hz(60) * 2.0 ** ((note // 12) - 5)
    return c * JUST[note % 12]


def partials(freq, seconds, recipe):
    """A sum of (ratio, level, decay per second) partials, with a 2 ms onset."""
    t = np.arange(int(seconds * RATE)) / RATE
    out = np.zeros_like(t)
    for ratio, level, decay in recipe:
        f = freq * ratio
        if f < RATE / 2:
            out += level * np.sin(2 * np.pi * f * t) * np.exp(-decay * t)
    onset = np.minimum(1.0, t / 0.002)
    return out * onset


def instrument(name, freq):
    if name == "Bell":
        return partials(freq, 1.5, [(1, 1, 3), (2.76, 0.5, 5), (5.4, 0.3, 8), (8.93, 0.15, 12)])
    if name == "Pluck":
        return partials(freq, 1.0, [(k, 1.0 / k, 4 + 3 * k) for k in range(1, 12)])
    if name == "Glass":
        return partials(freq, 1.2, [(1, 1, 2.5), (2.32, 0.4, 4), (4.25, 0.2, 7)])
    return partials(freq, 0.8, [(1, 1, 6), (4, 0.4, 20), (9.9, 0.1, 40)])


def drone(freq, seconds=4.0):
    t = np.arange(int(seconds * RATE)) / RATE
    out = np.zeros_like(t)
    for k in range(1, 9):
        for detune in (-0.15, 0.0, 0.15):
            out += np.sin(2 * np.pi * (freq * k + detune) * t + k) / (k * 3)
    swell = 0.6 + 0.4 * np.sin(2 * np.pi * 0.25 * t)
    return out * swell


def write(path, samples):
    path.parent.mkdir(parents=True, exist_ok=True)
    peak = np.max(np.abs(samples))
    data = np.round(samples / peak * 0.7 * 32767).astype("<i2")
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = Path(sys.argv[1]) / "Samples"
    for k, note in enumerate(DRONE_NOTES):
        write(root / "Drones" / f"Drone {k + 1}.wav", drone(equal_hz(note)))
    for tuning, hz in (("Just", just_hz), ("Equal", equal_hz)):
        for g, name in enumerate(INSTRUMENTS):
            for j, note in enumerate(NOTES):
                write(root / tuning / f"Group {g + 1}" / f"{name} {j + 1}.wav", instrument(name, hz(note)))


if __name__ == "__main__":
    main()
