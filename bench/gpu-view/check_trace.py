#!/usr/bin/env python3
"""Judges a run of trace_check under draw_trace.so (GPU_VIEW_FROM=2): every program it drew in frame
2 must be in the trace with its pass, draws, fragments and vertices as trace_check expects, frame by
frame in frames.txt as well; the program of frame 1 only in frames.txt, the one drawn before the
clip nowhere. Every program with a fragment stage must have each family's statistics, joined to
the right program: trace_check's program k runs k sines, so its size must grow with k (Intel's
instructions, AMD's code bytes).

usage: check_trace.py EXPECT TRACE_DIR LABEL intel|amd MAP LOG [LABEL intel|amd MAP LOG ...]
EXPECT holds trace_check's lines (see trace_check.c)."""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the repository
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from report import estimate_width, read_amd_stats, read_draws, read_frames, read_map, read_stats  # noqa: E402


def by_program(rows):
    found = {}  # GL program name -> [(key, pass, draws, fragments, counted, vertices)]
    for key, names, index, count, fragments, counted, vertices in rows:
        for name in names.split(','):
            found.setdefault(int(name), []).append((key, index, count, fragments, counted, vertices))
    return found


def size_of(kind, built, stats, key):
    """The compiled size of a program's fragment stage, or the reason there is none."""
    name, outcome = built.get(key, (0, 'not compiled'))
    if outcome != 'linked':
        return outcome
    if kind == 'amd':
        s = stats.get(key, 'no statistics')
        if not isinstance(s, dict):
            return s
        return s['code'] if s['w64'] else 'no ACO figures'
    s = stats.get(name)
    return s[estimate_width(s)][0] if s else 'no statistics'


def main(expect_path, trace, families):
    _, draws, counted_frames = read_draws(trace)
    found = by_program(draws)
    frames = {n: by_program(rows) for n, rows in read_frames(trace).items()}
    compiled = [(label, kind, read_map(m), read_amd_stats(log) if kind == 'amd' else read_stats(log))
                for label, kind, m, log in families]
    failures, checked, ranked = [], 0, []
    if counted_frames != (2, 2):
        failures.append(f'draws.txt counts frames {counted_frames}, not (2, 2)')
    for line in open(expect_path):
        f = line.split(maxsplit=8)
        if f and f[0] == 'absent':
            program = int(f[1])
            if program in found or any(program in rows for rows in frames.values()):
                failures.append(f'program {program}, drawn before the clip started, is in the trace')
            continue
        if f and f[0] == 'uncounted':
            program, frame, fragments = int(f[1]), int(f[2]), int(f[3])
            rows = frames.get(frame, {}).get(program, [])
            if program in found or [r[1:4] for r in rows] != [(-1, 1, fragments)]:
                failures.append(f'program {program} of frame {frame}: in draws.txt {found.get(program)}, '
                                f'in frames.txt {rows}, expected there only with {fragments} fragments')
            continue
        if not f or f[0] != 'expect':
            continue
        program, index, count, fragments, counted = int(f[1]), int(f[2]), int(f[3]), int(f[4]), f[5] == 'yes'
        vertices, rank, entry = int(f[6]), int(f[7]), f[8].strip()
        checked += 1
        rows = found.get(program, [])
        want = (index, count, max(fragments, 0), counted, vertices)
        if [r[1:] for r in rows] != [want]:
            failures.append(f'{entry}: program {program} traced as {[r[1:] for r in rows]}, expected [{want}]')
            continue
        if frames.get(2, {}).get(program, []) != rows:
            failures.append(f'{entry}: program {program} in frames.txt as {frames.get(2, {}).get(program)}, '
                            f'not as in draws.txt in frame 2')
        if fragments < 0:
            continue  # no fragment stage: nothing to compile
        key = rows[0][0]
        for label, kind, built, stats in compiled:
            size = size_of(kind, built, stats, key)
            if not isinstance(size, int):
                failures.append(f'{entry}: program {program} has no {label} statistics ({size})')
            elif rank >= 0:
                ranked.append((label, rank, size, entry))
    for label, *_ in families:
        sizes = sorted((rank, size, entry) for l, rank, size, entry in ranked if l == label)
        for (r0, s0, _), (r1, s1, e1) in zip(sizes, sizes[1:]):
            if s1 <= s0:
                failures.append(f'{label}: {e1} (chain {r1}) is no larger than chain {r0} ({s1} <= {s0}): '
                                f'statistics joined to the wrong program')
    for message in failures:
        print(f'FAIL {message}')
    print(f'trace check: {checked} draws, {len(families)} families, {len(failures)} failures')
    return 1 if failures or checked == 0 else 0


if __name__ == '__main__':
    a = sys.argv[1:]
    sys.exit(main(a[0], a[1], [tuple(a[i:i + 4]) for i in range(2, len(a), 4)]))
