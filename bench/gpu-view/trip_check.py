#!/usr/bin/env python3
"""Checks the measured execution of the GPU view.

  trip_check.py fixture TRIPS [--trace DIR] [--map MAP --log LOG]
      The fixture's counts (trip_fixture over trip_fixture.glsl, frame 2 counted) against the
      ones worked out here from each pixel's position: per loop the mean and range of the
      groups' largest trips and the share of groups running it, per side the share of groups
      entering it and the mean of their largest entries, the discard's survivors; the key and
      the draws, fragments and vertices against the view's trace of both frames (DIR); the
      join of its Intel build (MAP, LOG).
  trip_check.py cases RUN_DIR [--gpu tgl]
      Every program drawn in RUN_DIR/case*/ on the counted frames (trips.txt) joins Intel's
      assembly (RUN_DIR/intel-GPU.map, .log): every loop of the assembly has a counted loop, and
      at 10 trips and every side entered the join gives the printed static cycles back.
Exit status 1 on a mismatch."""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measured  # noqa: E402

WIDTH, HEIGHT = 64, 32

# The fixture's counted structure, in the rewriter's numbering (loops L, branches B with sides
# 2j then and 2j + 1 else; sizes in tokens).
# What Intel's compiler keeps of it: every loop (their trips vary), the ?: and the && that call
# functions with loops, late()'s early return; the rest become selects (the continue too) and a
# HALT. Per construct of the assembly, in order, the loops' own exit tests left out.
JOIN = ['L0', 'L1', 'L2', 'B2', 'L4', 'L5', 'B3', 'B7', 'L6', 'L3']
STRUCTURE = ('L0@main[ ] L1@main[ L2@main[ ] ] Bi0:4:17[ | Bi1:4:4[ | ] ] Bt2:35:35[ L4@steps[ ] | L5@steps[ ] ] '
             'Ba3:56:0[ Bi7:3:36[ | L6@late[ Bi8:2:4[ | ] ] ] | ] Bi4:4:0[ | ] L3@main[ ] Bo5:0:7[ | ] '
             'Bi6:2:0[ D | ] E')


def pixel_counts(x, y):
    """(loops, sides, survives) of one pixel of the fixture at shift 0: how often it runs each
    loop body and enters each branch side, worked out from the shader's text by hand."""
    v = y % 5
    even = (x & 1) == 0
    late_runs = even and v >= 2
    loops = [
        x % 7,                               # L0
        x % 3,                               # L1
        (x % 3) * (y % 3),                   # L2, all its trips in the pixel
        1 + (x + y) % 3,                     # L3, the do-while runs once before its test
        y % 4 if x < 24 else 0,              # L4, steps() called where x < 24
        x % 5 if x >= 24 else 0,             # L5, steps() called where x >= 24
        v if late_runs else 0,               # L6, late()'s while
    ]
    late = (v - 1) if late_runs else 0.5     # every k but 2 adds 1
    discarded = x >= 56 or x == y
    sides = [
        y < 8, y >= 8,                       # B0 if / else
        8 <= y < 20, y >= 20,                # B1 the else's if / else
        x < 24, x >= 24,                     # B2 ?:
        even, not even,                      # B3 &&: the right operand runs / false
        even and late > 1.0, not (even and late > 1.0),  # B4 the if on the &&
        x >= 56, x < 56,                     # B5 ||: true / the right operand runs
        discarded, not discarded,            # B6 the if holding the discard
        even and v < 2, late_runs,           # B7 late()'s early return / the rest
        1 if late_runs else 0, (v - 1) if late_runs else 0,  # B8 k == 2: continue / on
    ]
    return loops, [int(s) for s in sides], not discarded


def expected():
    groups = {}
    for y in range(HEIGHT):
        for x in range(WIDTH):
            loops, sides, survives = pixel_counts(x, y)
            g = groups.setdefault((x // 4, y // 4), [[0] * len(loops), [0] * len(sides), 0])
            g[0] = [max(a, b) for a, b in zip(g[0], loops)]
            g[1] = [max(a, b) for a, b in zip(g[1], sides)]
            g[2] = max(g[2], int(survives))
    n = len(groups)
    loop_values = list(zip(*(g[0] for g in groups.values())))
    side_values = list(zip(*(g[1] for g in groups.values())))
    return {
        'groups': n,
        'loops': [sum(v) / n for v in loop_values],
        'range': [(min((x for x in v if x), default=0), max(v)) for v in loop_values],
        'reached': [sum(1 for x in v if x) / n for v in loop_values],
        'sides': [sum(1 for x in v if x) / n for v in side_values],
        'entries': [sum(v) / n for v in side_values],
        'end': sum(g[2] for g in groups.values()) / n,
    }


def close(a, b):
    return a is not None and abs(a - b) <= 5e-5


def check_fixture(trips_path, trace, map_path, log_path):
    failures = []
    counted = measured.read_trips(trips_path)
    if len(counted) != 1:
        return [f'{len(counted)} programs counted, not the fixture alone']
    key, t = next(iter(counted.items()))
    if t.uncounted:
        return [f'the fixture was not counted: {t.uncounted}']
    with open(trips_path) as f:
        text = f.read()
    structure = next(line.split(' ', 2)[2].strip() for line in text.splitlines() if line.startswith('structure'))
    if structure != STRUCTURE:
        failures.append(f'structure\n  {structure}\nnot\n  {STRUCTURE}')
    if ' draws 1 lost 0 ' not in text:
        failures.append('not one draw counted: the frame before the counted one leaked in, or a draw was lost')
    want = expected()
    if t.groups != want['groups']:
        failures.append(f'groups {t.groups}, not {want["groups"]}')
    for name in ('loops', 'sides', 'entries'):
        got, exp = getattr(t, name), want[name]
        if len(got) != len(exp) or not all(close(a, b) for a, b in zip(got, exp)):
            failures.append(f'{name} {got}, not {[round(x, 4) for x in exp]}')
    if t.range != want['range']:
        failures.append(f'range {t.range}, not {want["range"]}')
    if not all(close(a, b) for a, b in zip(t.reached, want['reached'])) or len(t.reached) != len(want['reached']):
        failures.append(f'reached {t.reached}, not {want["reached"]}')
    if not close(t.end, want['end']):
        failures.append(f'end {t.end}, not {want["end"]:.4f}')
    if trace:
        if not os.path.exists(os.path.join(trace, 'programs', f'{key}.txt')):
            failures.append(f'key {key} is not the key of the view\'s trace')
        # The trace saw both frames' draws, the counts the second one's.
        traced = [row for row in measured.read_draws(trace) if row[0] == key]
        _, _, drawn = measured.read_drawn(trips_path)
        if len(traced) != 1 or len(drawn) != 1 or traced[0][2] != 2 * drawn[0][2] or \
                traced[0][3] != 2 * drawn[0][3] or traced[0][4] != 2 * drawn[0][4]:
            failures.append(f'drawn on the counted frame {drawn}, not half of the trace\'s {traced}')
    if map_path and log_path:
        built = measured.read_map(map_path)
        if key not in built or built[key][1] != 'linked':
            failures.append('the fixture did not build on Intel\'s driver')
        else:
            r = measured.evaluate_program(log_path, built[key][0], 16, t)
            print(f'fixture on Intel: static {r.static} cycles, measured {r.measured}; {r.note()}')
            if r.measured is None or 'no join' in r.note():
                failures.append(f'the fixture does not join: {r.note()}')
            elif r.join != JOIN:
                failures.append(f'the fixture joins as {r.join}, not {JOIN}')
    if not failures:
        print(f'fixture counts as worked out: {want["groups"]} groups, {len(want["loops"])} loops, '
              f'{len(want["sides"])} sides')
    return failures


def check_cases(run, gpu):
    failures = []
    map_path, log_path = f'{run}/intel-{gpu}.map', f'{run}/intel-{gpu}.log'
    built = measured.read_map(map_path)
    cases = sorted(d for d in os.listdir(run) if d.startswith('case'))
    for case in cases:
        folder = os.path.join(run, case)
        counted = measured.read_trips(os.path.join(folder, 'trips.txt'))
        _, _, rows = measured.read_drawn(os.path.join(folder, 'trips.txt'))
        drawn = sorted({row[0] for row in rows if row[2]})
        for key in drawn:
            if key not in built or built[key][1] != 'linked':
                failures.append(f'{case} {key}: not built on Intel\'s driver')
                continue
            r = measured.evaluate_program(log_path, built[key][0], 16, counted.get(key))
            ok = r.measured is not None and 'no join' not in r.note()
            line = f'{case} {key}: static {r.static}, from blocks {r.static_from_blocks}, ' \
                   f'measured {r.measured:.0f}' if r.measured is not None else \
                   f'{case} {key}: static {r.static}, from blocks {r.static_from_blocks}, measured -'
            print(f'{line}; {r.note()}')
            if not ok or r.static != r.static_from_blocks:
                failures.append(f'{case} {key}: {r.note()}')
    return failures


def main():
    args = sys.argv[1:]
    if len(args) < 2 or args[0] not in ('fixture', 'cases'):
        print(__doc__, file=sys.stderr)
        return 2
    opts = dict(zip(args[2::2], args[3::2]))
    if args[0] == 'fixture':
        failures = check_fixture(args[1], opts.get('--trace'), opts.get('--map'), opts.get('--log'))
    else:
        failures = check_cases(args[1], opts.get('--gpu', 'tgl'))
    for f in failures:
        print(f'FAIL: {f}')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
