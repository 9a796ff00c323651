"""What the generators of qz programs with C twins share: the C head that names qz's integer
types, and the frame of a program made of steps (each step a function of one random shape,
written in qz and in C line by line, and a main that calls the steps in order).
"""

C_TYPEDEFS = """typedef int8_t i8;
typedef uint8_t u8;
typedef int16_t i16;
typedef uint16_t u16;
typedef int32_t i32;
typedef uint32_t u32;
"""


def c_head(*headers):
    """The includes of stdint.h, stdio.h and `headers`, then the typedefs."""
    return "".join("#include <%s>\n" % h for h in ("stdint.h", "stdio.h") + headers) + C_TYPEDEFS


C_HEAD = c_head()


class StepTwins:
    """A generator with `rng` and one method per shape, each writing its step through `both`."""

    def both(self, qz, c=None):
        """A statement line of each step; the C line is the qz one unless given."""
        self.qz_body.append("    " + qz)
        self.c_body.append("    " + (qz if c is None else c))

    def steps_program(self, shapes, qz, c):
        """`qz` and `c` (lists of lines) followed by 4 to 9 steps and main, as two texts."""
        calls = []
        for k in range(self.rng.randint(4, 9)):
            shape = self.rng.choice(shapes)
            self.qz_body, self.c_body = [], []
            getattr(self, shape)()
            qz += ["// " + shape, "void step%d() {" % k] + self.qz_body + ["}"]
            c += ["/* %s */" % shape, "void step%d(void) {" % k] + self.c_body + ["}"]
            calls.append("    step%d();" % k)
        qz += ["void main() {"] + calls + ["}"]
        c += ["int main(void) {"] + calls + ["    return 0;", "}"]
        return "\n".join(qz) + "\n", "\n".join(c) + "\n"
