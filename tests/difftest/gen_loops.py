"""Random qz programs of range loops, with C twins.

A range loop `for (T i in s..e)` (or `s...e`, with an optional `step k`) means the values from s
towards e, by the step, that do not pass e: `..` leaves e out, `...` takes it in. The twin walks
the same values with a 64-bit counter, so a loop ending at or near a type's top or bottom ends in
the twin whatever the type can hold. Each loop adds its values into a sum and counts them, may
leave early (break) or skip some (continue), and prints the count, the sum, the first and the
last value. A guard of 1000 rounds, which no generated loop reaches, turns a loop that would run
on into a wrong count instead of a hang. The shape tag "type_edges" (for `avoid`) names the
loops that end within a step of their type's top or bottom.
"""

import random

from twin_text import C_HEAD

TYPES = ("u8", "i8", "u16", "i16", "u32", "i32")
RANGE = {"u8": (0, 255), "i8": (-128, 127), "u16": (0, 65535), "i16": (-32768, 32767),
         "u32": (0, 4294967295), "i32": (-2147483648, 2147483647)}
PRINT = {"u8": ("%u", "(u16)"), "i8": ("%d", "(i16)"), "u16": ("%u", ""), "i16": ("%d", ""),
         "u32": ("%lu", ""), "i32": ("%ld", "")}
C_PRINT = {"u8": "%u", "i8": "%d", "u16": "%u", "i16": "%d", "u32": "%lu", "i32": "%ld"}
C_CAST = {"u8": "(unsigned)", "i8": "(int)", "u16": "(unsigned)", "i16": "(int)", "u32": "(unsigned long)",
          "i32": "(long)"}


def c_literal(value, t):
    if t == "i32" and value == -2147483648:
        return "(-2147483647 - 1)"
    return "%d%s" % (value, "u" if t in ("u32",) and value > 2147483647 else "")


class LoopGenerator:
    def __init__(self, seed, avoid=()):
        self.rng = random.Random(seed * 104729 + 3)
        self.avoid = set(avoid)
        self.qz, self.c = [], []

    def bounds(self, t):
        """A start and end near the type's top or bottom (or anywhere), at most ~80 apart."""
        lo, hi = RANGE[t]
        if "type_edges" in self.avoid:
            # no loop ends within a step of the type's ends
            lo, hi = lo + 8, hi - 8
        where = self.rng.choice(["top", "bottom", "middle"])
        if where == "top":
            anchor = hi - self.rng.randint(0, 3)
        elif where == "bottom":
            anchor = lo + self.rng.randint(0, 3)
        else:
            anchor = self.rng.randint(lo, hi)
        other = anchor + self.rng.randint(-80, 80)
        other = max(lo, min(hi, other))
        return (anchor, other) if self.rng.random() < 0.5 else (other, anchor)

    def loop(self, k):
        t = self.rng.choice(TYPES)
        s, e = self.bounds(t)
        inclusive = self.rng.random() < 0.5
        if s == e and not inclusive:
            inclusive = True
        descending = e < s
        step = self.rng.choice([1, 1, 1, 2, 3, 7])
        literal = self.rng.random() < 0.5 and not (t == "i32" and -2147483648 in (s, e))
        # bounds that are not literals count upwards unless a step says otherwise, and a negative
        # literal is not a literal to the parser: a descending loop writes its step but for
        # literal, non-negative bounds without one
        written_step = step != 1 or descending and not (literal and s >= 0 and e >= 0 and self.rng.random() < 0.5)
        if descending:
            step_text = " step -%d" % step if written_step else ""
        else:
            step_text = " step %d" % step if written_step else ""
        brk = self.rng.random() < 0.3
        cont = self.rng.random() < 0.3
        values = []
        v = s
        while (v <= e if inclusive else v < e) if not descending else (v >= e if inclusive else v > e):
            values.append(v)
            v = v - step if descending else v + step
        stop = self.rng.choice(values) if brk and values else None
        skip = self.rng.choice(values) if cont and values else None
        fmt, cast = PRINT[t]
        q, c = self.qz, self.c
        if literal:
            qs, qe = str(s), str(e)
            cs, ce = c_literal(s, t), c_literal(e, t)
        else:
            q += ["    %s s%d = %s;" % (t, k, s if not (t == "i32" and s == -2147483648) else "-2147483647"),
                  "    %s e%d = %s;" % (t, k, e if not (t == "i32" and e == -2147483648) else "-2147483647")]
            if t == "i32" and s == -2147483648:
                q.append("    s%d = s%d - 1;" % (k, k))
            if t == "i32" and e == -2147483648:
                q.append("    e%d = e%d - 1;" % (k, k))
            qs, qe = "s%d" % k, "e%d" % k
            cs, ce = c_literal(s, t), c_literal(e, t)
        q += ["    count = 0;", "    sum = 0;", "    first = 0;", "    last = 0;",
              "    for (%s i in %s%s%s%s) {" % (t, qs, "..." if inclusive else "..", qe, step_text),
              "        count = count + 1;",
              "        if (count > 1000) {", "            break;", "        }"]
        c += ["  count = 0; sum = 0; first = 0; last = 0;",
              "  for (int64_t w = %s; %s; w %s %d) {" % (cs, ("w >= %s" if inclusive else "w > %s") % ce
                                                          if descending else ("w <= %s" if inclusive else "w < %s") % ce,
                                                          "-=" if descending else "+=", step),
              "    %s i = (%s)w;" % (t, t),
              "    count = count + 1;",
              "    if (count > 1000) { break; }"]
        if skip is not None:
            q += ["        if (i == %s) {" % skip_text(skip, t), "            continue;", "        }"]
            c += ["    if (i == %s) { continue; }" % c_literal(skip, t)]
        q += ["        if (count == 1) {", "            first = (i32)i;", "        }",
              "        last = (i32)i;", "        sum = sum + (u32)i;"]
        c += ["    if (count == 1) { first = (i32)i; }", "    last = (i32)i;", "    sum = sum + (u32)i;"]
        if stop is not None:
            q += ["        if (i == %s) {" % skip_text(stop, t), "            break;", "        }"]
            c += ["    if (i == %s) { break; }" % c_literal(stop, t)]
        q += ["    }",
              '    Stdio.printf("%s %%u %%lu %%ld %%ld\\n", count, sum, first, last);' % ("L%d" % k)]
        c += ["  }",
              '  printf("L%d %%u %%lu %%ld %%ld\\n", (unsigned)count, (unsigned long)sum, (long)first, (long)last);' % k]

    def generate(self):
        for k in range(self.rng.randint(3, 8)):
            self.loop(k)
        qz = "#use Stdio\n\nvoid main() {\n    u16 count;\n    u32 sum;\n    i32 first;\n    i32 last;\n" + \
             "\n".join(self.qz) + "\n}\n"
        c = C_HEAD + "int main(void) {\n  u16 count; u32 sum; i32 first; i32 last;\n" + "\n".join(self.c) + \
            "\n  return 0;\n}\n"
        return qz, c


def skip_text(value, t):
    """A loop value as the qz comparison writes it; i32's bottom has no literal."""
    if t == "i32" and value == -2147483648:
        return "(-2147483647 - 1)"
    return str(value)


def generate(seed, avoid=()):
    return LoopGenerator(seed, avoid).generate()
