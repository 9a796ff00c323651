#!/usr/bin/env python3
"""Differential testing: random qz programs against their C twins, through both backends.

  difftest.py run --seeds 1-500 [--jobs 4] [--work build/difftest] [--avoid TAG,...]
      generates each seed's program and twin, runs the twin built at -O0, at -O2 and with
      UBSan trapping (a seed whose runs differ, crash, hang or trap is discarded: undefined
      behaviour on the C side), sweeps the rest through qzc_corpus_sweep in scratch trees and
      lists every program whose output differs from its twin's, by backend, keeping the
      program and its twin. One seed in ten makes a program near the 6502's limits, whose
      refusals are counted apart. A twin that does not build, and a run that judged no program
      at all, are faults of the tester (status 2).
  difftest.py reduce SEED --backend arm64|qz6502 [--family int|folding] [--jobs 4] [--work ...] [--out DIR]
      deletes statements and blocks (big runs first, then single ones) while that backend still
      differs from the twin in the same way (a wrong output at the same line) and the twin
      stays sound, and writes the small program and its twin to DIR (see reducer.py); of the
      folding family, keeps the one test that differs and shrinks its expression while the same
      places stay wrong (see folding_reduce.py).
  difftest.py check --seeds 1-5
      runs a few seeds and fails unless every one passes on both backends (for the test suite).

A program the sweep could not really compile and run (a scratch tree without the sweep's support
files, no verdict line for it, a backend that never ran) is a fault of the tester: the run stops
with status 2 and counts nothing as a pass.

The sweep reads tests/fixtures relative to the directory it starts in, so each shard of the run
is a scratch tree holding tests/fixtures and links to the real tree's support/ and bin/.
"""

import argparse
import concurrent.futures
import json
import re
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import families  # noqa: E402
import qzgen  # noqa: E402

TREE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DEFAULT_SWEEP = os.path.join(TREE, "build", "cmake", "src", "programs", "corpus_sweep", "qzc_corpus_sweep")
CC = os.environ.get("CC", "cc")
BACKENDS = ("arm64", "qz6502")


def available_cores():
    """The cores this process may run on (a taskset or a container's share, not the machine's)."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def deal(items, jobs):
    """The items dealt out to shards, three for each job, so that a job whose shard ends early
    (a core shared with other work, a shard of quick programs) takes another."""
    count = max(1, min(len(items), jobs * 3))
    return [items[k::count] for k in range(count)]


def fixture_name(seed, family="int"):
    if family == "int":
        return "difftest_%06d" % seed
    return "difftest_%s_%06d" % (family, seed)


def item_name(item):
    """The fixture name of a (family, seed) item of a run."""
    return fixture_name(item[1], item[0])


# -- the C side -----------------------------------------------------------------------------------

# The builds of a twin, which must all run to the end and print the same. Optimisation levels
# disagree on some undefined behaviour only; UBSan, trapping so that it needs no runtime library,
# stops at the first undefined operation it sees, whatever the levels make of it.
TWIN_BUILDS = {
    "-O0": ["-O0"],
    "-O2": ["-O2"],
    "ubsan": ["-O0", "-fsanitize=undefined", "-fsanitize-undefined-trap-on-error"],
}
BUILD_FAILED = "C build failed"
UB_TRAPPED = "C undefined behaviour trapped by UBSan"


def run_twin(c_text, workdir, levels=tuple(TWIN_BUILDS)):
    """(output, None), or (None, why) when the builds disagree, crash, hang, trap or do not
    build; why begins with BUILD_FAILED for a twin that does not build."""
    src = os.path.join(workdir, "twin.c")
    with open(src, "w") as f:
        f.write(c_text)
    outputs = []
    for level in levels:
        exe = os.path.join(workdir, "twin" + level)
        built = subprocess.run([CC] + TWIN_BUILDS[level] + ["-fwrapv", "-w", "-Wreturn-type", "-Werror=return-type",
                                                            "-o", exe, src],
                               capture_output=True, text=True)
        if built.returncode != 0:
            return None, "%s (%s %s): %s" % (BUILD_FAILED, CC, " ".join(TWIN_BUILDS[level]), built.stderr[:2000])
        try:
            ran = subprocess.run([exe], capture_output=True, timeout=10)
        except subprocess.TimeoutExpired:
            return None, "C run timed out"
        if level == "ubsan" and ran.returncode < 0:
            return None, "%s (%s)" % (UB_TRAPPED, signal.Signals(-ran.returncode).name)
        if ran.returncode != 0:
            return None, "C run (%s) exited %d" % (level, ran.returncode)
        outputs.append(ran.stdout)
    if any(output != outputs[0] for output in outputs):
        return None, "C builds %s differ" % " and ".join(levels)
    return outputs[0].decode(), None


# -- the qz side: scratch trees for the sweep -------------------------------------------------------

# What the sweep opens relative to the directory it starts in (besides tests/fixtures): without
# one of these it still writes a verdict for each backend, so a scratch tree missing one would
# test nothing.
SWEEP_NEEDS = (
    "support/atari/layouts/qz.lnk",
    "support/arm64/runtime/libqz.c",
    "support/6502/asm/heap/heap.asm",
    "tests/corpus/qz6502-corpus-harness.asm",
    "bin/osx/qza",
    "bin/osx/qzs",
)


class TesterFault(Exception):
    """The tester could not really run a program: a fault of the tool, never a pass."""


def make_scratch(root, tree=TREE):
    """A scratch tree whose support/, bin/ and tests/corpus are those of `tree`."""
    os.makedirs(os.path.join(root, "tests", "fixtures"), exist_ok=True)
    for link in ("support", "bin", os.path.join("tests", "corpus")):
        path = os.path.join(root, link)
        if not os.path.lexists(path):
            os.symlink(os.path.join(tree, link), path)
    missing = [need for need in SWEEP_NEEDS if not os.path.isfile(os.path.join(root, need))]
    if missing:
        raise TesterFault("scratch tree %s lacks %s (build qza and qzs first)" % (root, ", ".join(missing)))
    return os.path.join(root, "tests", "fixtures")


def sweep(root, sweep_binary, name_filter=None, timeout=None, backend=None):
    """Runs the sweep in the scratch tree; with a backend, that backend alone (with a filter only).
    Returns its exit status (negative: the signal that ended it). With a timeout it runs in a
    process group of its own: past the timeout the whole group is killed, a tool it started
    included, and subprocess.TimeoutExpired is raised. Without one it stays in ours, so that an
    interrupt at the terminal reaches it."""
    env = dict(os.environ)
    env.pop("QZC_CORPUS_FILTER", None)
    env.pop("QZC_CORPUS_BACKEND", None)
    if name_filter:
        env["QZC_CORPUS_FILTER"] = name_filter
    if backend:
        env["QZC_CORPUS_BACKEND"] = backend
    with open(os.path.join(root, "sweep.log"), "w") as log:
        process = subprocess.Popen([sweep_binary], cwd=root, env=env, stdout=subprocess.DEVNULL, stderr=log,
                                   start_new_session=timeout is not None)
        try:
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            raise


def sweep_messages(root):
    """name -> {backend: message} from the sweep's progress lines."""
    messages = {}
    for line in read(os.path.join(root, "sweep.log")).splitlines():
        if not line.startswith("[") or "  -- " not in line:
            continue
        head, message = line.split("  -- ", 1)
        name = head.split("]", 1)[1].split()[0]
        per = {}
        for part in message.split("; qz6502: "):
            if part.startswith("arm64: "):
                per["arm64"] = part[len("arm64: "):]
            elif part.startswith("qz6502: "):
                per["qz6502"] = part[len("qz6502: "):]
            else:
                per["qz6502"] = part
        messages[name] = per
    return messages


def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def backend_verdicts(root, name, messages=None):
    """(outcome, detail, class) for each backend, read from the sweep's logs and capture files."""
    messages = sweep_messages(root) if messages is None else messages
    work = os.path.join(root, "build", "corpus", name)
    fault = tester_fault(root, name, messages)
    if fault:
        return {b: ("tester", fault, "tester fault") for b in BACKENDS}
    messages = messages.get(name, {})
    log = read(os.path.join(work, "log.txt")).strip()
    verdicts = {}
    if log == "both backends pass":
        return {b: ("pass", "", "pass") for b in BACKENDS}
    alone = passed_alone(log)
    if alone:
        return {b: ("pass", "", "pass") if b == alone else ("not run", "", "not run") for b in BACKENDS}
    if log.startswith("arm64=pass / qz6502="):
        verdicts["arm64"] = ("pass", "")
        rest = log[len("arm64=pass / qz6502="):]
        verdicts["qz6502"] = tuple((rest.split(": ", 1) + [""])[:2])
    elif log.startswith("qz6502=pass / arm64="):
        verdicts["qz6502"] = ("pass", "")
        rest = log[len("qz6502=pass / arm64="):]
        verdicts["arm64"] = tuple((rest.split(": ", 1) + [""])[:2])
    elif (log.startswith("arm64=") and " / qz6502=" not in log) or (log.startswith("qz6502=") and
                                                                    " / arm64=" not in log):
        # A program scoped to one backend (target=...) that did not pass there.
        backend, rest = log.split("=", 1)
        other = "qz6502" if backend == "arm64" else "arm64"
        verdicts = {backend: tuple((rest.split(": ", 1) + [""])[:2]), other: ("not run", "")}
    elif log.startswith("arm64="):
        a, q = log[len("arm64="):].split(" / qz6502=", 1)
        a = tuple((a.split(": ", 1) + [""])[:2])
        q = tuple((q.split(": ", 1) + [""])[:2])
        # A reason both backends share is written once, after the second outcome.
        if a[0] == q[0] and not a[1]:
            a = (a[0], q[1])
        verdicts = {"arm64": a, "qz6502": q}
    else:
        return {b: ("missing", log, "differs") for b in BACKENDS}
    for backend in BACKENDS:
        outcome, detail = verdicts[backend]
        if outcome == "not run":
            verdicts[backend] = ("not run", "", "not run")
            continue
        detail = messages.get(backend, detail)
        stderr = read(os.path.join(work, "stderr-6502.txt" if backend == "qz6502" else "stderr.txt"))
        if not detail:
            detail = stderr.strip()[:300]
        verdicts[backend] = (outcome, detail, classify(outcome, detail, stderr))
    return verdicts


def passed_alone(log):
    """The backend a one-backend sweep passed on its log line, or None."""
    # "qz6502 passes (arm64 not run)", or "(target=qz6502: arm64 not run)" for a fixture scoped
    # to one backend.
    match = re.match(r"^(arm64|qz6502) passes \((?:target=\w+: )?(arm64|qz6502) not run\)$", log)
    return match.group(1) if match and match.group(1) != match.group(2) else None


# What a run on each backend leaves in the work directory.
RUN_OUTPUTS = {"arm64": ("stdout.txt",), "qz6502": ("fixture.xex", "stdout-6502.txt")}


def tester_fault(root, name, messages):
    """Why the sweep did not really judge the program, or None. A pass needs the sweep's own
    verdict line for it, no complaint from the sweep about its support files, and the output of
    a run on each backend (the arm64 binary's stdout, the 6502 image and the simulator's stdout)."""
    sweep_log = read(os.path.join(root, "sweep.log"))
    if "qzc_corpus_sweep: cannot" in sweep_log:
        return "the sweep could not load its support files: " + \
            next(line for line in sweep_log.splitlines() if "qzc_corpus_sweep: cannot" in line)
    if not re.search(r"^\[\s*\d+/\d+\] %s\s" % re.escape(name), sweep_log, re.M):
        return "no verdict line from the sweep"
    work = os.path.join(root, "build", "corpus", name)
    log = read(os.path.join(work, "log.txt")).strip()
    passed = BACKENDS if log == "both backends pass" else (passed_alone(log),) if passed_alone(log) else ()
    for backend in passed:
        missing = [f for f in RUN_OUTPUTS[backend] if not os.path.isfile(os.path.join(work, f))]
        if missing:
            return "passed without running on %s (no %s)" % (backend, ", ".join(missing))
    return None


def classify(outcome, detail, stderr):
    """pass, refused (a limit the compiler or the machine states), or differs."""
    if outcome == "pass":
        return "pass"
    text = detail + "\n" + stderr
    if "exceeds" in text and "budget" in text:
        return "refused: frame budget"
    if "stack overflow" in text:
        return "refused: hardware stack"
    if "exceeds the declared .code_regions" in text or "byte code bank" in text:
        return "refused: code size"
    return "differs"


# -- run ----------------------------------------------------------------------------------------------

FAMILIES = ("int",) + families.NAMES


def parse_families(text):
    chosen = [f for f in text.split(",") if f]
    unknown = [f for f in chosen if f not in FAMILIES]
    if unknown:
        raise TesterFault("no family %s (the families: %s)" % (", ".join(unknown), ", ".join(FAMILIES)))
    return chosen


def parse_seeds(text):
    seeds = []
    for part in text.split(","):
        lo, _, hi = part.partition("-")
        seeds += range(int(lo), int(hi or lo) + 1)
    return seeds


def prepare(item, avoid, twins_dir):
    """Writes the item's program, twin and expected output; returns (item, expected or None, why).
    An item is (family, seed). A family whose generator models the program's meaning itself
    gives the expected output with no twin. A twin's verdict is kept with the builds that judged
    it, and reused only by a run with the same builds; a twin that did not build is tried again."""
    family, seed = item
    if family == "int":
        qz, c = qzgen.generate(seed, avoid).render()
        modelled = None
    else:
        qz, c, modelled = families.generate(family, seed, avoid)
    name = fixture_name(seed, family)
    base = os.path.join(twins_dir, name)
    seed = item
    if modelled is not None:
        for ext in (".c", ".discarded", ".judged"):
            if os.path.exists(base + ext):
                os.remove(base + ext)
        with open(base + ".qz", "w") as f:
            f.write(qz)
        with open(base + ".expected.out", "w") as f:
            f.write(modelled)
        return seed, modelled, None
    judged_by = "%s %s\n" % (CC, json.dumps(TWIN_BUILDS, sort_keys=True))
    with open(base + ".qz", "w") as f:
        f.write(qz)
    if read(base + ".c") == c and read(base + ".judged") == judged_by:
        if os.path.exists(base + ".expected.out"):
            return seed, read(base + ".expected.out"), None
        if os.path.exists(base + ".discarded"):
            return seed, None, read(base + ".discarded")
    for ext in (".expected.out", ".discarded", ".judged"):
        if os.path.exists(base + ext):
            os.remove(base + ext)
    with open(base + ".c", "w") as f:
        f.write(c)
    with tempfile.TemporaryDirectory() as tmp:
        expected, why = run_twin(c, tmp)
    if why and why.startswith(BUILD_FAILED):
        return seed, None, why
    with open(base + (".expected.out" if expected is not None else ".discarded"), "w") as f:
        f.write(expected if expected is not None else why)
    with open(base + ".judged", "w") as f:
        f.write(judged_by)
    return seed, expected, why


def run(args):
    work = os.path.abspath(args.work)
    avoid = [a for a in args.avoid.split(",") if a]
    seeds = [(family, s) for family in parse_families(args.families) for s in parse_seeds(args.seeds)]
    for old in os.listdir(work) if os.path.isdir(work) else []:
        path = os.path.join(work, old)
        if old == "programs":  # twins already built for a seed are reused
            continue
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path, ignore_errors=True)
        else:
            os.remove(path)
    twins = os.path.join(work, "programs")
    os.makedirs(twins, exist_ok=True)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        prepared = list(pool.map(lambda s: prepare(s, avoid, twins), seeds))
    unbuilt = [(s, why) for s, expected, why in prepared if why and why.startswith(BUILD_FAILED)]
    if unbuilt:
        # the generator wrote C that does not compile, or the host compiler cannot build it:
        # nothing can be judged against such a twin
        raise TesterFault("the C twins of %d seed(s) do not build (%s); %s: %s" %
                          (len(unbuilt), ", ".join(item_name(s) for s, _ in unbuilt[:10]), item_name(unbuilt[0][0]),
                           unbuilt[0][1]))
    kept = [s for s, expected, _ in prepared if expected is not None]
    discarded = {s: why for s, expected, why in prepared if expected is None}

    shards = deal(kept, args.jobs)
    roots = []
    for k, shard in enumerate(shards):
        root = os.path.join(work, "shard%d" % k)
        fixtures = make_scratch(root, args.tree)
        for s in shard:
            for ext in (".qz", ".expected.out"):
                shutil.copy(os.path.join(twins, item_name(s) + ext), fixtures)
        roots.append(root)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(lambda r: sweep(r, args.sweep), roots))

    results = {}
    for root, shard in zip(roots, shards):
        messages = sweep_messages(root)
        for s in shard:
            results[s] = near_limits_verdicts(s, backend_verdicts(root, item_name(s), messages))
    for s in results:
        results[s] = within_tolerance(s, results[s], read(os.path.join(twins, item_name(s) + ".expected.out")),
                                      os.path.join(roots[[k for k, shard in enumerate(shards) if s in shard][0]],
                                                   "build", "corpus", item_name(s)))
    report = summarise(seeds, discarded, results)
    with open(os.path.join(work, "results.json"), "w") as f:
        json.dump({"discarded": {item_name(k): v for k, v in discarded.items()},
                   "results": {item_name(k): v for k, v in results.items()}}, f, indent=1)
    failures = os.path.join(work, "failures")
    os.makedirs(failures, exist_ok=True)
    for s, verdicts in results.items():
        if any(v[2] == "differs" for v in verdicts.values()):
            for ext in (".qz", ".c", ".expected.out"):
                if os.path.exists(os.path.join(twins, item_name(s) + ext)):
                    shutil.copy(os.path.join(twins, item_name(s) + ext), failures)
    with open(os.path.join(work, "report.txt"), "w") as f:
        f.write(report)
    print(report)
    faults = [s for s, v in results.items() if any(x[2] == "tester fault" for x in v.values())]
    if faults:
        print("tester fault: %d program(s) were not really run; the counts above mean nothing" % len(faults),
              file=sys.stderr)
        return 2
    if not results:
        print("tester fault: the run judged no program (every one was discarded); it tested nothing",
              file=sys.stderr)
        return 2
    return 0 if all(v[2] in ("pass", "not run") or v[2].startswith("refused")
                    for verdicts in results.values() for v in verdicts.values()) else 1


def within_tolerance(item, verdicts, expected, work):
    """A float program whose output differs from its twin's only in float lines within the
    tolerance of the 6502's float format passes (the sweep compares outputs exactly)."""
    if item[0] != "floats":
        return verdicts
    judged = dict(verdicts)
    for backend, verdict in verdicts.items():
        if verdict[2] == "differs" and verdict[0] == "runtime":
            got = read(os.path.join(work, "stdout-6502.txt" if backend == "qz6502" else "stdout.txt"))
            if got and families.gen_floats.float_lines_agree(expected, got):
                judged[backend] = ("pass", "within the float tolerance", "pass")
    return judged


NEAR_LIMITS_REFUSAL = "refused near the limits"


def near_limits(item):
    family, seed = item
    return family == "int" and qzgen.near_limits(seed)


def near_limits_verdicts(item, verdicts):
    """A program made near the limits may be refused by design: its refusals are counted apart
    from those of the other programs, which mean that a bound of the generator needs a look."""
    if not near_limits(item):
        return verdicts
    return {backend: (outcome, detail, kind.replace("refused", NEAR_LIMITS_REFUSAL, 1)
                      if kind.startswith("refused:") else kind)
            for backend, (outcome, detail, kind) in verdicts.items()}


def summarise(seeds, discarded, results):
    trapped = sum(1 for why in discarded.values() if why.startswith(UB_TRAPPED))
    lines = ["generated %d, discarded for C-side undefined behaviour %d (%d trapped by UBSan), swept %d" %
             (len(seeds), len(discarded), trapped, len(results))]
    near = [s for s in results if near_limits(s)]
    if near:
        refused = sum(1 for s in near if any(v[2].startswith(NEAR_LIMITS_REFUSAL) for v in results[s].values()))
        lines.append("near the limits: %d swept, %d refused by the 6502 (not failures)" % (len(near), refused))
    for backend in BACKENDS:
        counts = {}
        for verdicts in results.values():
            kind = verdicts[backend][2] if len(verdicts[backend]) > 2 else "differs"
            counts[kind] = counts.get(kind, 0) + 1
        lines.append("%s: %s" % (backend, ", ".join("%s %d" % kv for kv in sorted(counts.items()))))
    both = sum(1 for v in results.values() if all(x[2] == "pass" for x in v.values()))
    lines.append("pass on both backends: %d" % both)
    for family in sorted({s[0] for s in results}):
        mine = [v for s, v in results.items() if s[0] == family]
        lines.append("  %s: %d of %d pass on both backends" %
                     (family, sum(1 for v in mine if all(x[2] == "pass" for x in v.values())), len(mine)))
    for backend in BACKENDS:
        for s, verdicts in sorted(results.items()):
            v = verdicts[backend]
            # A program scoped to the other backend (its arrays fit arm64 alone) is no failure.
            if len(v) < 3 or v[2] not in ("pass", "not run"):
                lines.append("  %s %s %s: %s %s" % (backend, item_name(s), v[2] if len(v) > 2 else "differs",
                                                  v[0], v[1][:200].replace("\n", " | ")))
    return "\n".join(lines) + "\n"


# -- reduce -----------------------------------------------------------------------------------------------

def reduce(args):
    if args.family == "folding":
        import folding_reduce  # the folding family's own reducer, which needs no twin
        return folding_reduce.reduce(args)
    import reducer  # the reducer's own module, which uses this one's helpers
    return reducer.reduce(args)


def check(args):
    args.work = tempfile.mkdtemp(prefix="difftest-")
    try:
        status = run(args)
        if status == 0 and "refused" in read(os.path.join(args.work, "report.txt")):
            print("check: a seed was refused; choose seeds that pass on both backends", file=sys.stderr)
            status = 1
        return status
    finally:
        shutil.rmtree(args.work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    for command in ("run", "check"):
        p = sub.add_parser(command)
        p.add_argument("--seeds", default="1-500")
        p.add_argument("--jobs", type=int, default=available_cores(),
                       help="sweeps at once (default: the cores this process may use)")
        p.add_argument("--work", default=os.path.join(TREE, "build", "difftest"))
        p.add_argument("--avoid", default="", help="constructs to leave out: field_incdec,global_cast,cmp_value, "
                                                   "mended_numbers (the number rules from before), "
                                                   "or a family's shape names (families.py)")
        p.add_argument("--families", default=",".join(FAMILIES),
                       help="the families whose programs each seed makes: " + ", ".join(FAMILIES))
        p.add_argument("--sweep", default=DEFAULT_SWEEP)
        p.add_argument("--tree", default=TREE,
                       help="the tree whose support/ and bin/osx (qza, qzs) the programs run with")
    p = sub.add_parser("reduce")
    p.add_argument("seed", type=int)
    p.add_argument("--backend", choices=BACKENDS, required=True)
    p.add_argument("--family", choices=("int", "folding"), default="int",
                   help="the family whose program of the seed is reduced")
    p.add_argument("--tree", default=TREE,
                   help="the tree whose support/ and bin/osx (qza, qzs) the programs run with")
    p.add_argument("--work", default=os.path.join(TREE, "build", "difftest"))
    p.add_argument("--out", default=os.path.join(TREE, "build", "difftest", "reduced"))
    p.add_argument("--avoid", default="")
    p.add_argument("--sweep", default=DEFAULT_SWEEP)
    p.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1),
                   help="programs judged at once, each in a scratch tree of its own")
    args = parser.parse_args()
    # The sweep runs inside scratch trees, so paths given relative to here must not be read there.
    for name in ("sweep", "work", "out", "tree"):
        if getattr(args, name, None):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    if not os.access(args.sweep, os.X_OK):
        print("difftest: no corpus sweep program at %s (build the qzc_corpus_sweep target)" % args.sweep,
              file=sys.stderr)
        return 2
    try:
        return {"run": run, "reduce": reduce, "check": check}[args.command](args)
    except TesterFault as fault:
        print("tester fault: %s" % fault, file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
