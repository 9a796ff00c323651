"""The reducer: cuts a program that differs from its twin down while the difference stays.

It deletes runs of sibling statements and blocks (the program's body is a list of aligned qz and C
lines, so a cut applies to both), biggest runs first: one pass over the program cutting halves
of every statement list, one cutting quarters, and so on down to single statements, which are
tried pass after pass until no single statement or block can go. A cut is kept
only when the backend being reduced (the only one the sweep runs) still differs in the same way
as the whole program did (the same stage, the same message up to names and numbers; a wrong
output at the same line) and the cut twin still builds and gives the same output at -O0, at -O2
and under UBSan, so the reduced program never shows another fault nor leans on the C side's
undefined behaviour.

What makes it fast: the sweep runs only the backend being reduced; the twin, which is cheap, runs
first where the verdict needs its output (a wrong output), so a cut that breaks the program is
turned down by the C compiler; a verdict that does not need it (a stage before the run) is
checked before the twin; every text is judged once; a cut that lost the difference is not tried
again in a smaller body until the last pass; and several cuts are judged at a time, each in a
scratch tree of its own that lives as long as the reduction. The cut kept is always the first
that holds in a fixed order.
"""

import concurrent.futures
import os
import queue
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

import difftest
import qzgen

SWEEP_TIMEOUT = 120


def signature(message):
    """What must stay the same while reducing: the message without names, numbers and values; of
    a wrong output, the line it starts at (the lines printed there change as the program shrinks,
    but a wrong line elsewhere is likely another fault)."""
    mismatch = re.match(r"oracle mismatch at line \d+", message)
    if mismatch:
        return mismatch.group(0)
    if message.startswith("oracle mismatch"):
        return "oracle mismatch"
    return re.sub(r"'[^']*'|\$?[0-9A-Fa-f]*[0-9][0-9A-Fa-f]*", "_", message)[:120]


def sibling_groups(body):
    """The body's deletable pieces, as lists of siblings (single statements and whole blocks, each a
    (start, end) range of lines): deleting any run of consecutive siblings of one list, with the
    lines between them, leaves the code well formed. A list ends at an "} else {" and at a return,
    which goes only with its block (a function falling off its end would be another fault)."""
    groups = []
    frames = [[None, []]]  # [first line of the open block, its current list of siblings]

    def close_group(frame):
        if frame[1]:
            groups.append(frame[1])
            frame[1] = []

    for i, (qz, _) in enumerate(body):
        text = qz.strip()
        if text.startswith("}"):
            close_group(frames[-1])
            if text.endswith("{"):
                continue
            start = frames.pop()[0]
            frames[-1][1].append((start, i + 1))
        elif text.endswith("{"):
            frames.append([i, []])
        elif text.startswith("return"):
            close_group(frames[-1])
        elif text:
            frames[-1][1].append((i, i + 1))
    close_group(frames[0])
    return groups


def cuts_of_size(body, size, start=0):
    """Ranges of lines to delete: every list of siblings split into runs of size siblings (a shorter
    list whole), those that begin at or after start, in order of position (an outer range before
    the ranges inside it)."""
    cuts = set()
    for group in sibling_groups(body):
        for k in range(0, len(group), size):
            run = group[k:k + size]
            if run[0][0] >= start:
                cuts.add((run[0][0], run[-1][1]))
    return sorted(cuts, key=lambda cut: (cut[0], -cut[1]))


def cut_identity(body, cut):
    """The lines a cut deletes, as objects: the same lines in a smaller body are the same cut."""
    return tuple(id(line) for line in body[cut[0]:cut[1]])


def without(body, cut):
    return body[:cut[0]] + body[cut[1]:]


class ScratchTrees:
    """Copies of the tree, one per job, each sweeping one candidate program at a time through one
    backend; `pool` runs the candidates, `sweeps` counts them."""

    def __init__(self, work, jobs, tree, sweep_binary, backend):
        self.work, self.jobs = work, max(1, jobs)
        self.sweep_binary, self.backend = sweep_binary, backend
        self.trees = queue.Queue()
        shutil.rmtree(work, ignore_errors=True)
        for k in range(self.jobs):
            root = os.path.join(work, "tree%d" % k)
            difftest.make_scratch(root, tree)
            self.trees.put(root)
        self.pool = concurrent.futures.ThreadPoolExecutor(self.jobs)
        self.lock = threading.Lock()
        self.sweeps = 0

    def run(self, name, qz, expected):
        """(outcome, message, output) of the backend on the program: its verdict, message and what
        it printed, "sweep timeout" or "sweep crash" where the sweep did not finish, "tester" where
        it did not run the backend."""
        root = self.trees.get()
        try:
            fixtures = os.path.join(root, "tests", "fixtures")
            for ext, text in ((".qz", qz), (".expected.out", expected)):
                with open(os.path.join(fixtures, name + ext), "w") as f:
                    f.write(text)
            work = os.path.join(root, "build", "corpus", name)
            shutil.rmtree(work, ignore_errors=True)
            with self.lock:
                self.sweeps += 1
            try:
                status = difftest.sweep(root, self.sweep_binary, name, timeout=SWEEP_TIMEOUT, backend=self.backend)
            except subprocess.TimeoutExpired:
                return "sweep timeout", "", ""
            if status < 0:
                # the compiler runs inside the sweep: a crash of it is a difference like any other
                return "sweep crash", "killed by " + signal.Signals(-status).name, ""
            outcome, message, _ = difftest.backend_verdicts(root, name)[self.backend]
            if outcome == "not run":
                # the sweep ran the other backend: its verdicts are no verdicts on this one
                return "tester", "the sweep did not run %s" % self.backend, ""
            output = difftest.read(os.path.join(work, "stdout-6502.txt" if self.backend == "qz6502" else "stdout.txt"))
            return outcome, message, output
        finally:
            self.trees.put(root)

    def close(self):
        """Waits for the candidates still running, then removes the trees."""
        self.pool.shutdown(wait=True, cancel_futures=True)
        shutil.rmtree(self.work, ignore_errors=True)


class Reducer:
    def __init__(self, program, backend, sweep_binary, work, jobs, tree=difftest.TREE):
        self.program = program
        self.backend = backend
        self.jobs = max(1, jobs)
        self.window = 1
        self.name = difftest.fixture_name(program.seed) + "_r"
        self.scratch = ScratchTrees(work, jobs, tree, sweep_binary, backend)
        self.pool = self.scratch.pool
        self.twins = {}     # (C text, level) -> output, or None when it does not build or run
        self.judged = {}    # (qz text, C text) -> whether the difference stays
        self.failed_cuts = set()  # identities of cuts that lost the difference in a bigger body
        self.sweeps = 0
        self.target = None
        self.needs_expected = True

    # -- the two sides -------------------------------------------------------------------------

    def twin(self, c, level):
        key = (c, level)
        if key not in self.twins:
            with tempfile.TemporaryDirectory() as tmp:
                output, _ = difftest.run_twin(c, tmp, (level,))
            self.twins[key] = output
        return self.twins[key]

    def sound_twin(self, c):
        """The twin's output when it builds and agrees at -O0, at -O2 and under UBSan, else None."""
        output = self.twin(c, "-O0")
        if output is None or any(self.twin(c, level) != output for level in difftest.TWIN_BUILDS if level != "-O0"):
            return None
        return output

    def backend_verdict(self, qz, expected):
        """(outcome, message) of the reduced backend on the program, from a sweep of that backend."""
        outcome, message, _ = self.scratch.run(self.name, qz, expected)
        return outcome, message

    def judge(self, outcome_message):
        outcome, message = outcome_message
        return outcome, signature(message)

    # -- one candidate ---------------------------------------------------------------------------

    def holds(self, body, cut):
        """Whether the program without the cut still differs in the same way, with a sound twin."""
        qz, c = self.program.render(without(body, cut))
        key = (qz, c)
        if key not in self.judged:
            self.judged[key] = self._holds(qz, c)
        return self.judged[key]

    def _holds(self, qz, c):
        if self.needs_expected:
            expected = self.twin(c, "-O0")
            if expected is None or self.verdict(qz, expected) != self.target:
                return False
        elif self.verdict(qz, "") != self.target:
            return False
        return self.sound_twin(c) is not None

    def verdict(self, qz, expected):
        """The judged verdict of a candidate; a tester fault stops the reduction (it would
        otherwise read as a cut that lost the difference)."""
        outcome = self.backend_verdict(qz, expected)
        if outcome[0] == "tester":
            raise difftest.TesterFault(outcome[1])
        return self.judge(outcome)

    def first_holding(self, body, cuts):
        """The first cut, in the given order, whose program still differs; None when none does.
        The earliest cuts not yet judged are judged at once, as many as the window allows: it
        shrinks to one after a cut that holds (the next one likely holds too, and cuts judged
        beside it would be judged in a body that is gone) and doubles, up to jobs, after one
        that does not. Only the cuts before the one kept are remembered as failed: whether a cut
        after it was judged at all depends on timing, and the result may not."""
        futures = {}
        submitted = 0
        try:
            for index in range(len(cuts)):
                while submitted < len(cuts) and submitted < index + self.window:
                    futures[submitted] = self.pool.submit(self.holds, body, cuts[submitted])
                    submitted += 1
                if futures.pop(index).result():
                    self.window = 1
                    return cuts[index]
                self.failed_cuts.add(cut_identity(body, cuts[index]))
                self.window = min(self.jobs, self.window * 2)
            return None
        finally:
            for future in futures.values():
                future.cancel()

    # -- the whole reduction --------------------------------------------------------------------

    def start(self):
        """The difference to keep, judged on the whole program; None when there is none."""
        qz, c = self.program.render()
        expected = self.sound_twin(c)
        if expected is None:
            raise difftest.TesterFault("the twin of seed %d does not build or is not sound" % self.program.seed)
        outcome = self.backend_verdict(qz, expected)
        if outcome[0] == "tester":
            raise difftest.TesterFault(outcome[1])
        if outcome[0] == "pass":
            return None
        self.target = self.judge(outcome)
        # a stage before the run does not read the expected output
        self.needs_expected = self.target[0] == "runtime"
        return outcome

    def reduce(self):
        """Runs of siblings of halving size, one pass over the program for each size; then single
        statements and blocks, pass after pass until one cuts nothing. Until that last pass, a
        cut that lost the difference in a bigger body is not tried again (it seldom holds in a
        smaller one); the last pass tries every single statement and block."""
        body = [(qz, c) for qz, c in self.program.body]  # line objects of their own: cut identities
        size = max([len(group) for group in sibling_groups(body)] + [1])
        while True:
            body, cut_some = self.one_pass(body, size, skip_failed=True)
            if size > 1:
                size = (size + 1) // 2
            elif not cut_some:
                body, cut_some = self.one_pass(body, 1, skip_failed=False)
                if not cut_some:
                    return body

    def one_pass(self, body, size, skip_failed):
        """Tries the cuts of one size from the start of the body to its end, keeping each that holds."""
        position, cut_some = 0, False
        while True:
            cuts = cuts_of_size(body, size, position)
            if skip_failed:
                cuts = [cut for cut in cuts if cut_identity(body, cut) not in self.failed_cuts]
            cut = self.first_holding(body, cuts)
            if cut is None:
                return body, cut_some
            body, position, cut_some = without(body, cut), cut[0], True

    def close(self):
        """Waits for the judgements still running, then removes the scratch trees."""
        self.scratch.close()


def reduce(args):
    began = time.monotonic()
    avoid = [a for a in args.avoid.split(",") if a]
    program = qzgen.generate(args.seed, avoid)
    work = os.path.abspath(os.path.join(args.work, "reduce_%d_%s" % (args.seed, args.backend)))
    reducer = Reducer(program, args.backend, args.sweep, work, args.jobs, getattr(args, "tree", difftest.TREE))
    try:
        outcome = reducer.start()
        if outcome is None:
            print("seed %d does not differ on %s" % (args.seed, args.backend))
            return 1
        print("reducing seed %d on %s: %s: %s" % ((args.seed, args.backend) + reducer.target), flush=True)
        body = reducer.reduce()
        qz, c = program.render(body)
        expected = reducer.sound_twin(c)
        final = reducer.backend_verdict(qz, expected)
    finally:
        reducer.close()
    if reducer.judge(final) != reducer.target:
        raise difftest.TesterFault("the reduced program no longer differs the same way: %s: %s" % final)
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    base = os.path.join(out, "seed%d_%s" % (args.seed, args.backend))
    for ext, text in ((".qz", qz), (".c", c), (".expected.out", expected), (".verdict", "%s: %s\n" % final)):
        with open(base + ext, "w") as f:
            f.write(text)
    print("reduced %d body lines to %d in %.0f s (%d programs judged, %d sweeps): %s" %
          (len(program.body), len(body), time.monotonic() - began, len(reducer.judged), reducer.scratch.sweeps,
           base + ".qz"))
    return 0
