"""The reducer against a stand-in sweep (fake_sweep.py) that differs whenever a program holds
given statements: what it keeps, what it may not cut, and how few programs it has to judge."""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import difftest  # noqa: E402
import qzgen  # noqa: E402
import reducer  # noqa: E402

FAKE_SWEEP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_sweep.py")
SEED = 16


def main_statements(program):
    """The single statements at the top of main's body that assign, in order."""
    groups = reducer.sibling_groups(program.body)
    main = next(i for i, (qz, _) in enumerate(program.body) if qz.startswith("void main()"))
    group = next(g for g in groups if g[0][0] == main + 1)
    return [program.body[start][0].strip() for start, end in group if end == start + 1 and "=" in program.body[start][0]]


def nested_statement(program):
    """A single statement inside a block inside a function other than main."""
    main = next(i for i, (qz, _) in enumerate(program.body) if qz.startswith("void main()"))
    for group in reducer.sibling_groups(program.body):
        for start, end in group:
            line = program.body[start][0]
            if end == start + 1 and start < main and line.startswith("        ") and not line.startswith("         "):
                return line.strip()
    raise AssertionError("the program has no nested statement")


def fake_sweep_work(test, fault, backend, verdict):
    """A work directory for a test, removed after it, and the stand-in sweep set to differ on
    backend with verdict when a program holds the fault's lines; returns the directory and the
    file the stand-in counts its runs in."""
    work = tempfile.mkdtemp(prefix="difftest-reduce-")
    test.addCleanup(shutil.rmtree, work, ignore_errors=True)
    runs = os.path.join(work, "runs")
    os.environ.update(FAKE_SWEEP_FAULT="\n".join(fault), FAKE_SWEEP_BACKEND=backend,
                      FAKE_SWEEP_VERDICT=verdict, FAKE_SWEEP_RUNS=runs)
    return work, runs


class Reduce(unittest.TestCase):
    def reduce(self, fault, backend, verdict, jobs=3):
        work, runs = fake_sweep_work(self, fault, backend, verdict)
        args = argparse.Namespace(seed=SEED, backend=backend, work=work, out=os.path.join(work, "out"),
                                  avoid="", sweep=FAKE_SWEEP, jobs=jobs)
        status = reducer.reduce(args)
        self.assertEqual(["out"] if status == 0 else [], sorted(set(os.listdir(work)) - {"runs"}),
                         "the scratch trees outlived the reduction")
        base = os.path.join(work, "out", "seed%d_%s" % (SEED, backend))
        texts = {ext: difftest.read(base + ext) for ext in (".qz", ".c", ".expected.out", ".verdict")}
        return status, texts, len(difftest.read(runs).splitlines())

    def test_keeps_the_fault_cuts_the_rest_and_judges_few_programs(self):
        program = qzgen.generate(SEED)
        cases = [
            # a wrong output needs the twin's output; a stage before the run does not
            ("qz6502", "runtime: oracle mismatch at line 1: expected 'a' got 'b'", [main_statements(program)[-1]]),
            ("arm64", "codegen: no rule for 'Shl' at 12", [nested_statement(program), main_statements(program)[0]]),
        ]
        units = sum(len(group) for group in reducer.sibling_groups(program.body))
        for backend, verdict, fault in cases:
            with self.subTest(backend=backend, fault=fault):
                # one job at a time: the count of sweeps does not depend on timing
                status, texts, sweeps = self.reduce(fault, backend, verdict, jobs=1)
                self.assertEqual(0, status)
                kept = [line.strip() for line in texts[".qz"].splitlines()]
                for line in fault:
                    self.assertIn(line, kept)
                self.assertEqual(verdict + "\n", texts[".verdict"])
                with tempfile.TemporaryDirectory() as tmp:
                    self.assertEqual(texts[".expected.out"], difftest.run_twin(texts[".c"], tmp)[0])
                self.assertLess(len(texts[".qz"].splitlines()), len(program.render()[0].splitlines()) * 2 // 3)
                # cutting statement by statement judges every one of them at least once
                self.assertLess(sweeps, units)
                self.assert_no_single_cut_holds(program, texts, fault)

    def assert_no_single_cut_holds(self, program, reduced, fault):
        """Every statement or block left is needed: without it the fault goes or the twin breaks."""
        qz_lines, c_lines = reduced[".qz"].splitlines(), reduced[".c"].splitlines()
        body = list(zip(qz_lines[len(program.qz_head.splitlines()):], c_lines[len(program.c_head.splitlines()):]))
        self.assertEqual(program.render(body), (reduced[".qz"], reduced[".c"]))
        for group in reducer.sibling_groups(body):
            for unit in group:
                qz, c = program.render(reducer.without(body, unit))
                if not all(line in [q.strip() for q in qz.splitlines()] for line in fault):
                    continue
                with tempfile.TemporaryDirectory() as tmp:
                    self.assertIsNone(difftest.run_twin(c, tmp)[0], "could still cut %r" % (body[unit[0]][0],))

    def test_a_program_without_the_difference_is_not_reduced(self):
        status, texts, sweeps = self.reduce(["no such statement;"], "arm64", "codegen: x")
        self.assertEqual((1, "", 1), (status, texts[".qz"], sweeps))


class SoundTwin(unittest.TestCase):
    def test_a_cut_that_leaves_a_twin_unsound_at_O2_is_not_kept(self):
        """Without "sound = 1;" the twin prints more when optimised: that cut keeps the
        difference and builds at -O0, yet must go back, and the cut twin is never the oracle."""
        program = qzgen.Program(0, "", "#include <stdio.h>\nstatic int sound;\n", [
            ("void main() {", "int main(void) {"),
            ("    keep;", "    sound = 1;"),
            ("    fault;", "    putchar('a');"),
            ("    other;", "    putchar('b');"),
            ("}", "#ifdef __OPTIMIZE__\n    if (!sound) putchar('x');\n#endif\n    return 0;\n}"),
        ], funcs=[])
        work, _ = fake_sweep_work(self, ["fault;"], "qz6502", "runtime: oracle mismatch at line 1")
        judge = reducer.Reducer(program, "qz6502", FAKE_SWEEP, os.path.join(work, "reduce"), 1)
        try:
            self.assertIsNotNone(judge.start())
            body = judge.reduce()
        finally:
            judge.close()
        self.assertEqual(["void main() {", "    keep;", "    fault;", "}"], [qz for qz, _ in body])


class SweepFaults(unittest.TestCase):
    """A compiler that crashes or hangs inside the sweep is a difference to reduce like any other
    (a hang leaves nothing running); a sweep that judged nothing stops the reduction."""

    def test_crash_and_hang_are_verdicts(self):
        program = qzgen.generate(SEED)
        fault = [main_statements(program)[0]]
        saved = reducer.SWEEP_TIMEOUT
        self.addCleanup(setattr, reducer, "SWEEP_TIMEOUT", saved)
        reducer.SWEEP_TIMEOUT = 2
        for verdict, target in (("crash", ("sweep crash", "killed by SIGSEGV")), ("hang", ("sweep timeout", ""))):
            with self.subTest(verdict=verdict):
                work, runs = fake_sweep_work(self, fault, "qz6502", verdict)
                judge = reducer.Reducer(program, "qz6502", FAKE_SWEEP, os.path.join(work, "reduce"), 1)
                try:
                    self.assertEqual(target, judge.start())
                finally:
                    judge.close()
                if verdict == "hang":
                    child = difftest.read(runs + ".child")
                    self.assertTrue(child)
                    self.assertFalse(still_running(int(child)), "the hanging sweep's child still runs")

    def test_a_sweep_that_judged_nothing_is_a_tester_fault(self):
        program = qzgen.generate(SEED)
        work, _ = fake_sweep_work(self, [], "arm64", "codegen: x")
        judge = reducer.Reducer(program, "arm64", "/bin/true", os.path.join(work, "reduce"), 1)
        try:
            with self.assertRaises(difftest.TesterFault):
                judge.verdict(*program.render())
        finally:
            judge.close()


def still_running(pid):
    """Whether the process runs (a zombie waiting to be reaped does not), after a moment's grace."""
    for _ in range(50):
        stat = difftest.read("/proc/%d/stat" % pid)
        if not stat or stat.rsplit(")", 1)[1].split()[0] in ("Z", "X"):
            return False
        time.sleep(0.02)
    return True


class Parallel(unittest.TestCase):
    def test_the_cut_kept_is_the_first_that_holds_whatever_the_jobs(self):
        """Later cuts may finish first; the earliest one that holds is still the one kept."""
        body = [("    s%d;" % i, "    s%d;" % i) for i in range(12)]
        cuts = [(i, i + 1) for i in range(12)]
        for holding in ({5, 6, 9}, {11}, set(), {0, 1}):
            def slow_first(i):
                time.sleep(0.003 * (12 - i))
                return i in holding

            for jobs in (1, 3, 8):
                judge = reducer.Reducer.__new__(reducer.Reducer)
                judge.jobs = judge.window = jobs
                judge.pool = concurrent.futures.ThreadPoolExecutor(jobs)
                judge.failed_cuts = set()
                judge.holds = lambda _, cut: slow_first(cut[0])
                first = min(holding, default=None)
                self.assertEqual(None if first is None else cuts[first], judge.first_holding(body, cuts),
                                 (holding, jobs))
                judge.pool.shutdown()
                # the cuts remembered as failed, which later passes skip, are those before the
                # one kept, never one after it that a faster job happened to judge
                failed = cuts[:len(cuts) if first is None else first]
                self.assertEqual({reducer.cut_identity(body, cut) for cut in failed}, judge.failed_cuts,
                                 (holding, jobs))


class Groups(unittest.TestCase):
    def test_siblings_stop_at_else_and_return(self):
        body = [(line, line) for line in [
            "u8 f(u8 a) {", "    a++;", "    if (a) {", "        a--;", "    } else {", "        a++;", "        a++;",
            "    }", "    return a;", "}", "", "void main() {", "    f(1);", "    f(2);", "}"]]
        self.assertEqual([[(1, 2), (2, 8)], [(3, 4)], [(5, 6), (6, 7)], [(12, 13), (13, 14)], [(0, 10), (11, 15)]],
                         sorted(reducer.sibling_groups(body), key=lambda g: (g[0][0] == 0, g[0][0])))
        self.assertEqual([(0, 15), (1, 8), (3, 4), (5, 7), (12, 14)], reducer.cuts_of_size(body, 2))
        self.assertEqual([(5, 7), (12, 14)], reducer.cuts_of_size(body, 2, start=4))


class Signatures(unittest.TestCase):
    def test_a_wrong_output_keeps_its_line_and_other_messages_their_shape(self):
        same = [("oracle mismatch at line 3: expected 'a' got 'b'", "oracle mismatch at line 3: expected '' got '<end>'"),
                ("no rule for 'Shl' at 12", "no rule for 'Shr' at 7")]
        different = [("oracle mismatch at line 3: expected 'a' got 'b'", "oracle mismatch at line 4: expected 'a' got 'b'"),
                     ("no rule for 'Shl' at 12", "frame of 'f' exceeds the budget")]
        for a, b in same:
            self.assertEqual(reducer.signature(a), reducer.signature(b), (a, b))
        for a, b in different:
            self.assertNotEqual(reducer.signature(a), reducer.signature(b), (a, b))


class CommandLine(unittest.TestCase):
    def test_a_sweep_named_relative_to_the_caller_is_found_from_the_scratch_trees(self):
        """`make difftest` names the sweep relative to the tree, and the sweeps run elsewhere."""
        work = tempfile.mkdtemp(prefix="difftest-cli-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        tree = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        env = dict(os.environ, FAKE_SWEEP_FAULT="no such statement;", FAKE_SWEEP_BACKEND="arm64",
                   FAKE_SWEEP_VERDICT="codegen: x", FAKE_SWEEP_RUNS=os.path.join(work, "runs"))
        ran = subprocess.run([sys.executable, "tests/difftest/difftest.py", "run", "--families", "int", "--seeds", "1", "--jobs", "1",
                              "--work", os.path.join(work, "run"), "--sweep", os.path.relpath(FAKE_SWEEP, tree)],
                             cwd=tree, env=env, capture_output=True, text=True)
        self.assertEqual(0, ran.returncode, ran.stderr)
        self.assertIn("pass on both backends: 1", ran.stdout)
        missing = subprocess.run([sys.executable, "tests/difftest/difftest.py", "run", "--seeds", "1",
                                  "--work", os.path.join(work, "none"), "--sweep", "no/such/sweep"],
                                 cwd=tree, env=env, capture_output=True, text=True)
        self.assertEqual(2, missing.returncode)
        self.assertIn("no corpus sweep program at", missing.stderr)

    def test_a_run_that_judged_nothing_fails(self):
        """A C compiler that builds nothing is the tester's fault, not undefined behaviour; one
        whose every twin is discarded leaves nothing judged. Neither run may pass."""
        work = tempfile.mkdtemp(prefix="difftest-cli-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        exits = os.path.join(work, "exits-cc")
        with open(exits, "w") as f:
            # builds programs that print nothing and exit 3, whatever the source
            f.write('#!/bin/sh\nwhile [ "$1" != "-o" ]; do shift; done\n'
                    'printf "#!/bin/sh\\nexit 3\\n" > "$2" && chmod +x "$2"\n')
        os.chmod(exits, 0o755)
        env = dict(os.environ, FAKE_SWEEP_FAULT="no such statement;", FAKE_SWEEP_BACKEND="arm64",
                   FAKE_SWEEP_VERDICT="codegen: x", FAKE_SWEEP_RUNS=os.path.join(work, "runs"))
        for cc, says in (("false", "do not build"), (exits, "judged no program")):
            with self.subTest(cc=cc):
                ran = subprocess.run([sys.executable, os.path.join(os.path.dirname(FAKE_SWEEP), "difftest.py"), "run", "--families", "int",
                                      "--seeds", "1-3", "--jobs", "1", "--work", os.path.join(work, "run"),
                                      "--sweep", FAKE_SWEEP], env=dict(env, CC=cc), capture_output=True, text=True)
                self.assertEqual(2, ran.returncode, ran.stdout + ran.stderr)
                self.assertIn(says, ran.stderr)


if __name__ == "__main__":
    unittest.main()
