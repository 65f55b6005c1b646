#!/usr/bin/env python3
"""Judges a run of trace_check under draw_trace.so: every program it drew must be in the trace with
its pass, draws, fragments and vertices as trace_check expects, and every one with a fragment stage
must have Intel compile statistics for each GPU.

usage: check_trace.py EXPECT TRACE_DIR LABEL MAP LOG [LABEL MAP LOG ...]
EXPECT holds trace_check's lines: expect PROGRAM PASS DRAWS FRAGMENTS COUNTED VERTICES ENTRY-POINT."""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the repository
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from report import read_draws, read_map, read_stats  # noqa: E402


def main(expect_path, trace, gens):
    _, draws = read_draws(trace)
    found = {}  # GL program name -> (key, pass, draws, fragments, counted, vertices)
    for key, names, index, count, fragments, counted, vertices in draws:
        for name in names.split(','):
            found.setdefault(int(name), []).append((key, index, count, fragments, counted, vertices))
    compiled = [(label, read_map(m), read_stats(log)) for label, m, log in gens]
    failures, checked = [], 0
    for line in open(expect_path):
        f = line.split(maxsplit=7)
        if not f or f[0] != 'expect':
            continue
        program, index, count, fragments, counted = int(f[1]), int(f[2]), int(f[3]), int(f[4]), f[5] == 'yes'
        vertices, entry = int(f[6]), f[7].strip()
        checked += 1
        rows = found.get(program, [])
        want = (index, count, max(fragments, 0), counted, vertices)
        if [r[1:] for r in rows] != [want]:
            failures.append(f'{entry}: program {program} traced as {[r[1:] for r in rows]}, expected [{want}]')
            continue
        if fragments < 0:
            continue  # no fragment stage: nothing to compile
        key = rows[0][0]
        for label, built, stats in compiled:
            name, outcome = built.get(key, (0, 'not compiled'))
            if outcome != 'linked' or 16 not in stats.get(name, {}) and 8 not in stats.get(name, {}):
                failures.append(f'{entry}: program {program} has no {label} statistics ({outcome})')
    for message in failures:
        print(f'FAIL {message}')
    print(f'trace check: {checked} draws, {len(failures)} failures')
    return 1 if failures or checked == 0 else 0


if __name__ == '__main__':
    a = sys.argv[1:]
    sys.exit(main(a[0], a[1], [tuple(a[i:i + 3]) for i in range(2, len(a), 3)]))
