#!/usr/bin/env python3
"""Reference seeds of the random streams keyed by a run's seed and a name.

The seed of a stream is splitmix64(fnv1a64(key) ^ splitmix64(seed)): the
key's 64-bit FNV-1a hash (offset basis 14695981039346656037, prime
1099511628211, over the key's bytes) and the splitmix64 finaliser (Steele,
Lea and Flood), written here from their published definitions with Python's
integers, apart from the program's C++.  The first rows check the two steps
on their published values: FNV-1a 64 of "" and "a", and the first output of
the splitmix64 generator seeded with 0.

Writes keyed_stream_seed.tsv: seed, key (as written; "" for the empty key),
the stream's seed in hexadecimal.
"""
M = (1 << 64) - 1


def splitmix64(x):
    x = (x + 0x9E3779B97F4A7C15) & M
    x = ((x ^ (x >> 30)) * 0xBF58476D1CE4E5B9) & M
    x = ((x ^ (x >> 27)) * 0x94D049BB133111EB) & M
    return x ^ (x >> 31)


def fnv1a64(key):
    h = 14695981039346656037
    for b in key.encode("utf-8"):
        h = ((h ^ b) * 1099511628211) & M
    return h


assert fnv1a64("") == 0xCBF29CE484222325
assert fnv1a64("a") == 0xAF63DC4C8601EC8C
assert splitmix64(0) == 0xE220A8397B1DCDAF

CASES = [
    (0, ""),
    (0, "GENE001"),
    (5, "GENE001"),
    (5, "GENE002"),
    (6, "GENE001"),
    (4294967295, "GENE001"),
    (11, "BRCA2"),
    (11, "brca2"),
    (1, "a gene name with spaces and \u00e9"),
    (1, "x" * 300),
]

with open("keyed_stream_seed.tsv", "w") as out:
    out.write("SEED\tKEY\tSTREAM\n")
    for seed, key in CASES:
        out.write("%d\t%s\t%016x\n" % (seed, key, splitmix64(fnv1a64(key) ^ splitmix64(seed))))
