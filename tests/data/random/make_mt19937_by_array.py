#!/usr/bin/env python3
"""Reference outputs of MT19937 seeded by its array initialisation.

Python's random module seeds from an integer by splitting it into 32-bit
words (least significant first) and running the array initialisation of the
reference generator; getrandbits(32) then returns the raw tempered output.
That makes it an independent implementation to check ours against.

Writes mt19937_by_array.tsv: case, output index (0-based), value.
"""
import random

def long_key():
    # Longer than the 624-word state, to cover the key-driven loop length.
    return [(i * 2654435761 + 12345) & 0xFFFFFFFF for i in range(700)]

CASES = {
    "ref": [0x123, 0x234, 0x345, 0x456],
    "one": [5489],
    "long": long_key(),
}
INDICES = list(range(10)) + list(range(620, 631)) + list(range(1240, 1251)) + [1999]

def key_to_int(key):
    assert key[-1] != 0, "top word must be non-zero to keep the key length"
    return sum(w << (32 * i) for i, w in enumerate(key))

with open("mt19937_by_array.tsv", "w") as out:
    out.write("case\tindex\tvalue\n")
    for name, key in CASES.items():
        rng = random.Random()
        rng.seed(key_to_int(key))
        outputs = [rng.getrandbits(32) for _ in range(max(INDICES) + 1)]
        for i in INDICES:
            out.write(f"{name}\t{i}\t{outputs[i]}\n")
