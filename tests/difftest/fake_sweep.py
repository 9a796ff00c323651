#!/usr/bin/env -S python3 -S
"""A stand-in for qzc_corpus_sweep in the reducer's tests: it writes what the sweep writes (the
progress line, build/corpus/NAME/log.txt and the run's output files) but compiles nothing. A
program differs on FAKE_SWEEP_BACKEND, with the verdict FAKE_SWEEP_VERDICT ("stage: message"),
when it holds every line of FAKE_SWEEP_FAULT (lines joined by newlines, compared trimmed) and,
where FAKE_SWEEP_TEXT is set, that text anywhere; all else passes. The verdict "crash" kills the
stand-in by SIGSEGV instead, and "hang" starts a child (its pid in FAKE_SWEEP_RUNS.child) and
waits for ever. Each run adds a line to FAKE_SWEEP_RUNS. Honours QZC_CORPUS_FILTER and
QZC_CORPUS_BACKEND as the sweep does.

A reduction starts it for every program it judges: it starts without the site packages (-S),
which it does not use and whose loading can take longer than its whole run."""

import os
import signal
import subprocess
import sys
import time

BACKENDS = ("arm64", "qz6502")
RUN_OUTPUTS = {"arm64": ("stdout.txt",), "qz6502": ("fixture.xex", "stdout-6502.txt")}


def verdicts(text, only):
    lines = {line.strip() for line in text.splitlines()}
    fault = [line.strip() for line in os.environ["FAKE_SWEEP_FAULT"].splitlines() if line.strip()]
    differs = all(line in lines for line in fault) and os.environ.get("FAKE_SWEEP_TEXT", "") in text
    result = {}
    for backend in BACKENDS:
        if only and backend != only:
            result[backend] = None  # not run
        elif differs and backend == os.environ["FAKE_SWEEP_BACKEND"]:
            misbehave(os.environ["FAKE_SWEEP_VERDICT"])
            result[backend] = tuple(os.environ["FAKE_SWEEP_VERDICT"].split(": ", 1))
        else:
            result[backend] = ("pass", "")
    return result


def misbehave(verdict):
    """A compiler that crashes or hangs inside the sweep."""
    if verdict == "crash":
        os.kill(os.getpid(), signal.SIGSEGV)
    if verdict == "hang":
        child = subprocess.Popen(["sleep", "300"])
        with open(os.environ["FAKE_SWEEP_RUNS"] + ".child", "w") as f:
            f.write(str(child.pid))
        time.sleep(300)


def log_line(result):
    failed = [b for b in BACKENDS if result[b] and result[b][0] != "pass"]
    left_out = [b for b in BACKENDS if result[b] is None]
    if not failed and left_out:
        ran = "qz6502" if left_out[0] == "arm64" else "arm64"
        return "%s passes (%s not run)\n" % (ran, left_out[0])
    if not failed:
        return "both backends pass\n"
    backend = failed[0]
    other = "qz6502" if backend == "arm64" else "arm64"
    return "%s=pass / %s=%s: %s\n" % (other, backend, result[backend][0], result[backend][1])


def main():
    with open(os.environ["FAKE_SWEEP_RUNS"], "a") as runs:
        runs.write("run\n")
    name_filter = os.environ.get("QZC_CORPUS_FILTER")
    only = os.environ.get("QZC_CORPUS_BACKEND") or None
    names = sorted(n[:-3] for n in os.listdir("tests/fixtures")
                   if n.endswith(".qz") and (name_filter is None or name_filter in n))
    for i, name in enumerate(names):
        with open(os.path.join("tests/fixtures", name + ".qz")) as f:
            result = verdicts(f.read(), only)
        work = os.path.join("build", "corpus", name)
        os.makedirs(work, exist_ok=True)
        for backend in BACKENDS:
            if result[backend] == ("pass", ""):
                for output in RUN_OUTPUTS[backend]:
                    open(os.path.join(work, output), "w").close()
        line = log_line(result)
        with open(os.path.join(work, "log.txt"), "w") as f:
            f.write(line)
        passed = " pass" in line and "=" not in line
        message = "" if passed else "  -- %s: %s" % (line.split(" / ")[1].split("=")[0],
                                                                     line.split(": ", 1)[1].strip())
        outcome = "pass" if passed else line.split(" / ")[1].split("=")[1].split(":")[0]
        print("[%4d/%d] %-40s %s%s" % (i + 1, len(names), name, outcome, message), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
