"""Writing and checking the fixtures a generated table makes (tests/names, tests/order): each
table gives, per fixture name, the program's text and the output it means."""

import os

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


def write_or_check(mode, made, script):
    """`write` writes every fixture of `made`; `check` prints each written one that differs from
    what the table makes and returns 1 if any does. Any other mode returns 2 (the caller shows
    its usage)."""
    if mode not in ("write", "check"):
        return 2
    stale = []
    for name, (text, expected) in made.items():
        for suffix, content in ((".qz", text), (".expected.out", expected)):
            path = os.path.join(FIXTURES, name + suffix)
            if mode == "write":
                with open(path, "w") as f:
                    f.write(content)
                continue
            try:
                with open(path) as f:
                    current = f.read()
            except OSError:
                current = None
            if current != content:
                stale.append(path)
    for path in stale:
        print(f"{os.path.relpath(path)} is not what the table makes: run {script} write")
    return 1 if stale else 0
