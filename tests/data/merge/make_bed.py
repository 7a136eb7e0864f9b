#!/usr/bin/env python3
"""Writes NAME.bed from NAME.geno for every NAME.geno given (variant-major BED).

NAME.geno holds one line per variant of NAME.bim, in its order, with one code
per sample of NAME.fam: the copies of the BIM column-5 allele (0, 1, 2) or
'.' for a missing call."""
import sys

CODE = {'2': 0, '.': 1, '1': 2, '0': 3}

for geno in sys.argv[1:]:
    name = geno[:-len('.geno')]
    out = bytearray(b'\x6c\x1b\x01')
    for line in open(geno):
        calls = line.split()
        if not calls:
            continue
        block = bytearray((len(calls) + 3) // 4)
        for i, c in enumerate(calls):
            block[i // 4] |= CODE[c] << (2 * (i % 4))
        out += block
    open(name + '.bed', 'wb').write(out)
