#!/usr/bin/env python3
"""The GPU view's tables for one case: per program and pass, each GPU family's compile statistics
joined with the fragments each program shaded, and the frame's estimate per family, per pass and in
total; then how the fragments of the debris programs build up over the clip.

usage: report.py --title TITLE --frames N --trace DIR [--passes NAME,NAME,...] [--debris-pass NAME]
                 --family LABEL intel|amd MAP LOG [--family ...] [--trips FILE] [--cpu TEXT]
                 [--totals FILE [--case NAME]]
       report.py --summary FILE

DIR is a folder written by draw_trace.so (draws.txt, frames.txt, programs/). Per --family, MAP is
the standard output of compile_programs (program KEY -> GL name there) and LOG its standard error:
Intel's compiler under INTEL_DEBUG=fs,vs, or radeonsi's under AMD_DEBUG=ps,stats,useaco,nooptvariant
and ACO_DEBUG=perfinfo. --passes names the passes in the order of the plugin's pass timers; without
it every program is shown under "-". N is the number of frames counted (draws.txt's own "frames"
line wins). --totals appends each family's frame total to FILE; --summary prints those as a table.

Intel, per program and pass: SIMD widths compiled; instructions, cycles and spills:fills of the
fragment stage's width the estimate uses; draws, fragments and vertices shaded per frame; EU cycles
per frame = cycles of the SIMD16 build (the widest width up to 16 when there is none) / that width x
fragments + the vertex stage's cycles / its width x vertices. With --trips (the trip counts measured
on llvmpipe) and measured.py beside this file, also the cycles and EU cycles at measured execution:
measured.measured_cycles(LOG, GL name, width, trips) gets the program's trip lines as a dict (the
"program" line's fields by name, the other lines' text by their first word) and answers one
thread's cycles at that width, or None.

AMD (ACO), per program and pass: wave size; VGPRs, Max Waves (occupancy per SIMD), scratch bytes,
code bytes, ACO's latency (cycles of one wave alone) and wave64_per_cycle (its throughput estimate
per SIMD, overlapping as many waves as occupancy and the program's use of each unit allow); SIMD
cycles per frame = fragments / 64 / wave64_per_cycle, the fragment stage only (ACO's statistics
name no program and a vertex stage shared by programs is compiled once)."""
import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written into the repository

NATIVE = re.compile(r'^Native code for .*\b(fragment|vertex) shader GLSL(\d+) \(')
STATS = re.compile(r'^SIMD(\d+) shader: (\d+) instructions\. (\d+) loops\. (\d+) cycles\. (\d+):(\d+) spills:fills')
END = re.compile(r'^compile_programs: end of program (\S+)')
ACO_STAGE = re.compile(r'^ACO shader stage: SW \((\w+)\)')
ACO_FIGURE = re.compile(r'^(latency|wave64_per_cycle): ([0-9.]+)')
AMD_STATS = re.compile(r'^Shader Stats: .*\bVGPRS: (\d+) Code Size: (\d+) .*\bScratch: (\d+) Max Waves: (\d+) '
                       r'.*\(PS, W(\d+)\)')


def read_draws(folder):
    """(pass timers seen, [(key, names, pass, draws, fragments, counted, vertices)], (first, last)
    frames counted or None) from draws.txt."""
    timers, rows, frames = 0, [], None
    with open(f'{folder}/draws.txt') as f:
        for line in f:
            row = record(line)
            if row:
                rows.append(row)
            elif line.startswith('timers '):
                timers = int(line.split()[1])
            elif line.startswith('frames '):
                frames = tuple(int(x) for x in line.split()[1:3])
    return timers, rows, frames


RECORD = re.compile(r'record (\w+) names (\S+) pass (-?\d+) draws (\d+) fragments (\d+) counted (yes|no)'
                    r'(?: vertices (\d+))?')


def record(line):
    m = RECORD.match(line)
    return (m[1], m[2], int(m[3]), int(m[4]), int(m[5]), m[6] == 'yes', int(m[7] or 0)) if m else None


def read_frames(folder):
    """{frame: [record rows]} from frames.txt, or {} without it."""
    frames = {}
    try:
        with open(f'{folder}/frames.txt') as f:
            for line in f:
                m = re.match(r'frame (\d+) (.*)', line)
                row = record(m[2]) if m else None
                if row:
                    frames.setdefault(int(m[1]), []).append(row)
    except OSError:
        pass
    return frames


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
    """Intel: GL name -> {width: (instructions, loops, cycles, spills, fills)} of one stage."""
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


def read_amd_stats(path):
    """AMD: key -> dict(vgprs, code, scratch, waves, wave, latency, w64) of the pixel shader, or the
    reason there is none. compile_programs ends each program's output with its end line; between
    two of them exactly one pixel-shader block must stand: radeonsi's "Shader Stats ... (PS, Wn)",
    after ACO's figures for the fragment stage."""
    stats = {}
    blocks, stage, figures = [], None, {}
    with open(path, errors='replace') as f:
        for line in f:
            m = END.match(line)
            if m:
                if len(blocks) == 1:
                    stats[m[1]] = blocks[0]
                else:
                    stats[m[1]] = f'{len(blocks)} pixel-shader statistics blocks'
                blocks, stage, figures = [], None, {}
                continue
            m = ACO_STAGE.match(line)
            if m:
                stage, figures = m[1], {}
                continue
            m = ACO_FIGURE.match(line)
            if m and stage == 'FS':
                figures[m[1]] = float(m[2])
                continue
            m = AMD_STATS.match(line)
            if m:
                vgprs, code, scratch, waves, wave = map(int, m.groups())
                blocks.append(dict(vgprs=vgprs, code=code, scratch=scratch, waves=waves, wave=wave,
                                   latency=figures.get('latency'), w64=figures.get('wave64_per_cycle')))
                stage, figures = None, {}
    return stats


def program_text(folder, key):
    try:
        with open(f'{folder}/programs/{key}.txt', errors='replace') as f:
            return f.read()
    except OSError:
        return None


def fragment_source(text):
    """The fragment stage's source in a recorded program, None without one."""
    at = text.find('stage 0x8b30 ') if text else -1
    if at < 0:
        return None
    header, _, rest = text[at:].partition('\n')
    return rest[:int(header.split()[2])]


def has_fragment_stage(folder, key):
    text = program_text(folder, key)
    return None if text is None else fragment_source(text) is not None  # None: judged by its statistics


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
    statistics."""
    s = vstats.get(name)
    if not s:
        return None
    width = min(s)
    ins, _, cycles, _, _ = s[width]
    return ins, cycles, width, cycles / width * per_frame


def measured_model(trips_path):
    """(cycles function, note): the cycles of a program at measured execution from measured.py and
    the trip counts in trips_path, or (None, why not)."""
    if not trips_path:
        return None, None
    if not os.path.exists(trips_path):
        return None, f'no measured execution: no trip counts in {trips_path}'
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    try:
        import measured  # noqa: E402 (written beside this file, optional)
    except ImportError:
        return None, 'no measured execution: measured.py is not there'
    trips = measured.read_trips(trips_path)
    failures = []

    def cycles(log_path, name, width, key, gen12):
        """The program's cycles at measured execution, or None (its reason kept as a note)."""
        if key not in trips:
            return None
        try:
            _, _, at_trips, note = measured.measured_cycles(log_path, name, width, trips[key], gen12)
        except Exception as e:  # a log or trip file it cannot read shows as a note
            failures.append(f'{key[:8]}: {e}')
            return None
        if at_trips is None:
            failures.append(f'{key[:8]}: {note}')
        return at_trips
    return (cycles, failures), None


def intel_table(title, frames, trace, draws, family, passes, measured):
    label, _, map_path, log_path = family
    built, stats, vstats = read_map(map_path), read_stats(log_path), read_stats(log_path, 'vertex')
    cycles_at, failures = measured if measured else (None, [])
    rows, vertex_rows, missing, unknown_vertices = [], [], [], []
    for key, names, index, count, fragments, counted, vertices in draws:
        if count == 0:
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
        row = dict(index=index, cost=None, measured=None, program=program, widths='-', ins='-', cycles='-',
                   sf='-', mcycles='-', draws=count / frames, fragments=per_frame if counted else None,
                   vertices=vertices_per_frame)
        if has_fragment_stage(trace, key) is False and fragments == 0:  # transform feedback, say
            row.update(cost=vcost, widths='no FS', fragments=0)
            rows.append(row)
            continue
        if not s:
            missing.append(f'{program}: {outcome if outcome != "linked" else "no fragment statistics"}')
            rows.append(row)
            continue
        width = estimate_width(s)
        ins, _, cyc, spills, fills = s[width]
        row.update(widths=','.join(str(w) for w in sorted(s)), ins=ins, cycles=cyc, sf=f'{spills}:{fills}')
        if counted:
            row['cost'] = cyc / width * per_frame + vcost
            m = cycles_at(log_path, name, width, key, not label.startswith('Gen9')) if cycles_at else None
            if m is not None:
                row.update(mcycles=f'{m:.0f}', measured=m / width * per_frame + vcost)
        else:
            missing.append(f'{program}: fragments not counted (no query on the rendering driver)')
        rows.append(row)

    with_measured = any(r['measured'] is not None for r in rows)
    print(f'{title} -- {label}')
    print('draws, fragments and vertices shaded and EU cycles (both stages) are per frame'
          + ('; "measured": at the trip counts measured on llvmpipe' if with_measured else ''))
    head = f"{'program':<17}{'pass':<8}{'SIMD':<9}{'instr':>6}{'cycles':>8}" + \
           (f"{'measured':>9}" if with_measured else '') + \
           f"{'spill:fill':>11}{'draws':>6}{'fragments':>12}{'vertices':>10}{'EU cycles':>13}" + \
           (f"{'measured':>13}" if with_measured else '')
    print(head)
    print('-' * len(head))
    per_pass, per_pass_measured = {}, {}
    for r in sorted(rows, key=lambda r: (r['index'] if r['index'] >= 0 else 1 << 20, -(r['cost'] or 0))):
        fr = f"{r['fragments']:,.0f}" if r['fragments'] is not None else '-'
        line = f"{r['program']:<17}{pass_name(r['index'], passes):<8}{r['widths']:<9}{r['ins']:>6}{r['cycles']:>8}"
        if with_measured:
            line += f"{r['mcycles']:>9}"
        line += f"{r['sf']:>11}{r['draws']:>6.1f}{fr:>12}{r['vertices']:>10,.0f}" + \
                f"{mega(r['cost']) if r['cost'] is not None else '-':>13}"
        if with_measured:
            line += f"{mega(r['measured']) if r['measured'] is not None else '-':>13}"
        print(line)
        if r['cost'] is not None:
            per_pass[r['index']] = per_pass.get(r['index'], 0.0) + r['cost']
            per_pass_measured[r['index']] = per_pass_measured.get(r['index'], 0.0) + \
                (r['measured'] if r['measured'] is not None else r['cost'])
    print('-' * len(head))
    total = sum(per_pass.values())
    measured_total = sum(per_pass_measured.values()) if with_measured else None
    print_passes(per_pass, total, passes, per_pass_measured if with_measured else None)
    print(f'frame total      {total / 1e9:>11.3f} G EU cycles' +
          (f', at measured execution {measured_total / 1e9:.3f} G (static where a program has no measure)'
           if with_measured else ''))
    if vertex_rows:
        print(f'of which vertex stages {mega(sum(r[1] for r in vertex_rows)):>13}, the largest:')
        for index, vcost, program, ins, cyc, width, verts in sorted(vertex_rows, key=lambda r: -r[1])[:5]:
            print(f'  {program:<17}{pass_name(index, passes):<8}SIMD{width:<5}{ins:>6}{cyc:>8}{verts:>12,.0f} vertices'
                  f'{mega(vcost):>13}')
    for program in unknown_vertices:
        print(f'vertex stage not in the total: {program} (no vertex statistics: a program pipeline\'s, say)')
    for f in failures:
        print(f'no measured cycles for {f}')
    for m in missing:
        print(f'NOT IN THE TOTAL: {m}')
    print()
    return dict(label=label, unit='G EU cycles', scale=1e9, total=total, per_pass=per_pass, missing=missing,
                measured=measured_total, per_pass_measured=per_pass_measured if with_measured else None)


def amd_table(title, frames, trace, draws, family, passes):
    label, _, map_path, log_path = family
    built, stats = read_map(map_path), read_amd_stats(log_path)
    # radeonsi compiles a fragment stage it has seen in this process once: a program that shares
    # another's prints nothing and takes that one's statistics.
    by_source = {}
    for key, s in stats.items():
        source = fragment_source(program_text(trace, key))
        if isinstance(s, dict) and source is not None:
            by_source.setdefault(source, s)
    rows, missing = [], []
    for key, names, index, count, fragments, counted, _ in draws:
        if count == 0:
            continue
        per_frame = fragments / frames
        program = f'{names.split(",")[0]} {key[:8]}'
        name, outcome = built.get(key, (0, 'not compiled'))
        s = stats.get(key, 'no statistics') if outcome == 'linked' else outcome
        if not isinstance(s, dict) and outcome == 'linked':
            s = by_source.get(fragment_source(program_text(trace, key)), s)
        row = dict(index=index, cost=None, program=program, draws=count / frames,
                   fragments=per_frame if counted else None, s=None)
        if has_fragment_stage(trace, key) is False and fragments == 0:
            row['cost'] = 0.0
        elif not isinstance(s, dict) or not s['w64']:
            missing.append(f'{program}: {s if not isinstance(s, dict) else "no ACO figures"}')
        else:
            row['s'] = s
            if counted:
                row['cost'] = per_frame / 64 / s['w64']
            else:
                missing.append(f'{program}: fragments not counted (no query on the rendering driver)')
        rows.append(row)

    print(f'{title} -- {label}')
    print('draws and fragments per frame; SIMD cycles per frame = fragments / 64 / wave64_per_cycle (ACO)')
    head = f"{'program':<17}{'pass':<8}{'wave':>5}{'VGPRs':>6}{'waves':>6}{'scratch':>8}{'code':>6}{'latency':>9}" \
           f"{'w64/cycle':>10}{'draws':>6}{'fragments':>12}{'SIMD cycles':>13}"
    print(head)
    print('-' * len(head))
    per_pass = {}
    for r in sorted(rows, key=lambda r: (r['index'] if r['index'] >= 0 else 1 << 20, -(r['cost'] or 0))):
        s = r['s']
        fr = f"{r['fragments']:,.0f}" if r['fragments'] is not None else '-'
        if s:
            figures = f"{'W' + str(s['wave']):>5}{s['vgprs']:>6}{s['waves']:>6}{s['scratch']:>8}{s['code']:>6}" \
                      f"{s['latency'] or 0:>9,.0f}{s['w64']:>10.5f}"
        else:
            figures = f"{'-':>5}{'-':>6}{'-':>6}{'-':>8}{'-':>6}{'-':>9}{'-':>10}"
        print(f"{r['program']:<17}{pass_name(r['index'], passes):<8}{figures}{r['draws']:>6.1f}{fr:>12}"
              f"{mega(r['cost']) if r['cost'] is not None else '-':>13}")
        if r['cost'] is not None:
            per_pass[r['index']] = per_pass.get(r['index'], 0.0) + r['cost']
    print('-' * len(head))
    total = sum(per_pass.values())
    print_passes(per_pass, total, passes)
    print(f'frame total      {total / 1e6:>11.1f} M SIMD cycles (fragment stages)')
    for m in missing:
        print(f'NOT IN THE TOTAL: {m}')
    print()
    return dict(label=label, unit='M SIMD cycles', scale=1e6, total=total, per_pass=per_pass, missing=missing,
                measured=None, per_pass_measured=None)


def print_passes(per_pass, total, passes, measured=None):
    if not passes and len(per_pass) <= 1:
        return
    for k in range(len(passes)):
        per_pass.setdefault(k, 0.0)
    for index in sorted(per_pass, key=lambda i: i if i >= 0 else 1 << 20):
        share = 100 * per_pass[index] / total if total else 0
        extra = f'   measured {mega(measured.get(index, per_pass[index])):>11}' if measured is not None else ''
        print(f'pass {pass_name(index, passes):<12}{mega(per_pass[index]):>13} {share:5.1f} %{extra}')


UNITS = 'Intel: G EU cycles, AMD: M SIMD cycles; "meas.": Intel at measured execution'


def figure(value, scale):
    return f'{value / scale:.3f}' if scale >= 1e9 else f'{value / scale:.1f}'


def family_summary(results, passes):
    """Per pass (rows) and family (columns): the frame's estimate."""
    indices = sorted({i for r in results for i in r['per_pass']}, key=lambda i: i if i >= 0 else 1 << 20)
    columns = []
    for r in results:
        columns.append((r['label'], r['scale'], r['per_pass'], r['total']))
        if r['measured'] is not None:
            columns.append((r['label'].split(' (')[0] + ' meas.', r['scale'], r['per_pass_measured'], r['measured']))
    print(f'per pass and frame, each family ({UNITS})')
    print(f"{'pass':<8}" + ''.join(f'{c[0]:>{max(len(c[0]), 7) + 2}}' for c in columns))
    for i in indices:
        print(f'{pass_name(i, passes):<8}' +
              ''.join(f'{figure(c[2].get(i, 0.0), c[1]):>{max(len(c[0]), 7) + 2}}' for c in columns))
    print(f"{'frame':<8}" + ''.join(f'{figure(c[3], c[1]):>{max(len(c[0]), 7) + 2}}' for c in columns))
    print()


def build_up(trace, passes, debris_pass, counted):
    """Fragments each program of the debris pass shaded in every frame of the clip."""
    frames = read_frames(trace)
    if debris_pass not in passes or not frames:
        return
    index = passes.index(debris_pass)
    series = {}
    for frame, rows in frames.items():
        for key, names, p, _, fragments, _, _ in rows:
            if p == index:
                series.setdefault(f'{names.split(",")[0]} {key[:8]}', {})[frame] = fragments
    if not series:
        return
    numbers = sorted(n for n in frames if n > 0)
    first_counted = f', counted from frame {counted[0]}' if counted else ''
    print(f'{debris_pass} pass: fragments shaded per frame by each of its programs, in thousands, frames '
          f'{numbers[0]}-{numbers[-1]}{first_counted}')
    for program, per_frame in sorted(series.items(), key=lambda kv: -sum(kv[1].values())):
        print(f'  {program}')
        for start in range(0, len(numbers), 10):
            chunk = numbers[start:start + 10]
            print(f'    {chunk[0]:>3}-{chunk[-1]:<3}' + ''.join(f'{per_frame.get(n, 0) / 1e3:>8.1f}' for n in chunk))
    print()


def summary(path):
    """The frame totals appended by the cases' reports, as one table: cases by families."""
    cases, labels, cells = [], [], {}
    with open(path) as f:
        for line in f:
            case, label, scale, value = line.rstrip('\n').split('\t')
            if case not in cases:
                cases.append(case)
            if label not in labels:
                labels.append(label)
            cells[case, label] = figure(float(value), float(scale))
    first = max(len(c) for c in cases) + 2
    print(f'frame totals ({UNITS})')
    print(f"{'case':<{first}}" + ''.join(f'{l:>{max(len(l), 7) + 2}}' for l in labels))
    for case in cases:
        print(f'{case:<{first}}' + ''.join(f"{cells.get((case, l), '-'):>{max(len(l), 7) + 2}}" for l in labels))
    print()


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--summary':
        summary(sys.argv[2])
        return 0
    p = argparse.ArgumentParser()
    p.add_argument('--title', required=True)
    p.add_argument('--frames', type=int, required=True)
    p.add_argument('--trace', required=True)
    p.add_argument('--passes', default='')
    p.add_argument('--debris-pass', default='debris')
    p.add_argument('--family', nargs=4, action='append', metavar=('LABEL', 'KIND', 'MAP', 'LOG'), required=True)
    p.add_argument('--trips', default='')
    p.add_argument('--cpu', default='')
    p.add_argument('--totals', default='')
    p.add_argument('--case', default='', help='the case\'s name in --totals (default: the title)')
    a = p.parse_args()
    passes = [n for n in a.passes.split(',') if n]
    timers, draws, counted = read_draws(a.trace)
    if not draws:
        print(f'error: no draw was traced in {a.trace}', file=sys.stderr)
        return 1
    frames = counted[1] - counted[0] + 1 if counted else a.frames
    if passes and timers != len(passes):
        print(f'warning: {timers} pass timers seen, not the {len(passes)} passes named: the pass column may be off\n')
    measured, note = measured_model(a.trips)
    if note:
        print(f'note: {note}\n')
    results = []
    for family in a.family:
        if family[1] == 'amd':
            results.append(amd_table(a.title, frames, a.trace, draws, family, passes))
        else:
            results.append(intel_table(a.title, frames, a.trace, draws, family, passes, measured))
    if len(results) > 1:
        family_summary(results, passes)
    build_up(a.trace, passes, a.debris_pass, counted)
    if a.cpu:
        print(f'{a.cpu}\n')
    if a.totals:
        with open(a.totals, 'a') as f:
            for r in results:
                f.write(f"{a.case or a.title}\t{r['label']}\t{r['scale']:g}\t{r['total']}\n")
                if r['measured'] is not None:
                    f.write(f"{a.case or a.title}\t{r['label'].split(' (')[0]} meas.\t{r['scale']:g}\t{r['measured']}\n")
    return 2 if any(r['missing'] for r in results) else 0


if __name__ == '__main__':
    sys.exit(main())
