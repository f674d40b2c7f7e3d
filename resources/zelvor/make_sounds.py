#!/usr/bin/env python3
"""Writes the console's three sounds (16-bit PCM mono WAV) next to this script."""
import math
import os
import struct
import wave

RATE = 22050


def envelope(i, n, attack=0.008, release=0.03):
    t, end = i / RATE, n / RATE
    a = min(1.0, t / attack) if attack else 1.0
    r = min(1.0, (end - t) / release) if release else 1.0
    return max(0.0, min(a, r))


def tone(freq, seconds, level=0.45, harmonics=(1.0,), decay=0.0):
    n = int(RATE * seconds)
    out = []
    for i in range(n):
        t = i / RATE
        v = sum(h * math.sin(2 * math.pi * freq * (k + 1) * t) for k, h in enumerate(harmonics))
        v /= sum(abs(h) for h in harmonics)
        if decay:
            v *= math.exp(-t / decay)
        out.append(v * level * envelope(i, n))
    return out


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def write(name, samples):
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples))


# Alarm: high-low two-tone, twice.
write("Warn.wav", tone(988, 0.085) + tone(740, 0.085) + silence(0.01) + tone(988, 0.085) + tone(740, 0.085))
# Reading in the window: a soft short blip.
write("Normal.wav", tone(1320, 0.1, level=0.3, decay=0.035))
# Failed measurement: a low buzz (odd harmonics of a low note).
write("Error.wav", tone(150, 0.3, level=0.4, harmonics=(1.0, 0.0, 0.45, 0.0, 0.25, 0.0, 0.12)))
