"""The folding family's reducer: cuts a program whose places disagree down to one test and a small
expression that still disagrees the same way.

A folding program is a list of independent tests, each one expression read in several places,
and its expected output is the model's, so a reduction needs no C twin: it keeps the first test
whose line differs (or, for a program the compiler refuses, the first test refused alone), then
shrinks that test's expression tree, trying at each node (nearest the root first) to put one of
its operands in its place, or the written number of its value. A candidate is kept when it is a
right program (folding_model.analyse) and the backend being reduced still differs in the same
way: the same kind of line (t or v) with the same places wrong, or the same refusal up to names
and numbers. Candidates are judged `jobs` at a time, each in a scratch tree of its own; the one
kept is the first that holds in a fixed order.
"""

import os
import re
import time

import difftest
import folding_model as fm
import gen_folding
import reducer


def line_places(expected, got):
    """The places of a printed line whose value differs from the expected one's."""
    want = dict(field.split("=", 1) for field in expected.split()[1:])
    have = dict(field.split("=", 1) for field in got.split()[1:] if "=" in field)
    return tuple(sorted(place for place in want if have.get(place) != want[place]))


def first_difference(expected, got):
    """(label, wrong places) of the first line of the output that differs, or None."""
    got_lines = got.splitlines()
    for i, line in enumerate(expected.splitlines()):
        other = got_lines[i] if i < len(got_lines) else ""
        if other != line:
            label = line.split()[0]
            if other.split()[:1] != [label]:
                return label, ("missing",)
            return label, line_places(line, other)
    return None


def replaced(node, target, replacement, mapping):
    """The tree with `target` (by identity) replaced; mapping takes each rebuilt node's id to its
    new node."""
    if node is target:
        mapping[id(node)] = replacement
        return replacement
    if not node.kids:
        return node
    kids = [replaced(kid, target, replacement, mapping) for kid in node.kids]
    if all(new is old for new, old in zip(kids, node.kids)):
        return node
    if isinstance(node, fm.Cast):
        new = fm.Cast(node.t, kids[0], node.binary_after)
    elif isinstance(node, fm.Unary):
        new = fm.Unary(node.op, kids[0])
    elif isinstance(node, fm.Binary):
        new = fm.Binary(node.op, *kids)
    else:
        new = fm.Cond(*kids)
    mapping[id(node)] = new
    return new


def simpler(node, analysis):
    """What may stand in a node's place: its operands, and the written number of its value."""
    options = list(node.kids)
    if node.kids or isinstance(node, fm.Member):
        held = analysis[node].held
        if fm.WRITTEN_LOW <= held <= fm.WRITTEN_HIGH:
            options.append(fm.written_number(held))
    return options


def weight(node):
    """How much a tree holds: its nodes, a member counting twice (a written number of its value
    is simpler)."""
    return sum(2 if isinstance(part, fm.Member) else 1 for part in node.walk())


def candidates(test):
    """Smaller versions of a test, nearest the root first, each with its key: the node it
    replaces (a subtree no cut has touched is the same object in every smaller tree) and the
    text put there."""
    analysis = fm.analyse(test.truth)
    for node in list(test.truth.walk()):
        for option in simpler(node, analysis):
            if weight(option) >= weight(node):
                continue
            mapping = {}
            truth = replaced(test.truth, node, option, mapping)
            expr = mapping.get(id(test.expr), test.expr)
            if not any(part is expr for part in truth.walk()):
                expr = truth  # the cut took the whole expression: the truth stands for it
            try:
                fm.analyse(truth)
                fm.analyse(expr)
            except fm.Invalid:
                continue
            yield (node, option.text()), gen_folding.Test(test.k, expr, truth, test.array_place, test.body_if,
                                                          gen_folding.value_check(expr, 5))


class FoldingReducer:
    def __init__(self, program, backend, sweep_binary, work, jobs, tree):
        self.program = program
        self.name = "difftest_folding_%06d_r" % program.seed
        self.jobs = max(1, jobs)
        self.scratch = reducer.ScratchTrees(work, jobs, tree, sweep_binary, backend)
        self.pool = self.scratch.pool
        self.judged = {}

    def verdict(self, tests):
        """(outcome, difference) of the backend on the program of these tests: the first line that
        differs and its wrong places, or the refusal's message without names and numbers."""
        qz, expected = gen_folding.render(self.program, tests)
        if qz in self.judged:
            return self.judged[qz]
        outcome, message, got = self.scratch.run(self.name, qz, expected)
        if outcome == "tester":
            raise difftest.TesterFault(message)
        if outcome == "runtime" and message.startswith("oracle mismatch"):
            result = outcome, first_difference(expected, got)
        else:
            result = outcome, None if outcome == "pass" else reducer.signature(message)
        self.judged[qz] = result
        return result

    def first_holding(self, options, target):
        """The index of the first of the options (lists of tests) whose verdict is the target, or
        None."""
        for start in range(0, len(options), self.jobs):
            batch = options[start:start + self.jobs]
            verdicts = list(self.pool.map(self.verdict, batch))
            for k, verdict in enumerate(verdicts):
                if self.same(verdict, target):
                    return start + k
        return None

    @staticmethod
    def same(verdict, target):
        if verdict[0] != target[0]:
            return False
        if target[0] == "runtime" and isinstance(target[1], tuple):
            # the same kind of line (t or v), the same places wrong
            return verdict[1] is not None and verdict[1][0][0] == target[1][0][0] and verdict[1][1] == target[1][1]
        return verdict[1] == target[1]

    def reduce(self):
        """(target verdict, the test kept), or None where the program does not differ."""
        target = self.verdict(self.program.tests)
        if target[0] == "pass":
            return None
        if target[0] == "runtime" and isinstance(target[1], tuple):
            k = int(target[1][0][1:])
            singles = [[t for t in self.program.tests if t.k == k]]
        else:
            singles = [[t] for t in self.program.tests]
        kept = self.first_holding(singles, target)
        if kept is None:
            return target, None
        return target, self.shrink(singles[kept][0], target)

    def shrink(self, test, target):
        """The test's expression shrunk while the difference stays. A cut that lost it is not
        tried again in a smaller tree (it seldom holds there) until a last pass tries them all."""
        failed, seen = set(), []
        last_pass = False
        while True:
            options = [(key, c) for key, c in candidates(test)
                       if last_pass or (id(key[0]), key[1]) not in failed]
            seen += [key[0] for key, _ in options]  # the nodes stay alive, so their ids stay theirs
            found = self.first_holding([[c] for _, c in options], target)
            for key, _ in options[:len(options) if found is None else found]:
                failed.add((id(key[0]), key[1]))
            if found is not None:
                test, last_pass = options[found][1], False
            elif last_pass:
                return test
            else:
                last_pass = True

    def close(self):
        self.scratch.close()


def describe(verdict):
    """A verdict as the reduction's note says it."""
    outcome, difference = verdict
    if outcome == "runtime" and isinstance(difference, tuple):
        return "runtime: line %s wrong in %s" % (difference[0], ", ".join(difference[1]))
    return "%s: %s" % (outcome, difference)


def reduce(args):
    began = time.monotonic()
    avoid = [a for a in args.avoid.split(",") if a]
    program = gen_folding.make_program(args.seed, avoid)
    work = os.path.abspath(os.path.join(args.work, "reduce_folding_%d_%s" % (args.seed, args.backend)))
    folding = FoldingReducer(program, args.backend, args.sweep, work, args.jobs, args.tree)
    try:
        result = folding.reduce()
        if result is not None and result[1] is not None:
            # the enums the test names, where the difference stays without the others
            used = [e for e in program.enums if re.search(r"\b%s[a-d]\b" % e.name, result[1].truth.text())]
            every = program.enums
            program.enums = used
            if not folding.same(folding.verdict([result[1]]), result[0]):
                program.enums = every
    finally:
        folding.close()
    if result is None:
        print("seed %d of the folding family does not differ on %s" % (args.seed, args.backend))
        return 1
    target, test = result
    if test is None:
        raise difftest.TesterFault("no test of seed %d differs alone as the whole program does: %s" %
                                   (args.seed, target))
    qz, expected = gen_folding.render(program, [test])
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    base = os.path.join(out, "seed%d_folding_%s" % (args.seed, args.backend))
    for ext, text in ((".qz", qz), (".expected.out", expected), (".verdict", describe(target) + "\n")):
        with open(base + ext, "w") as f:
            f.write(text)
    print("reduced seed %d of the folding family on %s (%s) to test %d, %s, in %.0f s (%d sweeps): %s" %
          (args.seed, args.backend, describe(target), test.k, test.truth.text(), time.monotonic() - began,
           folding.scratch.sweeps, base + ".qz"))
    return 0
