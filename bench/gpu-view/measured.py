#!/usr/bin/env python3
"""Measured execution for the GPU view: Intel's static cycle figure of a fragment program redone with
the loop trips and branch sides counted on llvmpipe (trip_counts.so).

Intel's compiler (INTEL_DEBUG=fs) prints each program's assembly in blocks, "START B<n> ... (<c>
cycles)", and one figure for the whole: the sum of the blocks' cycles. Its model runs every loop
10 times and every branch side always (Mesa 25, brw_ir_performance.cpp: the weight is multiplied by
10 after a DO and divided after its WHILE; on Gen12 and later below SIMD32 it is halved after the
first HALT, a discard, and restored at the HALT's target; a block's cycles are its instructions'
issue times times the weight in force). So a block's own cycles, once, are its printed cycles
divided by its weight, and

    measured = sum over blocks of own cycles x the count of the innermost loop or branch side
               that holds the block (1 outside all of them)

where a count is the mean over 16-pixel groups of the group's busiest pixel's number of runs of
that loop body or side (for a loop, its trips; for a side outside loops, the share of groups in
which some pixel entered it; inside loops, the busiest pixel's entries, a lower bound where the
pixels of a group enter at different trips). Blocks after a discard's HALT count with the share of
groups in which some pixel was not discarded.

The join: the counters belong to the program's source, the blocks to what the compiler made of it.
The compiler unrolls small constant loops and turns small branches into selects: those leave no
loop or branch in the assembly and need no count. What remains is matched to the counted structure
(trip_counts.c prints it) by kind, nesting and order: every loop of the assembly to a counted loop,
every branch to a counted branch (sides kept or swapped), a source loop whose trips vary from group
to group to a loop of the assembly (it cannot have been unrolled), sides with texture fetches
preferably to sides with sampler messages, the clearly larger side to the clearly larger side,
larger branches rather than smaller ones (the compiler keeps those). A loop's own exit test (a branch without else that breaks out) runs once
each time the loop ends. A branch inside a counted loop that the compiler unrolled may appear once
per trip: each copy takes the branch's counts divided by the loop's trips. An assembly branch with
no counterpart (the compiler made it) takes the count around it, and the note says so; so does a
second, equally good join that gives another figure. Checks: the blocks' cycles add up to the
printed figure; each block's cycles are a multiple of its loop weight; with every matched loop at
10 trips and every side entered, the formula gives the printed figure back (exactly: the model's
weights are whole numbers). Where the join cannot be made, the measured figure is the static one
and the note says why.

API for report.py:
    read_trips(path) -> {key: Trips}
    measured_cycles(log_path, gl_name, width, trips, gen12=True)
        -> (static, static_from_blocks, measured, note)
        trips: read_trips(...)[key] (or the program's fields as a dict: as_trips), or None;
        measured is None when it cannot be worked out;
        gen12: False for Gen9 and older, whose model does not halve what follows a discard.
Command line:
    measured.py --trips FILE --map MAP --log LOG [--trace DIR --frames N] [--passes NAME,...]
    measured.py --run RUN_DIR [--gpu tgl]          (RUN_DIR/case*/trips.txt, RUN_DIR/intel-GPU.*)
prints per program the static and measured cycles of its SIMD16 build and its counted loops, and
per pass and frame the EU cycles at both: cycles / 16 x fragments (the view's estimate) plus the
vertex stage's, fragments as drawn on the counted frames (or from the trace over N frames)."""
import argparse
import functools
import math
import glob
import os
import re
import sys

NATIVE = re.compile(r'^Native code for .*\b(fragment|vertex) shader GLSL(\d+) \(')
STATS = re.compile(r'^SIMD(\d+) shader: (\d+) instructions\. (\d+) loops\. (\d+) cycles\.')
START = re.compile(r'^\s+START B(\d+)\b.*\((\d+) cycles\)')
LABEL = re.compile(r'^(LABEL\d+):')
FLOW = re.compile(r'^(?:\([+-]?f\d+\.\d+(?:\.[a-z0-9]+)?\)\s*)?(if|else|endif|while|break|cont|halt)\(')
JIP = re.compile(r'JIP:\s*(LABEL\d+)')
UIP = re.compile(r'UIP:\s*(LABEL\d+)')

LOOP_WEIGHT = 10


# ---------------------------------------------------------------- the compiler's log
@functools.lru_cache(maxsize=8)
def read_assembly(log_path):
    """{(GL name, stage): {width: (static cycles, loops, assembly lines)}}."""
    out, current, lines = {}, None, None
    with open(log_path, errors='replace') as f:
        for line in f:
            m = NATIVE.match(line)
            if m:
                current, lines = (int(m[2]), m[1]), None
                continue
            m = STATS.match(line)
            if m and current:
                lines = []
                out.setdefault(current, {})[int(m[1])] = (int(m[4]), int(m[3]), lines)
                continue
            if lines is not None:
                if line.startswith('SIMD') or line.startswith('NIR') or line.startswith('Native'):
                    lines = None
                else:
                    lines.append(line.rstrip('\n'))
    return out


class Block:
    """A block: its printed cycles; instructions before and after the first HALT (the model
    weighs those after it half until the HALT's target); sampler messages."""
    def __init__(self, num, cycles):
        self.num, self.cycles, self.sends = num, cycles, 0
        self.whole = self.half = 0  # instructions at the full weight and at half of it


class Construct:
    """A loop (kids[0] its body) or a branch (kids[0] then, kids[1] else) of the assembly. An
    exit is a branch without else whose side breaks out of the loop: the loop's own test, run
    once each time the loop ends."""
    def __init__(self, kind):
        self.kind, self.kids = kind, [[]] if kind == 'loop' else [[], []]
        self.exit = False

    def sends(self, side=None):
        lists = self.kids if side is None else [self.kids[side]]
        return sum(item.sends if isinstance(item, Block) else item.sends() for items in lists for item in items)

    def instructions(self, side):
        return sum(b.whole + b.half for b in blocks_of(self.kids[side]))


def assembly_tree(lines):
    """The blocks in their loops and branches, as a list of Block and Construct."""
    loop_starts, halt_target = set(), None
    for line in lines:
        m = FLOW.match(line.strip())
        if m and m[1] == 'while':
            loop_starts.add(JIP.search(line)[1])
        if m and m[1] == 'halt' and halt_target is None and UIP.search(line):
            halt_target = UIP.search(line)[1]
    root = []
    stack = [root]
    frames = []  # the open constructs, parallel to stack[1:]
    pending, block, halted, previous_send = None, None, False, False
    breaks, elses = set(), set()
    for raw in lines:
        line = raw.strip()
        m = START.match(raw)
        if m:
            pending = Block(int(m[1]), int(m[2]))
            continue
        if not line or line.startswith('END B'):
            continue
        m = LABEL.match(line)
        if m:
            if m[1] == halt_target:
                halted = False
            if m[1] in loop_starts:
                node = Construct('loop')
                stack[-1].append(node)
                frames.append(node)
                stack.append(node.kids[0])
            continue
        if previous_send and block is not None and 'sampler MsgDesc' in line:
            block.sends += 1
        previous_send = line.startswith('send') or ') send' in line
        flow = FLOW.match(line)
        op = flow[1] if flow else None
        if op == 'endif':
            node = frames.pop()
            stack.pop()
            node.exit = id(node) in breaks and id(node) not in elses and not node.kids[1]
        if pending is not None:
            block, pending = pending, None
            stack[-1].append(block)
        if block is not None and 'MsgDesc' not in line:
            if halted:
                block.half += 1
            else:
                block.whole += 1
        if op == 'if':
            node = Construct('if')
            stack[-1].append(node)
            frames.append(node)
            stack.append(node.kids[0])
        elif op == 'else':
            stack.pop()
            stack.append(frames[-1].kids[1])
            elses.add(id(frames[-1]))
        elif op == 'while':
            stack.pop()
            frames.pop()
        elif op == 'break' and frames and frames[-1].kind == 'if' and stack[-1] is frames[-1].kids[0]:
            breaks.add(id(frames[-1]))
        elif op == 'halt' and not halted and halt_target:
            halted = True
    if len(stack) != 1:
        raise ValueError('unbalanced control flow in the assembly')
    return root


def blocks_of(items):
    for item in items:
        if isinstance(item, Block):
            yield item
        else:
            for kid in item.kids:
                yield from blocks_of(kid)


def constructs_of(items):
    for item in items:
        if isinstance(item, Construct):
            yield item
            for kid in item.kids:
                yield from constructs_of(kid)


# ---------------------------------------------------------------- the counts
class Trips:
    def __init__(self):
        self.groups = 0
        self.loops, self.sides, self.entries, self.range, self.reached = [], [], [], [], []
        self.end = None
        self.structure = None
        self.uncounted = None


def _numbers(text):
    return [None if v == '-' else float(v) for v in text.split(',')] if text != 'none' else []


def read_trips(path):
    """{key: Trips} from a file written by trip_counts.so."""
    out = {}
    with open(path) as f:
        for line in f:
            words = line.split()
            if len(words) < 2:
                continue
            if words[0] == 'uncounted':
                t = out.setdefault(words[1], Trips())
                t.uncounted = ' '.join(words[2:])
            elif words[0] == 'program':
                t = out.setdefault(words[1], Trips())
                fields = dict(zip(words[2::2], words[3::2]))
                t.groups = int(fields['groups'])
                t.loops = _numbers(fields['loops'])
                t.sides = _numbers(fields['sides'])
                t.end = float(fields['end']) if 'end' in fields else None
            elif words[0] == 'entries':
                out.setdefault(words[1], Trips()).entries = _numbers(words[2])
            elif words[0] == 'range':
                out.setdefault(words[1], Trips()).range = [tuple(int(x) for x in r.split('-'))
                                                           for r in words[2].split(',')] if words[2] != 'none' else []
            elif words[0] == 'reached':
                out.setdefault(words[1], Trips()).reached = _numbers(words[2])
            elif words[0] == 'structure':
                out.setdefault(words[1], Trips()).structure = parse_structure(words[2:])
    return out


def as_trips(entry):
    """A Trips from itself or from a dict of one program's fields: the program line's pairs
    (numbers or lists of numbers, None for "-") and the other lines' texts by their first word,
    as a caller that parses the file itself holds them."""
    if entry is None or isinstance(entry, Trips):
        return entry
    t = Trips()

    def values(name):
        v = entry.get(name)
        if v is None or v == 'none':
            return []
        if isinstance(v, str):
            return _numbers(v)
        return list(v) if isinstance(v, (list, tuple)) else [v]
    t.groups = int(entry.get('groups') or 0)
    t.loops, t.sides, t.entries, t.reached = values('loops'), values('sides'), values('entries'), values('reached')
    t.end = entry.get('end')
    r = entry.get('range')
    t.range = [tuple(int(x) for x in p.split('-')) for p in r.split(',')] if isinstance(r, str) and r != 'none' else []
    if entry.get('structure') is not None:
        t.structure = parse_structure(entry['structure'].split())
    t.uncounted = entry.get('uncounted')
    return t


def read_drawn(path):
    """(frames counted, pass timers, [(key, pass, draws, fragments, vertices)]) from a file
    written by trip_counts.so: what was drawn on the counted frames."""
    frames, timers, rows = 0, 0, []
    with open(path) as f:
        for line in f:
            words = line.split()
            if words and words[0] == 'frames' and words[1].isdigit():
                frames = int(words[1])
                timers = int(words[words.index('timers') + 1]) if 'timers' in words else 0
            elif words and words[0] == 'drawn':
                rows.append((words[1], int(words[3]), int(words[5]), int(words[7]), int(words[9])))
    return frames, timers, rows


class Source:
    """A counted loop (index: its loop number) or branch (index: its branch number, None if
    made by the compiler), with what it holds."""
    def __init__(self, kind, sub, index, sizes=(0, 0)):
        self.kind, self.sub, self.index, self.sizes = kind, sub, index, sizes
        self.kids = [[]] if kind == 'L' else [[], []]
        self.textures = [0, 0]

    def label(self):
        return f'loop {self.index}' if self.kind == 'L' else f'branch {self.index} ({self.sub})'


def parse_structure(words):
    root = []
    lists, nodes = [root], []
    for w in words:
        if w.endswith('['):
            kind = w[0]
            if kind == 'L':
                number, _, function = w[1:-1].partition('@')
                node = Source('L', None, int(number))
                node.function = function
            else:
                fields = w[2:-1].split(':')
                sizes = tuple(int(x) for x in fields[1:3]) if len(fields) >= 3 else (0, 0)
                node = Source('B', w[1], None if fields[0] == '-' else int(fields[0]), sizes)
            lists[-1].append(node)
            nodes.append(node)
            lists.append(node.kids[0])
        elif w == '|':
            lists.pop()
            lists.append(nodes[-1].kids[1])
        elif w == ']':
            lists.pop()
            nodes.pop()
        elif w == 'X':
            for k, node in enumerate(nodes):  # a fetch counts for every enclosing side
                side = 0 if node.kind == 'L' or lists[k + 1] is node.kids[0] else 1
                node.textures[side] += 1
        elif w in ('D', 'E'):
            pass
    return root


def preorder(items, out):
    for item in items:
        if isinstance(item, Source):
            at = len(out)
            out.append(item)
            item.start = at
            preorder(item.kids[0], out)
            item.middle = len(out)
            if item.kind == 'B':
                preorder(item.kids[1], out)
            item.end = len(out)
    return out


# ---------------------------------------------------------------- the join
MATCH_LOOP, MATCH_BRANCH, TEXTURE_AGREES, SIZE, LARGER_SIDE_AGREES = 1000, 100, 20, 4, 25
SWAPPED, UNMATCHED_BRANCH, VARYING_LOOP_LEFT, TEXTURE_BRANCH_LEFT = 30, 300, 5000, 50
IMPOSSIBLE = -10 ** 9


def _inner(kid):
    """The constructs of a list that the join matches: all but the loops' exits (flattened)."""
    out = []
    for c in kid:
        if isinstance(c, Construct):
            if c.exit:
                out.extend(_inner(c.kids[0]))
            else:
                out.append(id(c))
    return tuple(out)


class Join:
    """Matches the assembly's constructs to the counted ones (see the module's text). A counted
    loop the compiler unrolled may hold assembly branches once per trip (copies): each copy
    takes the counts divided by the loop's trips. `last` picks, among equally good choices, the
    last one instead of the first, to show what the choice changes."""

    def __init__(self, assembly, structure, trips, last=False):
        self.src = preorder(structure, [])
        self.trips, self.last = trips, last
        self.ids = {id(c): c for c in constructs_of(assembly)}
        self.memo, self.repeats = {}, {}
        self.top = _inner(assembly)

    def constant_trips(self, node):
        if node.kind != 'L' or node.index >= len(self.trips.range):
            return None
        lo, hi = self.trips.range[node.index]
        return hi if lo == hi and hi > 0 else None

    def varying(self, node):
        if node.kind != 'L' or node.index >= len(self.trips.range):
            return False
        lo, hi = self.trips.range[node.index]
        return lo != hi and hi > 0

    def skip_cost(self, node):
        if node.kind == 'L' and self.varying(node):
            return VARYING_LOOP_LEFT
        if node.kind == 'B' and (node.textures[0] or node.textures[1]):
            return TEXTURE_BRANCH_LEFT
        return 0

    def choose(self, options):
        if not options:
            return (IMPOSSIBLE, False, ('impossible',))
        top = max(o[0] for o in options)
        best = [o for o in options if o[0] == top]
        pick = best[-1] if self.last else best[0]
        return (top, len(best) > 1 or pick[1], pick[2])

    def best(self, items, p, lim):
        """(score, tie seen, decision) for matching the assembly constructs `items` (ids, in order)
        within the source preorder positions [p, lim)."""
        key = (items, p, lim)
        if key in self.memo:
            return self.memo[key]
        self.memo[key] = (IMPOSSIBLE, False, ('impossible',))  # no cycles: every step moves on
        if not items:
            cost = sum(self.skip_cost(self.src[q]) for q in range(p, lim))
            result = (-cost, False, ('done',))
            self.memo[key] = result
            return result
        options = []
        a, rest = self.ids[items[0]], items[1:]
        if p < lim:
            s = self.src[p]
            # Source node p left out (unrolled once or flattened): what it holds stays available.
            score, tie, _ = self.best(items, p + 1, lim)
            options.append((score - self.skip_cost(s), tie, ('skip',)))
            if a.kind == 'loop' and s.kind == 'L':
                s1, t1, _ = self.best(_inner(a.kids[0]), p + 1, s.end)
                s2, t2, _ = self.best(rest, s.end, lim)
                options.append((MATCH_LOOP + s1 + s2, t1 or t2, ('match', False)))
            if a.kind == 'if' and s.kind == 'B':
                for swapped in (False, True):
                    ranges = [(p + 1, s.middle), (s.middle, s.end)]
                    if swapped:
                        ranges.reverse()
                    score = MATCH_BRANCH - (SWAPPED if swapped else 0) + SIZE * math.log2(1 + sum(s.sizes))
                    tie = False
                    for side in (0, 1):
                        sc, t, _ = self.best(_inner(a.kids[side]), *ranges[side])
                        score, tie = score + sc, tie or t
                        has_texture = s.textures[side ^ swapped] > 0
                        score += TEXTURE_AGREES if (a.sends(side) > 0) == has_texture else -TEXTURE_AGREES
                    # The clearly larger side of the assembly is the clearly larger one of the source.
                    a_then, a_else = a.instructions(0), a.instructions(1)
                    s_then, s_else = s.sizes[1] if swapped else s.sizes[0], s.sizes[0] if swapped else s.sizes[1]
                    if max(a_then, a_else) >= 2 * min(a_then, a_else) + 2 and \
                            max(s_then, s_else) >= 2 * min(s_then, s_else) + 2:
                        score += LARGER_SIDE_AGREES if (a_then > a_else) == (s_then > s_else) else -LARGER_SIDE_AGREES
                    sc, t, _ = self.best(rest, s.end, lim)
                    options.append((score + sc, tie or t, ('match', swapped)))
            if s.kind == 'L' and self.constant_trips(s) and s.end > p + 1:
                # Unrolled: its first j constructs are copies of what the body holds, trip by trip.
                for j in range(1, len(items) + 1):
                    sc, t, chunks = self.repeat(items[:j], p + 1, s.end)
                    if sc <= IMPOSSIBLE // 2 or len(chunks) < 2:
                        continue  # one copy is the plain skip above
                    sc2, t2, _ = self.best(items[j:], s.end, lim)
                    options.append((sc + sc2 - self.skip_cost(s), t or t2, ('unroll', j, chunks)))
        if a.kind == 'if':
            # A branch the compiler made: its sides' constructs join the sequence.
            spliced = _inner(a.kids[0]) + _inner(a.kids[1]) + rest
            score, tie, _ = self.best(spliced, p, lim)
            options.append((score - UNMATCHED_BRANCH, tie, ('own',)))
        result = self.choose(options)
        self.memo[key] = result
        return result

    def repeat(self, items, start, end):
        """Best split of `items` into consecutive copies of the source range [start, end):
        (score, tie seen, chunk lengths)."""
        key = (items, start, end)
        if key in self.repeats:
            return self.repeats[key]
        if not items:
            return (0, False, ())
        options = []
        for c in range(1, len(items) + 1):
            sc, t, _ = self.best(items[:c], start, end)
            if sc <= IMPOSSIBLE // 2:
                continue
            sc2, t2, chunks = self.repeat(items[c:], start, end)
            if sc2 <= IMPOSSIBLE // 2:
                continue
            options.append((sc + sc2, t or t2, (c,) + chunks))
        result = self.choose(options) if options else (IMPOSSIBLE, False, ())
        self.repeats[key] = result
        return result

    def mapping(self):
        """{id(assembly construct): (source node, swapped, divisor) or None}, score, tie seen.
        divisor: the trips of the unrolled loops the construct is a copy within."""
        out = {}
        score, tie, _ = self.best(self.top, 0, len(self.src))
        work = [(self.top, 0, len(self.src), 1)]
        while work:
            items, p, lim, divisor = work.pop()
            while items:
                _, _, decision = self.best(items, p, lim)
                a = self.ids[items[0]]
                if decision[0] == 'skip':
                    p += 1
                elif decision[0] == 'match':
                    s, swapped = self.src[p], decision[1]
                    out[items[0]] = (s, swapped, divisor)
                    if s.kind == 'L':
                        work.append((_inner(a.kids[0]), p + 1, s.end, divisor))
                    else:
                        ranges = [(p + 1, s.middle), (s.middle, s.end)]
                        if swapped:
                            ranges.reverse()
                        work.append((_inner(a.kids[0]), *ranges[0], divisor))
                        work.append((_inner(a.kids[1]), *ranges[1], divisor))
                    items, p = items[1:], s.end
                elif decision[0] == 'unroll':
                    s, j, chunks = self.src[p], decision[1], decision[2]
                    at = 0
                    for c in chunks:
                        work.append((items[at:at + c], p + 1, s.end, divisor * self.constant_trips(s)))
                        at += c
                    items, p = items[j:], s.end
                elif decision[0] == 'own':
                    out[items[0]] = None
                    items = _inner(a.kids[0]) + _inner(a.kids[1]) + items[1:]
                else:
                    break
        return out, score, tie


# ---------------------------------------------------------------- the figures
class Result:
    def __init__(self):
        self.static = self.static_from_blocks = self.measured = None
        self.notes = []
        self.loops = []  # (source loop number, mean trips, range, own cycles per trip)
        self.join = []   # per construct of the assembly, in order: 'L<i>', 'B<j>' or None (exits left out)
        self.counted = []  # every counted loop: (number, function, in the assembly)

    def note(self):
        return '; '.join(self.notes) if self.notes else 'joined'


def _count(values, index):
    if index is None or index >= len(values) or values[index] is None:
        return None
    return values[index]


def evaluate(assembly_lines, static, trips, discard_weight=0.5):
    """The Result for one program's assembly and counts (trips may be None). discard_weight: the
    model's weight after a HALT (0.5 on Gen12 and later below SIMD32, else 1)."""
    r = Result()
    r.static = static
    try:
        tree = assembly_tree(assembly_lines)
    except ValueError as e:
        r.notes.append(f'no join: {e}')
        return r
    blocks = list(blocks_of(tree))
    r.static_from_blocks = sum(b.cycles for b in blocks)
    if r.static_from_blocks != static:
        r.notes.append(f'the blocks add up to {r.static_from_blocks}, not {static}')
    constructs = list(constructs_of(tree))
    if trips is None:
        r.notes.append('no counts')
        return r
    if trips.uncounted:
        r.notes.append(f'not counted: {trips.uncounted}')
        if not constructs:  # nothing to count: it runs as the model says
            r.measured = static
        return r
    if trips.structure is None:
        r.notes.append('no structure in the counts')
        return r
    if trips.groups == 0:
        r.notes.append('no group drew')
        return r
    sys.setrecursionlimit(max(20000, sys.getrecursionlimit()))
    figures = []
    for last in (False, True):
        join = Join(tree, trips.structure, trips, last)
        mapping, score, tie = join.mapping()
        if score <= IMPOSSIBLE // 2:
            r.notes.append('no join: an assembly loop has no counted loop to match')
            return r
        matched = {id(m[0]) for m in mapping.values() if m}
        for node in join.src:
            if node.kind == 'L' and id(node) not in matched and join.varying(node):
                r.notes.append(f'no join: {node.label()} varies in trips but is not in the assembly')
                return r
        figure = weigh(tree, blocks, mapping, trips, discard_weight)
        if isinstance(figure, str):
            r.notes.append(figure)
            return r
        figures.append((figure, mapping, tie))
    (measured, rebuilt, bad, loops), mapping, tie = figures[0]
    own = sum(1 for c in constructs if c.kind == 'if' and not c.exit and mapping.get(id(c)) is None)
    if own:
        r.notes.append(f'{own} branch{"es" if own > 1 else ""} made by the compiler (counted as entered)')
    other = figures[1][0][0]
    if abs(other - measured) > 0.005 * max(measured, 1):
        r.notes.append(f'the join has an equally good alternative giving {other:.0f}')
    if any(b.half for b in blocks) and trips.end is None:
        r.notes.append('a HALT without a counted discard (counted as not discarded)')
    if bad:
        r.notes.append(f'blocks {",".join(f"B{n}" for n in bad[:5])} are not multiples of their loop weight')
    if abs(rebuilt - r.static_from_blocks) > 0.5:
        r.notes.append(f'no join: at 10 trips and every side entered it gives {rebuilt:.0f}, '
                       f'not {r.static_from_blocks}')
        return r
    r.loops = loops
    r.join = [None if mapping.get(id(c)) is None else f'{mapping[id(c)][0].kind}{mapping[id(c)][0].index}'
              for c in constructs if not c.exit]
    kept = {m[0].index for m in mapping.values() if m and m[0].kind == 'L'}
    r.counted = [(s.index, s.function, s.index in kept) for s in preorder(trips.structure, []) if s.kind == 'L']
    r.measured = measured
    return r


def weigh(tree, blocks, mapping, trips, discard_weight):
    """(measured, the model rebuilt, blocks off their weight, loops) for one join, or a reason."""
    measured, rebuilt, bad, loops = 0.0, 0.0, [], []
    halt_share = trips.end if trips.end is not None else 1.0

    def walk(items, depth, count, model, entry):
        """entry: the count outside the innermost loop (how often it ends)."""
        nonlocal measured, rebuilt
        for item in items:
            if isinstance(item, Block):
                weight = LOOP_WEIGHT ** depth
                if item.cycles % weight:
                    bad.append(item.num)
                # Printed: whole + half x the discard weight, split by instructions where a
                # block holds both.
                n = item.whole + discard_weight * item.half
                whole = item.cycles * item.whole / n if n else item.cycles
                half = (item.cycles - whole) / discard_weight
                measured += (whole + half * halt_share) * count / weight
                rebuilt += (whole + half * discard_weight) * model / weight
                continue
            m = mapping.get(id(item))
            if item.kind == 'if' and item.exit and m is None:
                for kid in item.kids:
                    walk(kid, depth, min(count, entry), model, entry)
                continue
            if item.kind == 'loop':
                s, _, divisor = m
                mean = _count(trips.loops, s.index)
                if mean is None:
                    raise KeyError(f'{s.label()} has no count')
                mean /= divisor
                body_cycles = sum(b.cycles / LOOP_WEIGHT ** (depth + 1) for b in blocks_of(item.kids[0]))
                lo_hi = trips.range[s.index] if s.index < len(trips.range) else None
                loops.append((s.index, mean, lo_hi, body_cycles))
                walk(item.kids[0], depth + 1, mean, model * LOOP_WEIGHT, count)
            elif m is None:
                for kid in item.kids:
                    walk(kid, depth, count, model, entry)
            else:
                s, swapped, divisor = m
                for side in (0, 1):
                    index = None if s.index is None else 2 * s.index + (side ^ swapped)
                    entries = _count(trips.entries, index) if index is not None else None
                    walk(item.kids[side], depth, count if entries is None else entries / divisor, model, entry)

    try:
        walk(tree, 0, 1.0, 1, 1.0)
    except KeyError as e:
        return f'no join: {e.args[0]}'
    return measured, rebuilt, bad, loops


def measured_cycles(log_path, gl_name, width, trips, gen12=True):
    """(static, static_from_blocks, measured, note) of the fragment stage of GL program `gl_name`
    compiled at SIMD `width` in the log; measured is None where it cannot be worked out. trips:
    read_trips(...)[key] (or that program's fields as a dict, see as_trips). gen12: Gen12 or
    later (the model halves what follows a discard there, below SIMD32)."""
    r = evaluate_program(log_path, gl_name, width, as_trips(trips), gen12)
    return r.static, r.static_from_blocks, r.measured, r.note()


def evaluate_program(log_path, gl_name, width, trips, gen12=True):
    built = read_assembly(log_path).get((gl_name, 'fragment'), {})
    if width not in built:
        r = Result()
        r.notes.append(f'no SIMD{width} build')
        return r
    static, _, lines = built[width]
    return evaluate(lines, static, trips, 0.5 if gen12 and width <= 16 else 1.0)


# ---------------------------------------------------------------- command line
def read_map(path):
    built = {}
    with open(path) as f:
        for line in f:
            m = re.match(r'program (\w+) name (\d+) (.*)', line.rstrip('\n'))
            if m:
                built[m[1]] = (int(m[2]), m[3])
    return built


def read_draws(folder):
    """[(key, pass, draws, fragments, vertices)] from draws.txt."""
    rows = []
    pattern = re.compile(r'record (\w+) names \S+ pass (-?\d+) draws (\d+) fragments (\d+) counted \w+(?: vertices (\d+))?')
    with open(os.path.join(folder, 'draws.txt')) as f:
        for line in f:
            m = pattern.match(line)
            if m:
                rows.append((m[1], int(m[2]), int(m[3]), int(m[4]), int(m[5] or 0)))
    return rows


def vertex_cycles(log_path, gl_name):
    built = read_assembly(log_path).get((gl_name, 'vertex'), {})
    if not built:
        return None
    width = min(built)
    return built[width][0] / width


def table(title, trips_path, map_path, log_path, trace=None, frames=None, passes=()):
    """Per program the static and measured cycles; per pass and frame the EU cycles at both,
    from what was drawn on the counted frames (or, with `trace`, from the view's trace over
    `frames` frames)."""
    trips = read_trips(trips_path)
    built = read_map(map_path)
    counted_frames, _, drawn = read_drawn(trips_path)
    if trace:
        drawn = read_draws(trace)
    else:
        frames = counted_frames
    frames = frames or 1
    print(title)
    keys = sorted({row[0] for row in drawn if row[2]})
    head = (f"{'program':<18}{'pass':<8}{'static':>8}{'measured':>10}{'ratio':>7}{'fragments':>11}  "
            f"loops: mean trips of a group where run (range; share of groups running it)")
    print(head)
    print('-' * len(head))
    results = {}
    pass_of = {}
    fragments_of = {}
    for key, index, count, fragments, _ in drawn:
        pass_of.setdefault(key, index)
        fragments_of[key] = fragments_of.get(key, 0) + fragments
    for key in sorted(keys, key=lambda k: (pass_of[k] if pass_of[k] >= 0 else 1 << 20, k)):
        name, outcome = built.get(key, (0, 'not compiled'))
        t = trips.get(key)
        pname = _pass_name(pass_of[key], passes)
        if outcome != 'linked':
            print(f'{key[:16]:<18}{pname:<8} {outcome}')
            continue
        r = evaluate_program(log_path, name, 16, t)
        results[key] = r
        ratio = f'{r.measured / r.static:.2f}' if r.measured is not None and r.static else '-'
        measured = f'{r.measured:.0f}' if r.measured is not None else '-'
        functions = {i: function for i, function, _ in r.counted}
        loops = [f'L{i} {functions.get(i, "")} {describe_loop(t, i)}' for i, _, _, _ in r.loops]
        print(f'{key[:16]:<18}{pname:<8}{r.static if r.static is not None else "-":>8}{measured:>10}{ratio:>7}'
              f'{fragments_of[key] / frames:>11,.0f}  {", ".join(loops)}')
        gone = [f'L{i} {function} {describe_loop(t, i)}' for i, function, kept in r.counted if not kept]
        if gone:
            print(f'{"":<26}unrolled: {", ".join(gone)}')
        if r.notes:
            print(f'{"":<26}{r.note()}')
    print()
    per_pass = {}
    total_static = total_measured = 0.0
    for key, index, count, fragments, vertices in drawn:
        if not count or key not in results:
            continue
        r = results[key]
        v = vertex_cycles(log_path, built[key][0]) or 0.0
        vertex = v * vertices / frames
        static = (r.static or 0) / 16 * fragments / frames + vertex
        measured = (r.measured if r.measured is not None else (r.static or 0)) / 16 * fragments / frames + vertex
        s, m = per_pass.get(index, (0.0, 0.0))
        per_pass[index] = (s + static, m + measured)
        total_static += static
        total_measured += measured
    for index in sorted(per_pass, key=lambda i: i if i >= 0 else 1 << 20):
        s, m = per_pass[index]
        print(f'pass {_pass_name(index, passes):<10}{s / 1e6:>12,.1f} M static{m / 1e6:>12,.1f} M measured')
    print(f'frame total    {total_static / 1e9:>9.3f} G static{total_measured / 1e9:>10.3f} G measured '
          f'(EU cycles per frame over {frames} frames, vertex stages at their static figure; a program '
          f'without a join at its static figure)')
    print()
    return total_static, total_measured


def describe_loop(trips, i):
    """Mean trips of a group where the loop ran (fewest-most; share of groups running it)."""
    mean = _count(trips.loops, i)
    reached = _count(trips.reached, i)
    lo_hi = trips.range[i] if i < len(trips.range) else (0, 0)
    if mean is None:
        return '-'
    return f'{mean / reached if reached else 0:.2f} ({lo_hi[0]}-{lo_hi[1]}; {reached or 0:.2f})'


def _pass_name(index, passes):
    if index < 0:
        return '-'
    return passes[index] if index < len(passes) else f'timer {index}'


def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--trips', help='a file written by trip_counts.so')
    p.add_argument('--map', help='compile_programs output (program KEY -> GL name)')
    p.add_argument('--log', help="its standard error under INTEL_DEBUG=fs")
    p.add_argument('--trace', help="a folder of the view's trace (draws.txt) for the fragments, instead of the counts' own")
    p.add_argument('--frames', type=int, help='frames in the trace')
    p.add_argument('--run', help='a folder holding case*/trips.txt and intel-GPU.map, .log')
    p.add_argument('--gpu', default='tgl')
    p.add_argument('--passes', default='stab,fields,hist,pre,state,main,blit,debris',
                   help="names of the pass timers, in order (Vrk Lightning's by default)")
    a = p.parse_args()
    passes = [n for n in a.passes.split(',') if n]
    if a.run:
        map_path, log_path = f'{a.run}/intel-{a.gpu}.map', f'{a.run}/intel-{a.gpu}.log'
        for case in sorted(glob.glob(f'{a.run}/case*')):
            if os.path.exists(f'{case}/trips.txt'):
                title = os.path.basename(case)
                if os.path.exists(f'{case}/title.txt'):
                    with open(f'{case}/title.txt') as f:
                        title = f.read().strip()
                table(title, f'{case}/trips.txt', map_path, log_path, None, None, passes)
        return 0
    if not (a.trips and a.map and a.log):
        p.error('--trips, --map and --log, or --run')
    table(os.path.basename(a.trips), a.trips, a.map, a.log, a.trace, a.frames, passes)
    return 0


if __name__ == '__main__':
    sys.exit(main())
