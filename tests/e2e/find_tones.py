#!/usr/bin/env python3
"""Finds the tones in a recording by zero crossings, and checks them.

The recording is raw signed 16-bit little-endian mono samples. A tone is a run
of half periods (from one zero crossing to the next) of about equal length;
sound stops where the samples stay near zero for a while.

  find_tones.py FILE [--rate N]           prints one tone a line: start ms, Hz, ms, and
                                          "joined" when it follows the one before without a gap
  find_tones.py FILE --expect TONES...    exits 1 unless these tones appear in this
                                          order, each "HZ/MS" or several joined by "+"
                                          ("550/100+660/100": one right after the other)
  find_tones.py FILE --only TONES...      the same, and there are no other tones
"""

import argparse
import struct
import sys

THRESHOLD = 1000          # below this a sample counts as silence
SILENCE_MS = 8            # quiet this long ends a sound (a shorter drop is a late buffer)
GAP_MS = 1                # quiet this long inside a sound parts the half periods around it
PITCH_STEP = 0.06         # a half period this much off the tone's mean starts a new tone
MIN_HALF_PERIODS = 3      # shorter runs are the wobble where one pitch turns into the next
SAME_PITCH = 0.02         # joined pieces this close in pitch are one tone cut by a glitch


def read_samples(path):
    data = open(path, "rb").read()
    return struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])


def sounds(samples, rate):
    """The stretches of sound: (first frame, frame after the last, edges), where
    the edges are the zero crossings and the ends of short quiet gaps, each
    (frame, True when a quiet gap starts there)."""
    quiet_limit = rate * SILENCE_MS // 1000
    gap_limit = rate * GAP_MS // 1000
    result = []
    start = None
    sign = 0
    edges = []
    last_loud = 0
    for i, s in enumerate(samples):
        level = 1 if s > THRESHOLD else -1 if s < -THRESHOLD else 0
        if level:
            if start is None:
                start, sign, edges = i, level, []
            elif i - last_loud > gap_limit:
                edges += [(last_loud + 1, True), (i, False)]
                sign = level
            elif level != sign:
                edges.append((i, False))
                sign = level
            last_loud = i
        elif start is not None and i - last_loud > quiet_limit:
            result.append((start, last_loud + 1, edges))
            start = None
    if start is not None:
        result.append((start, last_loud + 1, edges))
    return result


def split_tones(start, end, edges):
    """One stretch of sound as tones: [first frame, frame after the last,
    half-period lengths]. A quiet gap belongs to a tone that goes on at the
    same pitch after it (a late buffer); before another pitch it parts them."""
    edges = [(start, False)] + edges + [(end, False)]
    tones = []
    for (a, quiet), (b, _) in zip(edges, edges[1:]):
        if quiet:
            continue
        half = b - a
        if tones:
            halves = tones[-1][2]
            mean = sum(halves) / len(halves)
            if abs(half - mean) <= PITCH_STEP * mean:
                tones[-1][1] = b
                halves.append(half)
                continue
        tones.append([a, b, [half]])
    # A lone odd half period belongs to the tone before it (or after, at the start).
    merged = []
    for tone in tones:
        if merged and len(tone[2]) < MIN_HALF_PERIODS:
            merged[-1][1] = tone[1]
            merged[-1][2].extend(tone[2])
        elif merged and len(merged[-1][2]) < MIN_HALF_PERIODS:
            merged[-1] = [merged[-1][0], tone[1], merged[-1][2] + tone[2]]
        else:
            merged.append(tone)
    return merged


def join_glitches(tones):
    """A tone cut in two by a glitch of the sound server (a late buffer breaks
    one half period) is one tone: joined pieces of the same pitch are merged."""
    merged = []
    for tone in tones:
        if merged and tone[3]:
            at, hz, ms, joined = merged[-1]
            if abs(tone[1] - hz) <= SAME_PITCH * hz:
                total = tone[0] + tone[2] - at
                merged[-1] = (at, (hz * ms + tone[1] * tone[2]) / (ms + tone[2]), total, joined)
                continue
        merged.append(tone)
    return merged


def find_tones(samples, rate):
    """Tones as (start ms, Hz, ms, joined to the tone before)."""
    tones = []
    for start, end, edges in sounds(samples, rate):
        for n, (first, last, halves) in enumerate(split_tones(start, end, edges)):
            # The first and last half periods may be cut: measure the pitch on the inner ones.
            inner = halves[1:-1] or halves
            hz = rate / (2 * sum(inner) / len(inner))
            tones.append((first * 1000 / rate, hz, (last - first) * 1000 / rate, n > 0))
    return join_glitches(tones)


def parse_expect(texts):
    groups = []
    for group_text in texts:
        group = []
        for part in group_text.split("+"):
            hz, ms = part.split("/")
            group.append((float(hz), float(ms)))
        groups.append(group)
    return groups


def matches(tone, hz, ms):
    """Pitch within 3 %; length within 10 %, and for short tones a little more,
    above all upwards: a busy machine makes the program's own pauses longer."""
    _, got_hz, got_ms, _ = tone
    return (
        abs(got_hz - hz) <= 0.03 * hz
        and ms - max(1.0, 0.10 * ms) <= got_ms <= ms + max(4.0, 0.10 * ms)
    )


def check(tones, groups, only):
    """Finds each group, in order (with only: one right after the other, and
    nothing else); returns the problems."""
    i = 0
    for group in groups:
        found = False
        while i + len(group) <= len(tones):
            run = tones[i : i + len(group)]
            if all(matches(t, hz, ms) for t, (hz, ms) in zip(run, group)) and all(
                t[3] for t in run[1:]
            ):
                found = True
                i += len(group)
                break
            if only:
                break
            i += 1
        if not found:
            return ["not found in order: " + "+".join("%g/%g" % g for g in group)]
    if only and i < len(tones):
        return ["more tones than expected, from tone %d on" % (i + 1)]
    return []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("--rate", type=int, default=48000)
    parser.add_argument("--expect", nargs="+")
    parser.add_argument("--only", nargs="+")
    args = parser.parse_args()
    tones = find_tones(read_samples(args.file), args.rate)
    for start, hz, ms, joined in tones:
        print("%9.1f ms  %7.1f Hz  %7.1f ms%s" % (start, hz, ms, "  joined" if joined else ""))
    if args.expect or args.only:
        problems = check(tones, parse_expect(args.expect or args.only), bool(args.only))
        for p in problems:
            print(p, file=sys.stderr)
        return 1 if problems else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
