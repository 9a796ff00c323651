"""Random qz programs whose names hide other names, with the output the generator's own model of
scopes gives.

Each step declares one name twice: an outer declaration (a global, a parameter, an instance
variable, a local, a block local, a for counter, a for-in variable, a tuple-declared name, a
struct local, an address-taken local or an object pointer) and, in a scope inside it, an inner
one of another kind and often of another type (a parameter or a local of a function called
there, a block local, a for counter, a for-in variable, a tuple-declared name, a struct local,
an address-taken local or an object pointer). The step reads, stores, increments, takes the
address of and (for objects) drops the outer variable before the inner scope, the inner one
inside it and the outer one again after it, printing each value and the count of live objects.

The model keeps one variable per declaration, and a use of the name means the innermost
declaration in scope, as a reader of the program means it: the inner scope's stores never reach
the outer variable, the outer variable's value and objects are there again after the inner
scope, and an object held by an inner variable is released when its scope ends. A step of the
shape `method_name` calls a method by its bare name inside its class where a free function of
the same name exists: the method is meant.

SHAPES names the pairs of kinds (outer_inner) and `method_name`; `avoid` leaves shapes out, and
its tag "hiding" gives each inner declaration a name of its own (the same steps with no name
hidden, which check the model itself on any compiler).
"""

import random

HEAD = """#use Stdio

u16 live;

class Obj {
    u8 id;

    void init(u8 i) {
        id = i;
        live = live + 1;
    }

    void dealloc() {
        live = live - 1;
    }
}

struct Pair {
    u8 a;
    i16 b;
}
"""

SCALARS = ("u8", "i16", "u16")
RANGE = {"u8": (0, 255), "i16": (-32768, 32767), "u16": (0, 65535)}

OUTER = ("global", "param", "ivar", "local", "block", "for", "forin", "tuple", "struct", "addr", "object")
INNER = ("param", "local", "block", "for", "forin", "tuple", "struct", "addr", "object")
# A parameter or a function's own local hides only what a called function can see: a global or,
# in a method, an instance variable.
CALLEE_INNER = ("param", "local")
NAMED_APART = "hiding"
# The avoid tag that leaves out taking the address of a tuple-declared name.
TUPLE_ADDRESS = "tuple_address"
SHAPES = tuple("%s_%s" % (o, i) for o in OUTER for i in INNER
               if i not in CALLEE_INNER or o in ("global", "ivar")) + ("method_name",)
# The kinds whose declared type is fixed by the kind.
FIXED_TYPE = {"struct": "Pair", "object": "Obj"}
# The kinds that cannot hold an object (a range loop counts numbers).
SCALAR_ONLY = ("addr",)


def spell(t):
    """The type as a declaration writes it."""
    return "Obj@" if t == "Obj" else t


def wrap(t, value):
    lo, hi = RANGE[t]
    span = hi - lo + 1
    return (value - lo) % span + lo


class Variable:
    """One declaration's variable in the model: its type and value (an int, an object's id or
    None for an object pointer, a dict of fields for a struct)."""

    def __init__(self, t, value):
        self.t, self.value = t, value


class NamesGenerator:
    def __init__(self, seed, avoid=(), spelling=False):
        self.rng = random.Random(seed * 7919 + 11)
        self.avoid = set(avoid)
        # The wrong reading a test compares against: one variable per spelling, so a scalar inner
        # declaration in the same function leaves its last value in the outer variable. The
        # program text is the same; only the expected output changes, and only after an inner
        # scope, where the outer variable is read again.
        self.spelling = spelling
        self.spelling_changes = 0
        self.top = []  # globals and free functions
        self.host = []  # members of class Host
        self.live = 0
        self.next_id = 1
        self.label = 0

    # -- writing lines and their expected output -------------------------------------------------

    def emit(self, line):
        self.lines.append("    " * self.depth + line)

    def new_id(self):
        self.next_id = self.next_id % 250 + 1
        return self.next_id

    def show(self, expr, value):
        self.label += 1
        self.emit('Stdio.printf("n%d %%ld\\n", (i32)(%s));' % (self.label, expr))
        self.out.append("n%d %d" % (self.label, value))

    def show_live(self):
        self.emit('Stdio.printf("live %u\\n", live);')
        self.out.append("live %d" % self.live)

    def value_for(self, t):
        lo, hi = RANGE[t]
        if self.rng.random() < 0.3:
            return self.rng.choice((lo, hi, 0, 1))
        return self.rng.randint(max(lo, -300), min(hi, 300))

    # -- what each kind of variable can do -----------------------------------------------------------

    def initial(self, t):
        """(qz initialiser or None, model value) of a fresh variable of type t."""
        if t == "Obj":
            k = self.new_id()
            self.live += 1
            return "new Obj(%d)" % k, k
        if t == "Pair":
            return None, {"a": 0, "b": 0}
        v = self.value_for(t)
        return str(v), v

    def release(self, var):
        """The variable's scope ends (or it is cleared): its object goes."""
        if var.t == "Obj" and var.value is not None:
            self.live -= 1
            var.value = None

    def use(self, name, var, addressable=True, storable=True):
        """A few uses of `name`, which means `var` here: reads, stores, increments, an address
        taken, an object dropped and replaced; each printed."""
        if var.t == "Pair":
            a, b = self.rng.randint(0, 255), self.value_for("i16")
            self.emit("%s.a = %d;" % (name, a))
            self.emit("%s.b = %d;" % (name, b))
            self.emit("%s.a++;" % name)
            var.value = {"a": wrap("u8", a + 1), "b": b}
            self.show("%s.a" % name, var.value["a"])
            self.show("%s.b" % name, var.value["b"])
            if addressable:
                self.emit("Pair@ q%d = &%s;" % (self.label, name))
                self.emit("q%d->b = %d;" % (self.label, b - 1 if b > -32768 else 7))
                var.value["b"] = b - 1 if b > -32768 else 7
                self.show("%s.b" % name, var.value["b"])
            return
        if var.t == "Obj":
            if var.value is not None:
                self.show("%s.id" % name, var.value)
            self.show_live()
            if not storable:
                return
            if addressable and self.rng.random() < 0.5:
                p = "q%d" % (self.label + 1)
                self.emit("Obj@@ %s = &%s;" % (p, name))
                k = self.new_id()
                self.emit("@%s = new Obj(%d);" % (p, k))
                self.release(var)
                var.value = k
                self.live += 1
                self.show("%s.id" % name, k)
                self.show_live()
            if self.rng.random() < 0.5:
                self.emit("%s = 0;" % name)
                self.release(var)
                self.show_live()
            k = self.new_id()
            self.emit("%s = new Obj(%d);" % (name, k))
            self.release(var)
            var.value = k
            self.live += 1
            self.show("%s.id" % name, k)
            self.show_live()
            return
        self.show(name, var.value)
        if not storable:
            return
        v = self.value_for(var.t)
        self.emit("%s = %d;" % (name, v))
        var.value = v
        self.emit("%s++;" % name)
        var.value = wrap(var.t, var.value + 1)
        self.show(name, var.value)
        k = self.rng.randint(1, 40)
        self.emit("%s += %d;" % (name, k))
        var.value = wrap(var.t, var.value + k)
        self.show(name, var.value)
        if addressable:
            p = "q%d" % (self.label + 1)
            v = self.value_for(var.t)
            self.emit("%s@ %s = &%s;" % (var.t, p, name))
            self.emit("@%s = %d;" % (p, v))
            var.value = v
            self.show(name, var.value)
            self.show("@" + p, var.value)

    # -- the outer declaration ----------------------------------------------------------------------------

    def type_for(self, kind):
        if kind in FIXED_TYPE:
            return FIXED_TYPE[kind]
        if kind in SCALAR_ONLY or kind == "forin" and self.rng.random() < 0.5 or self.rng.random() < 0.7:
            return self.rng.choice(SCALARS)
        return "Obj"

    def step(self, k, outer, inner):
        """The lines of step k (a free function or a method of Host) and how main calls it."""
        name = "v%d" % k
        self.lines, self.depth, self.out = [], 1, []
        in_host = outer == "ivar"
        to = self.type_for(outer)
        ti = self.type_for(inner)
        if ti == to and to in SCALARS and self.rng.random() < 0.7:
            ti = self.rng.choice([t for t in SCALARS if t != to] + ([] if inner in SCALAR_ONLY else ["Obj"]))
        head, call, closers = None, None, []
        outer_var = None
        addressable_outer = outer in ("global", "ivar", "local", "block", "addr", "struct", "object") or \
            outer == "tuple" and TUPLE_ADDRESS not in self.avoid
        storable_outer = outer not in ("for", "forin") and not (outer == "param" and to == "Obj")
        if outer == "global":
            self.top.append("%s %s;" % (spell(to), name))
            init, value = self.initial(to)
            self.emit("%s = %s;" % (name, init if init else "0"))
            outer_var = Variable(to, value)
        elif outer == "ivar":
            self.host.append("    %s %s;" % (spell(to), name))
            init, value = self.initial(to)
            self.emit("%s = %s;" % (name, init))
            outer_var = Variable(to, value)
        elif outer == "param":
            init, value = self.initial(to)
            head = "void step%d(%s %s) {" % (k, spell(to), name)
            call = "step%d(%s);" % (k, init)
            outer_var = Variable(to, value)
        elif outer in ("local", "addr", "struct", "object", "block"):
            if outer == "block":
                self.emit("{")
                self.depth += 1
                closers.append("}")
            init, value = self.initial(to)
            self.emit("%s %s%s;" % (spell(to), name, " = " + init if init else ""))
            outer_var = Variable(to, value)
            if outer == "addr":
                self.emit("%s@ p%d = &%s;" % (to, k, name))
        elif outer == "for":
            if to == "Obj":
                kid = self.new_id()
                self.emit("for (Obj@ %s = new Obj(%d); %s != 0; %s = 0) {" % (name, kid, name, name))
                self.live += 1
                outer_var = Variable(to, kid)
            else:
                lo = self.rng.randint(0, 100)
                self.emit("for (%s %s = %d; %s < %d; %s++) {" % (to, name, lo, name, lo + 1, name))
                outer_var = Variable(to, lo)
            self.depth += 1
            closers.append("}")
        elif outer == "forin":
            if to == "Obj":
                kid = self.new_id()
                self.emit("Obj@ arr%d[1];" % k)
                self.emit("arr%d[0] = new Obj(%d);" % (k, kid))
                self.live += 1
                self.emit("for (Obj@ %s in arr%d) {" % (name, k))
                outer_var = Variable(to, kid)
            else:
                lo = self.rng.randint(0, 100)
                self.emit("for (%s %s in %d...%d) {" % (to, name, lo, lo))
                outer_var = Variable(to, lo)
            self.depth += 1
            closers.append("}")
        elif outer == "tuple":
            maker = self.tuple_maker(k, to)
            init, value = self.initial(to)
            self.emit("(%s %s, u8 t%d) = %s(%s);" % (spell(to), name, k, maker, init or "0"))
            outer_var = Variable(to, value)
        self.use(name, outer_var, addressable=addressable_outer, storable=storable_outer)
        if outer == "ivar":
            self.show_self(name, outer_var)
        # with the avoid tag "hiding" the inner declaration has a name of its own: the same program
        # without a name hidden, which a compiler that binds names by their spelling runs right
        inner_name = "w%d" % k if NAMED_APART in self.avoid else name
        inner_var = self.inner_scope(k, inner_name, inner, ti, outer, outer_var, name)
        if self.spelling and inner_var is not None and to in SCALARS and ti in SCALARS:
            merged = wrap(to, inner_var.value)
            self.spelling_changes += merged != outer_var.value
            outer_var.value = merged
        self.use(name, outer_var, addressable=addressable_outer, storable=storable_outer)
        if outer == "addr":
            if to == "Pair":
                self.emit("p%d->a = 9;" % k)
                outer_var.value["a"] = 9
                self.show("%s.a" % name, 9)
            elif to == "Obj":
                pass
            else:
                v = self.value_for(to)
                self.emit("@p%d = %d;" % (k, v))
                outer_var.value = v
                self.show(name, v)
        while closers:
            if outer == "forin" and to == "Obj":
                # the array still holds its element: the loop variable's own object is the same
                pass
            self.depth -= 1
            self.emit(closers.pop())
        if outer in ("local", "addr", "struct", "object", "block", "for", "tuple", "param"):
            self.release(outer_var)
        if outer == "forin" and to == "Obj":
            self.live -= 1  # the array, a local of the step
        if outer in ("global", "ivar") and to == "Obj":
            self.emit("%s = 0;" % name)
            self.release(outer_var)
        lines = [head or ("void step%d() {" % k)] + self.lines + ["}"]
        if in_host:
            self.host.append("")
            self.host.extend("    " + l for l in lines)
            return "host.step%d();" % k
        self.top.append("")
        self.top.extend(lines)
        return call or "step%d();" % k

    def show_self(self, name, var):
        """Inside a method the instance variable stays `self.NAME`."""
        if var.t == "Obj":
            if var.value is not None:
                self.show("self.%s.id" % name, var.value)
        elif var.t == "Pair":
            self.show("self.%s.a" % name, var.value["a"])
        else:
            self.show("self.%s" % name, var.value)

    def tuple_maker(self, k, t):
        """The name of a new function that returns its argument of type t and a u8."""
        self.makers = getattr(self, "makers", 0) + 1
        maker = "make%d_%d" % (k, self.makers)
        self.top += ["%s, u8 %s(%s v) {" % (spell(t), maker, spell(t)), "    return v, 7;", "}"]
        return maker

    # -- the inner declaration ---------------------------------------------------------------------------

    def inner_scope(self, k, name, inner, ti, outer, outer_var, outer_name):
        """Writes the inner scope; returns the inner variable as its scope leaves it when that
        scope is in the step's own function, else None."""
        if inner in CALLEE_INNER:
            self.callee(k, name, inner, ti, outer, outer_var, outer_name)
            return None
        live_before = self.live
        var = None
        if inner in ("block", "struct", "addr", "object"):
            self.emit("{")
            self.depth += 1
            init, value = self.initial(ti)
            self.emit("%s %s%s;" % (spell(ti), name, " = " + init if init else ""))
            var = Variable(ti, value)
            if inner == "addr":
                self.emit("%s@ r%d = &%s;" % (ti, k, name))
            self.use(name, var)
            if inner == "addr":
                if ti == "Pair":
                    self.emit("r%d->a = 3;" % k)
                    var.value["a"] = 3
                    self.show("%s.a" % name, 3)
                else:
                    v = self.value_for(ti)
                    self.emit("@r%d = %d;" % (k, v))
                    var.value = v
                    self.show(name, v)
            self.release(var)
        elif inner == "for":
            if ti == "Obj":
                kid = self.new_id()
                self.emit("for (Obj@ %s = new Obj(%d); %s != 0; %s = 0) {" % (name, kid, name, name))
                self.depth += 1
                self.live += 1
                var = Variable(ti, kid)
                self.use(name, var, addressable=False, storable=False)
                self.release(var)
            else:
                lo = self.rng.randint(0, 100)
                self.emit("for (%s %s = %d; %s < %d; %s++) {" % (ti, name, lo, name, lo + 2, name))
                self.depth += 1
                self.label += 1
                self.emit('Stdio.printf("n%d %%ld\\n", (i32)(%s));' % (self.label, name))
                self.out += ["n%d %d" % (self.label, lo), "n%d %d" % (self.label, lo + 1)]
                var = Variable(ti, lo + 2)
        elif inner == "forin":
            if ti == "Obj":
                ids = [self.new_id(), self.new_id()]
                self.emit("{")
                self.depth += 1
                self.emit("Obj@ arr%d[2];" % k)
                for j, kid in enumerate(ids):
                    self.emit("arr%d[%d] = new Obj(%d);" % (k, j, kid))
                self.emit("for (Obj@ %s in arr%d) {" % (name, k))
                self.depth += 1
                self.label += 1
                self.emit('Stdio.printf("n%d %%ld\\n", (i32)(%s.id));' % (self.label, name))
                self.emit('Stdio.printf("live %u\\n", live);')
                self.live += 2
                for kid in ids:
                    self.out += ["n%d %d" % (self.label, kid), "live %d" % self.live]
                self.depth -= 1
                self.emit("}")
                self.live -= 2
            else:
                lo = self.rng.randint(0, 100)
                self.emit("for (%s %s in %d...%d) {" % (ti, name, lo, lo + 1))
                self.depth += 1
                self.label += 1
                self.emit('Stdio.printf("n%d %%ld\\n", (i32)(%s));' % (self.label, name))
                self.out += ["n%d %d" % (self.label, lo), "n%d %d" % (self.label, lo + 1)]
        elif inner == "tuple":
            maker = self.tuple_maker(k, ti)
            self.emit("{")
            self.depth += 1
            init, value = self.initial(ti)
            self.emit("(%s %s, u8 t%d) = %s(%s);" % (spell(ti), name, k, maker, init or "0"))
            var = Variable(ti, value)
            self.use(name, var, addressable=TUPLE_ADDRESS not in self.avoid)
            self.release(var)
        self.depth -= 1
        self.emit("}")
        self.show_live()
        assert self.live == live_before
        return var

    def callee(self, k, name, inner, ti, outer, outer_var, outer_name):
        """A function (a method when the outer name is an instance variable) whose parameter or
        local of the name hides the outer one; the step calls it."""
        saved = self.lines, self.depth
        self.lines, self.depth = [], 1
        if inner == "param":
            init, value = self.initial(ti)
            head = "void h%d(%s %s) {" % (k, spell(ti), name)
            call = "h%d(%s);" % (k, init)
        else:
            head, call = "void h%d() {" % k, "h%d();" % k
            init, value = self.initial(ti)
            self.emit("%s %s%s;" % (spell(ti), name, " = " + init if init else ""))
        var = Variable(ti, value)
        # an object parameter keeps its argument: who else holds the argument is not the point here
        self.use(name, var, addressable=inner != "param", storable=inner != "param" or ti != "Obj")
        if outer == "ivar":
            self.show_self(outer_name, outer_var)
        self.release(var)
        body = [head] + self.lines + ["}"]
        self.lines, self.depth = saved
        if outer == "ivar":
            self.host.append("")
            self.host.extend("    " + l for l in body)
        else:
            self.top.append("")
            self.top.extend(body)
        self.emit(call)
        self.show_live()

    # -- a method and a free function of one name -----------------------------------------------------------

    def method_name(self, k):
        self.lines, self.depth, self.out = [], 1, []
        a, b = self.rng.randint(1, 50), self.rng.randint(100, 150)
        self.top += ["", "u8 f%d(u8 v) {" % k, "    return v + %d;" % a, "}"]
        self.host += ["", "    u8 f%d(u8 v) {" % k, "        return v + %d;" % b, "    }"]
        x = self.rng.randint(0, 50)
        self.show("f%d(%d)" % (k, x), x + b)
        self.show("self.f%d(%d)" % (k, x), x + b)
        self.host += ["", "    void step%d() {" % k] + ["    " + l for l in self.lines] + ["    }"]
        outside = self.lines, self.out
        self.lines, self.out = [], []
        self.show("f%d(%d)" % (k, x), x + a)
        self.top += ["", "void outside%d() {" % k] + self.lines + ["}"]
        return ["host.step%d();" % k, "outside%d();" % k], outside[1] + self.out

    # -- the program ------------------------------------------------------------------------------------------

    def generate(self):
        shapes = [s for s in SHAPES if s not in self.avoid]
        calls, expected = [], []
        for k in range(self.rng.randint(5, 9)):
            shape = self.rng.choice(shapes)
            if shape == "method_name":
                step_calls, out = self.method_name(k)
            else:
                outer, inner = shape.split("_")
                step_calls, out = [self.step(k, outer, inner)], self.out
            calls += ["    // " + shape] + ["    " + c for c in step_calls]
            calls.append('    Stdio.printf("live %u\\n", live);')
            expected += out + ["live %d" % self.live]
        text = HEAD + "\n".join(self.top) + "\n\nclass Host {\n" + "\n".join(self.host)
        text += "\n\n    void init() {\n    }\n}\n\nvoid main() {\n    Host@ host = new Host();\n"
        text += "\n".join(calls) + "\n    host = 0;\n" + '    Stdio.printf("end %u\\n", live);\n}\n'
        return text, "\n".join(expected + ["end 0"]) + "\n"


def generate(seed, avoid=()):
    """(qz text, expected output) of the seed's program of hidden names."""
    return NamesGenerator(seed, avoid).generate()


def generate_by_spelling(seed):
    """(qz text, output a one-variable-per-spelling compiler would print, how many outer
    variables that reading changes) of the seed's program: for tests of the model itself."""
    generator = NamesGenerator(seed, spelling=True)
    qz, expected = generator.generate()
    return qz, expected, generator.spelling_changes
