#!/usr/bin/env python3
"""The GPU view's tables: per program and pass, Intel's compile statistics joined with the fragments
each program shaded, and the frame's estimated EU cycles, per pass and in total.

usage: report.py --title TITLE --frames N --trace DIR [--passes NAME,NAME,...]
                 --gen LABEL MAP LOG [--gen LABEL MAP LOG ...] [--cpu TEXT]

DIR is a folder written by draw_trace.so (draws.txt, programs/). Per --gen, MAP is the standard
output of compile_programs (program KEY -> GL name there) and LOG its standard error under
INTEL_DEBUG=fs,vs. --passes names the passes in the order of the plugin's pass timers; without it
every program is shown under "-".

Columns, per program and pass: SIMD widths compiled; instructions, cycles and spills:fills of the
fragment stage's width the estimate uses; draws, fragments and vertices shaded per frame;
estimated EU cycles per frame, both stages. The estimate per program: cycles of the SIMD16
fragment build (the widest width up to 16 when there is no SIMD16 build) / that width *
fragments, plus the vertex stage's cycles / its width (8) * vertices. A table of the vertex
stages follows."""
import argparse
import re
import sys

NATIVE = re.compile(r'^Native code for .*\b(fragment|vertex) shader GLSL(\d+) \(sha1 ')
STATS = re.compile(r'^SIMD(\d+) shader: (\d+) instructions\. (\d+) loops\. (\d+) cycles\. (\d+):(\d+) spills:fills')


def read_draws(folder):
    """(pass timers seen, [(key, names, pass, draws, fragments, counted, vertices)]) from draws.txt."""
    timers, rows = 0, []
    pattern = re.compile(r'record (\w+) names (\S+) pass (-?\d+) draws (\d+) fragments (\d+) counted (yes|no)'
                         r'(?: vertices (\d+))?')
    with open(f'{folder}/draws.txt') as f:
        for line in f:
            m = pattern.match(line)
            if m:
                rows.append((m[1], m[2], int(m[3]), int(m[4]), int(m[5]), m[6] == 'yes', int(m[7] or 0)))
            elif line.startswith('timers '):
                timers = int(line.split()[1])
    return timers, rows


def read_map(path):
    """key -> (GL name, outcome text)."""
    built = {}
    with open(path) as f:
        for line in f:
            m = re.match(r'program (\w+) name (\d+) (.*)', line.rstrip('\n'))
            if m:
                built[m[1]] = (int(m[2]), m[3])
    return built


def read_stats(path, stage='fragment'):
    """GL name -> {width: (instructions, loops, cycles, spills, fills)} of one stage."""
    stats, current = {}, None
    with open(path, errors='replace') as f:
        for line in f:
            m = NATIVE.match(line)
            if m:
                current = int(m[2]) if m[1] == stage else None
                continue
            m = STATS.match(line)
            if m and current is not None:
                width, ins, loops, cycles, spills, fills = map(int, m.groups())
                stats.setdefault(current, {})[width] = (ins, loops, cycles, spills, fills)
    return stats


def has_fragment_stage(folder, key):
    try:
        with open(f'{folder}/programs/{key}.txt', errors='replace') as f:
            return any(line.startswith('stage 0x8b30 ') for line in f)
    except OSError:
        return None  # not known: judged by its statistics


def estimate_width(widths):
    below = [w for w in widths if w <= 16]
    return 16 if 16 in widths else (max(below) if below else min(widths))


def pass_name(index, names):
    if index < 0:
        return 'outside' if names else '-'
    return names[index] if index < len(names) else f'timer {index}'


def mega(x):
    return f'{x / 1e6:,.1f} M'


def vertex_cost(vstats, name, per_frame):
    """(instructions, cycles, width, EU cycles) of a program's vertex stage, or None without
    statistics. Vertex threads run 8 vertices (SIMD8) on the generations the view knows."""
    s = vstats.get(name)
    if not s:
        return None
    width = min(s)
    ins, _, cycles, _, _ = s[width]
    return ins, cycles, width, cycles / width * per_frame


def table(title, frames, trace, draws, built, stats, vstats, passes):
    rows, vertex_rows, missing, unknown_vertices = [], [], [], []
    for key, names, index, count, fragments, counted, vertices in draws:
        if count == 0:  # drawn only before the clip started (vrkhost render's warm-up)
            continue
        per_frame = fragments / frames
        vertices_per_frame = vertices / frames
        program = f'{names.split(",")[0]} {key[:8]}'
        name, outcome = built.get(key, (0, 'not compiled'))
        s = stats.get(name) if outcome == 'linked' else None
        v = vertex_cost(vstats, name, vertices_per_frame) if outcome == 'linked' else None
        vcost = v[3] if v else 0.0
        if v:
            vertex_rows.append((index, vcost, program, v[0], v[1], v[2], vertices_per_frame))
        elif vertices:
            unknown_vertices.append(program)
        if has_fragment_stage(trace, key) is False and fragments == 0:  # transform feedback, say
            rows.append((index, vcost, program, 'no FS', '-', '-', '-', count / frames, 0, vertices_per_frame))
            continue
        if not s:
            reason = outcome if outcome != 'linked' else 'no fragment statistics'
            missing.append(f'{program}: {reason}')
            rows.append((index, None, program, '-', '-', '-', '-', count / frames, per_frame if counted else None,
                         vertices_per_frame))
            continue
        width = estimate_width(s)
        ins, _, cycles, spills, fills = s[width]
        cost = cycles / width * per_frame + vcost if counted else None
        if not counted:
            missing.append(f'{program}: fragments not counted (no query on the rendering driver)')
        widths = ','.join(str(w) for w in sorted(s))
        rows.append((index, cost, program, widths, ins, cycles, f'{spills}:{fills}', count / frames,
                     per_frame if counted else None, vertices_per_frame))

    print(title)
    print('draws, fragments and vertices shaded and estimated EU cycles (both stages) are per frame')
    head = f"{'program':<17}{'pass':<8}{'SIMD':<9}{'instr':>6}{'cycles':>8}{'spill:fill':>11}{'draws':>6}" \
           f"{'fragments':>12}{'vertices':>10}{'EU cycles':>13}"
    print(head)
    print('-' * len(head))
    order = lambda r: (r[0] if r[0] >= 0 else 1 << 20, -(r[1] or 0))
    per_pass, total = {}, 0.0
    for index, cost, program, widths, ins, cycles, sf, d, frags, verts in sorted(rows, key=order):
        fr = f'{frags:,.0f}' if frags is not None else '-'
        c = mega(cost) if cost is not None else '-'
        print(f'{program:<17}{pass_name(index, passes):<8}{widths:<9}{ins:>6}{cycles:>8}{sf:>11}{d:>6.1f}{fr:>12}'
              f'{verts:>10,.0f}{c:>13}')
        if cost is not None:
            per_pass[index] = per_pass.get(index, 0.0) + cost
            total += cost
    print('-' * len(head))
    if passes or len(per_pass) > 1:
        for k in range(len(passes)):
            per_pass.setdefault(k, 0.0)
        for index in sorted(per_pass, key=lambda i: i if i >= 0 else 1 << 20):
            share = 100 * per_pass[index] / total if total else 0
            print(f'pass {pass_name(index, passes):<12}{mega(per_pass[index]):>13} {share:5.1f} %')
    print(f'frame total      {total / 1e9:>11.3f} G EU cycles')
    if vertex_rows:
        in_total = sum(r[1] for r in vertex_rows)
        print(f'of which vertex stages {mega(in_total):>13}, the largest:')
        for index, vcost, program, ins, cycles, width, verts in sorted(vertex_rows, key=lambda r: -r[1])[:5]:
            print(f'  {program:<17}{pass_name(index, passes):<8}SIMD{width:<5}{ins:>6}{cycles:>8}{verts:>12,.0f} vertices'
                  f'{mega(vcost):>13}')
    for program in unknown_vertices:
        print(f'vertex stage not in the total: {program} (no vertex statistics: a program pipeline\'s, say)')
    for m in missing:
        print(f'NOT IN THE TOTAL: {m}')
    print()
    return total, missing


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--title', required=True)
    p.add_argument('--frames', type=int, required=True)
    p.add_argument('--trace', required=True)
    p.add_argument('--passes', default='')
    p.add_argument('--gen', nargs=3, action='append', metavar=('LABEL', 'MAP', 'LOG'), required=True)
    p.add_argument('--cpu', default='')
    a = p.parse_args()
    passes = [n for n in a.passes.split(',') if n]
    timers, draws = read_draws(a.trace)
    if not draws:
        print(f'error: no draw was traced in {a.trace}', file=sys.stderr)
        return 1
    if passes and timers != len(passes):
        print(f'warning: {timers} pass timers seen, not the {len(passes)} passes named: the pass column may be off\n')
    incomplete = False
    for label, map_path, log_path in a.gen:
        _, missing = table(f'{a.title} -- {label}', a.frames, a.trace, draws, read_map(map_path), read_stats(log_path),
                           read_stats(log_path, 'vertex'), passes)
        incomplete |= bool(missing)
    if a.cpu:
        print(f'{a.cpu}\n')
    return 2 if incomplete else 0


if __name__ == '__main__':
    sys.exit(main())
