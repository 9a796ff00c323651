"""Random qz programs over objects and reference counting, with an exact oracle.

The generator keeps its own model of every strong place the program has outside a running
function (two global object pointers, a global holder with a strong and a weak field, a global
array of structs holding objects) and of what each step prints. Every class counts its living
instances in `live` (init adds one, dealloc takes one away), and since no object holds a holder
the objects form no cycle: an object lives exactly while a strong place reaches it. After each
step the program prints `live`, and at the end, with every global cleared, it prints 0.

Each step is a function of its own made from one shape, with random choices inside it: objects
made, replaced and dropped; results owned (a new object) and borrowed (a field, a global),
returned through calls, tuples, properties and a protocol; arguments read from a place the
callee clears; struct fields, struct copies and local arrays of objects; early exits from nested
scopes; shadowed locals; objects made in loops; an owned return inside a for-in; parameters
given new values (plainly, as a tuple target, as a cursor taking a global's object); swaps and
reads through `Obj@@`; chained assignments; methods that drop their holder's reference to their
own object (called directly on a field, by their bare name, through `self`, as an override and
through a protocol pointer that is their only holder); for-in loops that return an element;
failable downcasts after the object's first field is set; methods whose argument replaces the
object they run on (in a global, a field, a struct element or a local whose address the argument
hands on); methods that let go of their holder and hand back `self` or a field of `self`; struct
values holding objects chosen by `?:` between a call's result and a place; and declarations as
the unbraced body of an if, a while or a for; weak places (a field, a global, an element of a
global array, a local, an element of a local array) read after their object's last strong place
let go (0 expected) and again in later steps, passed as arguments to a call that clears the
object's last strong place, and used as receivers of a method that does, or whose argument does;
an object shared by more than 255 elements of a global array, whose count goes down below
255 and up past it again before its holders let go; deallocs that touch other objects (they store
the object their field keeps, or a new one, into strong and weak places of the program and of the
holder, and pass `self` to a call that reads it) and deallocs that store their own object into
weak places (0 once it has died, and never equal to an object made after it); a ring of hundreds
of nodes with weak back links, thinned out and broken; inits that delegate to another init of
their class, one and two steps away, in objects of their class, of a subclass whose inits take the
same parameters and of a grandchild whose parent init is supplied (each init runs once per
object); and super.init and super.dealloc called once on each branch of an if/else.

SHAPES names each shape; `avoid` leaves shapes out (their names are the tags the report uses).
"""

import random

HEAD = """#use Stdio

u16 live;

protocol Listener {
    u8 unlisten();
}

class Obj <Listener> {
    u8 id;

    void init(u8 i) {
        id = i;
        live = live + 1;
    }

    void dealloc() {
        live = live - 1;
    }

    u8 get() {
        return id;
    }

    // Drops the holder's reference to this very object, then makes another object that may take
    // the freed block: only a method whose object is kept alive until it returns reads its own id.
    u8 dropHeld() {
        gh.s = 0;
        Obj@ filler = new Obj(250);
        return id;
    }

    u8 dropBare() {
        return dropHeld();
    }

    u8 dropSelf() {
        return self.dropHeld();
    }

    // Runs on an object its own argument may have replaced in the place it was read from.
    u8 plus(u8 k) {
        Obj@ filler = new Obj(248);
        return id + k;
    }

    // Lets go of the holder's reference and hands this object back to the caller.
    Obj@ detach() {
        gh.s = 0;
        Obj@ filler = new Obj(247);
        return self;
    }

    Obj@ detachIf(bool keep) {
        gh.s = 0;
        return keep ? self : 0;
    }

    // Called through the protocol pointer that is its only holder, as a listener that
    // unsubscribes itself.
    u8 unlisten() {
        gl = 0;
        Obj@ filler = new Obj(254);
        return id;
    }
}

class Sub : Obj {
    void init(u8 i) {
        super.init(i);
    }

    u8 get() {
        return id + 100;
    }

    u8 dropHeld() {
        gh.s = 0;
        Obj@ filler = new Obj(251);
        return id + 100;
    }
}

protocol Giver {
    Obj@ give();
}

class Holder <Giver> {
    Obj@ s;
    weak:Obj@ w;

    void init() {
        live = live + 1;
    }

    void dealloc() {
        live = live - 1;
    }

    Obj@ item() {
        return s;
    }

    Obj@ give() {
        return s;
    }

    void put(Obj@ o) {
        s = o;
    }

    // Lets go of the global that holds this holder, then hands back its field.
    Obj@ handOver() {
        gh = 0;
        Obj@ filler = new Obj(246);
        return s;
    }
}

struct Slot {
    Obj@ o;
    u8 n;
}

Obj@ g0;
Obj@ g1;
Holder@ gh;
Listener@ gl;
Slot slots[3];
weak:Obj@ gw;
weak:Obj@ ws[3];
u8 keys[KEYCOUNT] = {KEYS};

Obj@ make(u8 i) {
    return new Obj(i);
}

Obj@ makeSub(u8 i) {
    return new Sub(i);
}

Obj@ pass(Obj@ o) {
    return o;
}

Obj@, u8 pairNew(u8 i) {
    return new Obj(i), i;
}

Obj@, u8 pairGlobal() {
    return g0, 7;
}

u8 useClearing0(Obj@ o) {
    g0 = 0;
    return o.get();
}

u8 useClearingHeld(Obj@ o) {
    gh.s = 0;
    return o.get();
}

u8 replaceParam(Obj@ p, u8 i) {
    p = new Obj(i);
    return p.get();
}

u8 tupleParam(Obj@ p, u8 i) {
    u8 k;
    (p, k) = pairNew(i);
    return p.get() + k;
}

u8 cursorParam(Obj@ p) {
    p = g1;
    g1 = 0;
    Obj@ filler = new Obj(252);
    return p.get();
}

void swap(Obj@@ a, Obj@@ b) {
    Obj@ t = @a;
    @a = @b;
    @b = t;
}

u8 readThrough(Obj@@ px) {
    Obj@ t = @px;
    @px = 0;
    Obj@ filler = new Obj(253);
    return t.get();
}

u8 replaceG0(u8 i) {
    g0 = new Obj(i);
    return 1;
}

u8 replaceG1(u8 i) {
    g1 = new Obj(i);
    return 2;
}

u8 replaceHeld(u8 i) {
    gh.s = new Obj(i);
    return 3;
}

u8 replaceSlot(u8 k, u8 i) {
    slots[k].o = new Obj(i);
    return 4;
}

u8 replaceAt(Obj@@ p, u8 i) {
    @p = new Obj(i);
    return 5;
}

Slot makeSlot(u8 i) {
    Slot s;
    s.o = new Obj(i);
    s.n = i;
    return s;
}

u8 slotValue(Slot s) {
    return s.o.get();
}

Obj@ findIn(u8 n) {
    for (u8 k in keys) {
        if (k == n) {
            return new Obj(k);
        }
    }
    return 0;
}
"""


class Object:
    def __init__(self, ident, sub):
        self.ident, self.sub = ident, sub

    def value(self):
        return self.ident + 100 if self.sub else self.ident


class Model:
    """The strong places outside any running function, the objects they reach, and the weak
    places outside any running function with the object each still holds."""

    def __init__(self):
        self.g = [None, None]
        self.holder = None  # None, or a dict with its strong field "s" and its weak field "w"
        self.slots = [None, None, None]
        self.crowd = None  # the one object every element of `crowd` holds, once it is declared
        self.weak = {"gw": None, "ws[0]": None, "ws[1]": None, "ws[2]": None}

    def strong(self):
        return (self.g + self.slots + ([self.holder["s"]] if self.holder else []) +
                ([self.crowd] if self.crowd is not None else []))

    def reached(self, o):
        return any(p is o for p in self.strong())

    def live(self):
        reached = {id(o) for o in self.strong() if o is not None}
        return len(reached) + (1 if self.holder else 0)

    def settle(self):
        """An object nothing strong reaches has died: every weak place that held it reads 0 from
        now on (no place can reach it again)."""
        for place, o in self.weak.items():
            if o is not None and not self.reached(o):
                self.weak[place] = None
        if self.holder and self.holder.get("w") is not None and not self.reached(self.holder["w"]):
            self.holder["w"] = None


SHAPES = ("new_global", "copy_global", "holder", "weak", "owned_result", "borrowed_result", "protocol",
          "tuple_new", "tuple_global", "arg_cleared_global", "arg_cleared_field", "struct_slot",
          "struct_copy", "local_array", "early_exit", "shadow", "loop_create", "forin_owned",
          "null_return", "param_new", "param_tuple", "param_cursor", "swap_through", "read_through",
          "chain", "drop_holder", "unlisten", "forin_return", "downcast", "receiver_replaced",
          "detach_return", "struct_choice", "unbraced_decl", "weak_dead", "weak_arg", "weak_receiver",
          "weak_read", "shared_many", "dealloc_touch", "weak_ring", "dealloc_weak_self", "init_delegate",
          "super_branches")


class ObjectGenerator:
    def __init__(self, seed, avoid=()):
        self.rng = random.Random(seed * 7919 + 17)
        self.avoid = set(avoid)
        self.model = Model()
        self.next_id = 1
        self.steps = []  # (function text, expected lines)
        self.keys = sorted(self.rng.sample(range(1, 60), self.rng.randint(2, 6)))

    def new_object(self, sub=None):
        ident = self.next_id
        self.next_id = self.next_id % 150 + 1
        return Object(ident, self.rng.random() < 0.3 if sub is None else sub)

    @staticmethod
    def new_text(o):
        return "new %s(%d)" % ("Sub" if o.sub else "Obj", o.ident)

    def show(self, expr, value):
        return ['Stdio.printf("%%u\\n", (u16)%s);' % expr], ["%d" % value]

    # -- the shapes: each returns (body lines, expected lines) and updates the model ----------

    def new_global(self):
        j, o = self.rng.randint(0, 1), self.new_object()
        self.model.g[j] = o
        lines, out = self.show("g%d.get()" % j, o.value())
        return ["g%d = %s;" % (j, self.new_text(o))] + lines, out

    def copy_global(self):
        a, b = self.rng.sample([0, 1], 2)
        self.model.g[a] = self.model.g[b]
        return ["g%d = g%d;" % (a, b)], []

    def holder(self):
        lines = []
        if self.model.holder is None or self.rng.random() < 0.3:
            self.model.holder = {"s": None, "w": None}
            lines.append("gh = new Holder();")
        source = self.rng.choice(["new", "global", "make", "pass", "self"])
        if source == "new":
            o = self.new_object()
            lines.append("gh.s = %s;" % self.new_text(o))
        elif source == "global":
            j = self.rng.randint(0, 1)
            o = self.model.g[j]
            lines.append("gh.put(g%d);" % j)
        elif source == "make":
            o = self.new_object(False)
            lines.append("gh.s = make(%d);" % o.ident)
        elif source == "pass":
            j = self.rng.randint(0, 1)
            o = self.model.g[j]
            lines.append("gh.s = pass(g%d);" % j)
        else:
            o = self.model.holder["s"]
            lines.append("gh.s = gh.item;")
        self.model.holder["s"] = o
        if o is not None:
            more, out = self.show("gh.s.get()", o.value())
            return lines + more, out
        return lines, []

    def weak(self):
        if self.model.holder is None:
            return self.holder()
        o = self.new_object()
        # a new object stored only in a weak place is held by nothing: it dies in its statement
        j = self.rng.randint(0, 1)
        self.model.holder["w"] = None
        return ["gh.w = g%d;" % j, "gh.w = %s;" % self.new_text(o)], []

    # -- weak places: a field, a global, an element of a global array (all kept in the model
    # across steps), a local and an element of a local array

    def weak_place(self):
        """A weak place to store into: (its text, its name in the model or None for a local,
        lines declaring it)."""
        kinds = ["global", "element", "local", "local_element"] + (["field"] if self.model.holder else [])
        kind = self.rng.choice(kinds)
        if kind == "field":
            return "gh.w", "field", []
        if kind == "global":
            return "gw", "gw", []
        if kind == "element":
            k = self.rng.randint(0, 2)
            return "ws[%d]" % k, "ws[%d]" % k, []
        if kind == "local":
            return "wl", None, ["weak:Obj@ wl;"]
        k = self.rng.randint(0, 2)
        return "wa[%d]" % k, None, ["weak:Obj@ wa[3];"]

    def keep_weak(self, name, o):
        if name == "field":
            self.model.holder["w"] = o
        elif name is not None:
            self.model.weak[name] = o

    def strong_global(self, j, lines):
        """The object g<j> holds, made first (a new object) when it holds none or now and then."""
        if self.model.g[j] is None or self.rng.random() < 0.3:
            o = self.new_object()
            self.model.g[j] = o
            lines.append("g%d = %s;" % (j, self.new_text(o)))
        return self.model.g[j]

    def weak_dead(self):
        # a weak place given a global's object, read after the global lets go: 0 once nothing
        # strong reaches the object any more, else the object
        place, name, lines = self.weak_place()
        j = self.rng.randint(0, 1)
        o = self.strong_global(j, lines)
        lines += ["%s = g%d;" % (place, j), "g%d = 0;" % j]
        self.model.g[j] = None
        gone = not self.model.reached(o)
        more, out = self.show("(%s == 0)" % place, 1 if gone else 0)
        if not gone:
            more2, out2 = self.show("%s.get()" % place, o.value())
            more, out = more + more2, out + out2
        self.keep_weak(name, None if gone else o)
        return lines + more, out

    def weak_arg(self):
        # an argument read from a weak place whose object the callee's clearing of g0 frees (when
        # nothing else holds it): the call holds it, and the place reads 0 after the statement
        place, name, lines = self.weak_place()
        o = self.strong_global(0, lines)
        lines.append("%s = g0;" % place)
        self.model.g[0] = None
        more, out = self.show("useClearing0(%s)" % place, o.value())
        gone = not self.model.reached(o)
        more2, out2 = self.show("(%s == 0)" % place, 1 if gone else 0)
        self.keep_weak(name, None if gone else o)
        return lines + more + more2, out + out2

    def weak_receiver(self):
        # a receiver read from a weak place whose method (or argument) lets go of the object's
        # last strong place: the call holds it, and the place reads 0 after the statement
        place, name, lines = self.weak_place()
        if self.rng.random() < 0.5:
            # the argument replaces g0, the receiver's only strong place
            o = self.strong_global(0, lines)
            fresh = self.new_object(False)
            lines.append("%s = g0;" % place)
            self.model.g[0] = fresh
            call, value = "%s.plus(replaceG0(%d))" % (place, fresh.ident), (o.ident + 1) % 256
        else:
            # the method clears the holder's field, the receiver's only strong place
            if self.model.holder is None:
                self.model.holder = {"s": None, "w": None}
                lines.append("gh = new Holder();")
            o = self.new_object()
            way = self.rng.choice(("dropHeld", "dropBare", "dropSelf"))
            lines += ["gh.s = %s;" % self.new_text(o), "%s = gh.s;" % place]
            self.model.holder["s"] = None
            call, value = "%s.%s()" % (place, way), o.value()
        more, out = self.show(call, value)
        gone = not self.model.reached(o)
        more2, out2 = self.show("(%s == 0)" % place, 1 if gone else 0)
        self.keep_weak(name, None if gone else o)
        return lines + more + more2, out + out2

    def weak_read(self):
        # a weak place kept from an earlier step: its object if that still lives, else 0
        places = list(self.model.weak) + (["gh.w"] if self.model.holder else [])
        place = self.rng.choice(places)
        o = self.model.holder["w"] if place == "gh.w" else self.model.weak[place]
        if o is None:
            return self.show("(%s == 0)" % place, 1)
        return self.show("%s.get()" % place, o.value())

    # -- an object held more than 255 times at once: its count goes past what one byte holds

    def shared_many(self):
        if self.crowd_size is None:
            self.crowd_size = self.rng.randint(256, 320)
        size = self.crowd_size
        if self.model.crowd is not None and self.rng.random() < 0.5:
            o = self.model.crowd
            if self.rng.random() < 0.5:
                # every holder lets go: the object dies unless a global still holds it
                self.model.crowd = None
                return ["for (u16 i = 0; i < %d; i++) {" % size, "    crowd[i] = 0;", "}"], []
            # down below 255 holders and up past them again
            n = self.rng.randint(size - 250, size - 1)
            lines = ["for (u16 i = 0; i < %d; i++) {" % n, "    crowd[i] = 0;", "}",
                     "for (u16 i = 0; i < %d; i++) {" % n, "    crowd[i] = crowd[%d];" % (size - 1), "}"]
            more, out = self.show("crowd[%d].get()" % self.rng.randrange(size), o.value())
            return lines + more, out
        lines = []
        j = self.rng.randint(0, 1)
        o = self.strong_global(j, lines)
        lines += ["for (u16 i = 0; i < %d; i++) {" % size, "    crowd[i] = g%d;" % j, "}"]
        self.model.crowd = o
        if self.rng.random() < 0.6:
            lines.append("g%d = 0;" % j)
            self.model.g[j] = None
        more, out = self.show("crowd[%d].get()" % self.rng.randrange(size), o.value())
        return lines + more, out

    # -- deallocs that touch other objects, inits that delegate or call super.init on branches,
    # and weak places by the hundred

    def once(self, key, block):
        """Declarations a shape needs, written once into the program whatever uses them."""
        if key not in self.declared:
            self.declared.add(key)
            self.helpers.append(block)

    def counters(self):
        self.once("seen", ["u16 seen;", "", "u8 idOf(Obj@ o) {", "    return o.get();", "}"])

    def show_place(self, place, o):
        """Print what a place holds: its object's value, or that it holds 0."""
        if o is None:
            return self.show("(%s == 0)" % place, 1)
        return self.show("%s.get()" % place, o.value())

    def dying_closer(self, name, field):
        """Lines that make a `name` (a subclass of Obj whose dealloc does what the caller wrote),
        give its field `keep` what `field` says, and let it die: by a store of 0, or by leaving
        the block that declared it."""
        me = self.new_object(False)
        body = ["%s@ c = new %s(%d);" % (name, name, me.ident)] + (["c.keep = %s;" % field] if field else [])
        if self.rng.random() < 0.5:
            return me, body + ["c = 0;"]
        return me, ["{"] + ["    " + line for line in body] + ["}"]

    def closer_class(self, name, dealloc):
        self.helpers.append(["class %s : Obj {" % name, "    Obj@ keep;", "",
                             "    void init(u8 i) {", "        super.init(i);", "    }", "",
                             "    void dealloc() {"] + ["        " + line for line in dealloc] + ["    }", "}"])

    def holder_made(self, lines):
        if self.model.holder is None:
            self.model.holder = {"s": None, "w": None}
            lines.append("gh = new Holder();")

    def dealloc_touch(self):
        # a dealloc that stores the object its field keeps (or a new one) into strong and weak
        # places of the program and of another object, and passes `self` to a call that reads it;
        # the places hold what the dealloc stored once the object has died, its field let go
        self.counters()
        lines = []
        if self.rng.random() < 0.5:
            keep = self.new_object(False)
            field = "new Obj(%d)" % keep.ident
        else:
            j = self.rng.randint(0, 1)
            keep = self.strong_global(j, lines)
            field = "g%d" % j
        deeds, places = [], []
        for _ in range(self.rng.randint(1, 3)):
            deed = self.rng.choice(("global", "field", "weak_global", "weak_element", "weak_field", "read_self",
                                    "new_global"))
            if deed in ("field", "weak_field"):
                self.holder_made(lines)
            if deed == "global":
                j = self.rng.randint(0, 1)
                deeds.append(("g%d = keep;" % j, ("g", j, keep)))
                places.append("g%d" % j)
            elif deed == "new_global":
                j, o = self.rng.randint(0, 1), self.new_object(False)
                deeds.append(("g%d = new Obj(%d);" % (j, o.ident), ("g", j, o)))
                places.append("g%d" % j)
            elif deed == "field":
                deeds.append(("gh.s = keep;", ("s", None, keep)))
                places.append("gh.s")
            elif deed == "weak_field":
                deeds.append(("gh.w = keep;", ("w", None, keep)))
                places.append("gh.w")
            elif deed == "weak_global":
                deeds.append(("gw = keep;", ("weak", "gw", keep)))
                places.append("gw")
            elif deed == "weak_element":
                k = self.rng.randint(0, 2)
                deeds.append(("ws[%d] = keep;" % k, ("weak", "ws[%d]" % k, keep)))
                places.append("ws[%d]" % k)
            else:
                deeds.append(("seen = seen + idOf(self);", ("seen", None, None)))
                places.append("seen")
        name = "Closer%d" % len(self.steps)
        self.closer_class(name, [text for text, _ in deeds])
        me, body = self.dying_closer(name, field)
        # the model of the death: the dealloc's stores in order, then its field let go
        for _, (kind, where, o) in deeds:
            if kind == "g":
                self.model.g[where] = o
            elif kind == "s":
                self.model.holder["s"] = o
            elif kind == "w":
                self.model.holder["w"] = o
            elif kind == "weak":
                self.model.weak[where] = o
            else:
                self.seen += me.ident
        self.model.settle()
        lines += body
        out = []
        for place in dict.fromkeys(places):
            if place == "seen":
                more, shown = self.show("seen", self.seen % 65536)
            elif place in ("g0", "g1"):
                more, shown = self.show_place(place, self.model.g[int(place[1])])
            elif place == "gh.s":
                more, shown = self.show_place(place, self.model.holder["s"])
            elif place == "gh.w":
                more, shown = self.show_place(place, self.model.holder["w"])
            else:
                more, shown = self.show_place(place, self.model.weak[place])
            lines, out = lines + more, out + shown
        return lines, out

    def dealloc_weak_self(self):
        # a dealloc that stores its own object into weak places: once it has died each reads 0,
        # and never compares equal to an object made after it in its block
        self.counters()
        lines = []
        places = []
        for _ in range(self.rng.randint(1, 2)):
            kind = self.rng.choice(("global", "element", "field"))
            if kind == "field":
                self.holder_made(lines)
                places.append("gh.w")
            elif kind == "global":
                places.append("gw")
            else:
                places.append("ws[%d]" % self.rng.randint(0, 2))
        places = list(dict.fromkeys(places))
        dealloc = ["%s = self;" % place for place in places]
        if self.rng.random() < 0.5:
            dealloc.append("seen = seen + idOf(self);")
        name = "Keeper%d" % len(self.steps)
        self.closer_class(name, dealloc)
        me, body = self.dying_closer(name, None)
        if "seen = seen + idOf(self);" in dealloc:
            self.seen += me.ident
        for place in places:
            if place == "gh.w":
                self.model.holder["w"] = None
            else:
                self.model.weak[place] = None
        lines += body + ["Obj@ after = new Obj(%d);" % self.new_object(False).ident]
        out = []
        for place in places:
            more, shown = self.show("(%s == 0)" % place, 1)
            more2, shown2 = self.show("(%s == after)" % place, 0)
            lines, out = lines + more + more2, out + shown + shown2
        if "seen = seen + idOf(self);" in dealloc:
            more, shown = self.show("seen", self.seen % 65536)
            lines, out = lines + more, out + shown
        return lines, out

    def weak_ring(self):
        # a ring of hundreds of nodes linked forwards by strong and backwards by weak pointers,
        # walked backwards, thinned out (each removed node's weak places let go as it dies), walked
        # again and broken: every node is freed by the end of the step
        self.once("ring", ["class Node {", "    Node@ next;", "    weak:Node@ prev;", "    u16 n;", "",
                           "    void init(u16 k) {", "        n = k;", "        live = live + 1;", "    }", "",
                           "    void dealloc() {", "        live = live - 1;", "    }", "}"])
        size = self.rng.randint(300, 700)
        step = self.rng.randint(2, 5)
        rest = self.rng.randint(1, step - 1)
        lines = ["Node@ head = new Node(0);", "Node@ tail = head;",
                 "for (u16 i = 1; i < %d; i++) {" % size, "    Node@ x = new Node(i);", "    x.prev = tail;",
                 "    tail.next = x;", "    tail = x;", "}", "tail.next = head;", "head.prev = tail;", "tail = 0;",
                 "weak:Node@ probe = head.next;",
                 "u16 count = 0;", "u16 sum = 0;", "Node@ p = head.prev;", "while (p != head) {",
                 "    count++;", "    sum = sum + p.n;", "    p = p.prev;", "}",
                 'Stdio.printf("%u %u\\n", count, sum);',
                 "Node@ q = head;", "while (q.next != head) {", "    Node@ x = q.next;",
                 "    if (x.n %% %d == %d) {" % (step, rest), "        q.next = x.next;", "        x.next.prev = q;",
                 "    } else {", "        q = x;", "    }", "}",
                 "q = 0;", "count = 0;", "sum = 0;", "p = head.prev;", "while (p != head) {",
                 "    count++;", "    sum = sum + p.n;", "    p = p.prev;", "}",
                 "p = 0;", 'Stdio.printf("%u %u %u\\n", count, sum, (u16)(probe == 0));',
                 "Node@ last = head.prev;", "last.next = 0;", "last = 0;", "head = 0;"]
        kept = [n for n in range(1, size) if n % step != rest]
        return lines, ["%d %d" % (size - 1, (size * (size - 1) // 2) % 65536),
                       "%d %d %d" % (len(kept), sum(kept) % 65536, 1 if 1 % step == rest else 0)]

    def init_delegate(self):
        # inits that call another init of their own class, one and two steps away, under a parent
        # whose init takes arguments (called by the init they reach) and under one whose init the
        # class gets automatically; objects of the class itself, of a subclass whose inits take the
        # same parameters (each calling the parent's of its shape) and of a grandchild whose init
        # gets the subclass's parameterless one automatically. Every hand-on reaches the init of
        # the class it is written in: the parent's init runs once for each object, and the
        # subclass's mark tells which of its inits ran (one more run would add to it)
        steps = self.rng.randint(0, 2)
        level = self.rng.randint(0, 2)
        a = self.new_object(False).ident
        b = self.rng.randint(0, 99)
        more = self.rng.randint(0, 99)
        args = ("%d, %d" % (a, b), "%d" % a, "")[steps]
        if self.rng.random() < 0.5:
            self.once("twice", ["class Twice : Obj {", "    u8 extra;", "",
                                "    void init(u8 a, u8 b) {", "        super.init(a);", "        extra = b;", "    }", "",
                                "    void init(u8 v) {", "        init(v, v);", "    }", "",
                                "    void init() {", "        init(77);", "    }", "}", "",
                                "class Twice2 : Twice {", "    u8 mark;", "",
                                "    void init(u8 a, u8 b) {", "        super.init(b, a);", "        mark = 1;", "    }", "",
                                "    void init(u8 v) {", "        super.init(v);", "        mark = mark + 2;", "    }", "",
                                "    void init() {", "        super.init();", "        mark = mark + 4;", "    }", "}", "",
                                "class Twice3 : Twice2 {", "    u8 more;", "",
                                "    void init(u8 v) {", "        more = v;", "    }", "}"])
            first, second = ((a, b), (a, a), (77, 77))[steps]
            name, mark = "Twice", None
            if level == 1:
                name, mark = "Twice2", (1, 2, 4)[steps]
                if steps == 0:
                    first, second = b, a
            elif level == 2:
                # Twice3 takes one argument, its own; Twice2's init() runs first, supplied
                name, mark, args, first, second = "Twice3", 4, "%d" % more, 77, 77
            lines = ["%s@ t = new %s(%s);" % (name, name, args)]
            out = []
            shown_values = [("t.get()", first), ("t.extra", second)] + ([("t.mark", mark)] if level else [])
            for expr, value in shown_values + ([("t.more", more)] if level == 2 else []):
                shown_lines, shown = self.show(expr, value)
                lines, out = lines + shown_lines, out + shown
            if self.rng.random() < 0.6:
                j = self.rng.randint(0, 1)
                self.model.g[j] = Object(first, False)
                lines.append("g%d = t;" % j)
            return lines, out
        self.once("pairing", ["class Pairing : Holder {", "    u8 a;", "    u8 b;", "",
                              "    void init(u8 x, u8 y) {", "        a = x;", "        b = y;", "    }", "",
                              "    void init(u8 v) {", "        init(v, v + 1);", "    }", "",
                              "    void init() {", "        self.init(9);", "    }", "}", "",
                              "class Pairing2 : Pairing {", "    u8 c;", "",
                              "    void init(u8 x, u8 y) {", "        super.init(y, x);", "        c = 1;", "    }", "",
                              "    void init(u8 v) {", "        super.init(v);", "        c = c + 2;", "    }", "",
                              "    void init() {", "        super.init();", "        c = c + 4;", "    }", "}", "",
                              "class Pairing3 : Pairing2 {", "    u8 d;", "",
                              "    void init(u8 v) {", "        d = v;", "    }", "}"])
        first, second = ((a, b), (a, (a + 1) % 256), (9, 10))[steps]
        name, mark = "Pairing", None
        if level == 1:
            name, mark = "Pairing2", (1, 2, 4)[steps]
            if steps == 0:
                first, second = b, a
        elif level == 2:
            name, mark, args, first, second = "Pairing3", 4, "%d" % more, 9, 10
        lines = ["%s@ p = new %s(%s);" % (name, name, args)]
        out = []
        shown_values = [("p.a", first), ("p.b", second)] + ([("p.c", mark)] if level else [])
        for expr, value in shown_values + ([("p.d", more)] if level == 2 else []):
            shown_lines, shown = self.show(expr, value)
            lines, out = lines + shown_lines, out + shown
        if self.rng.random() < 0.6:
            self.model.holder = {"s": None, "w": None}
            lines.append("gh = p;")
        return lines, out

    def super_branches(self):
        # super.init on each branch of an if/else, super.dealloc on each branch of another: the
        # parent's init and dealloc run once per object, whichever branch it takes; the step first
        # prints what the deaths so far have counted
        self.once("branches", ["u16 branchDeaths;", "", "class Branchy : Obj {", "    bool big;", "",
                               "    void init(u8 i, bool b) {", "        big = b;", "        if (b) {",
                               "            super.init(i + 100);", "        } else {", "            super.init(i);",
                               "        }", "    }", "",
                               "    void dealloc() {", "        if (big) {", "            branchDeaths = branchDeaths + 2;",
                               "            super.dealloc();", "        } else {", "            super.dealloc();",
                               "            branchDeaths = branchDeaths + 1;", "        }", "    }", "}"])
        deaths = sum(weight for o, weight in self.branchy if not self.model.reached(o))
        lines, out = self.show("branchDeaths", deaths)
        i = self.new_object(False).ident
        big = self.rng.random() < 0.5
        o = Object((i + 100) % 256 if big else i, False)
        self.branchy.append((o, 2 if big else 1))
        lines.append("Obj@ b = new Branchy(%d, %s);" % (i, "true" if big else "false"))
        more, shown = self.show("b.get()", o.value())
        if self.rng.random() < 0.6:
            j = self.rng.randint(0, 1)
            self.model.g[j] = o
            more.append("g%d = b;" % j)
        return lines + more, out + shown

    def owned_result(self):
        o = self.new_object()
        maker = "makeSub" if o.sub else "make"
        if self.rng.random() < 0.5:
            lines, out = self.show("%s(%d).get()" % (maker, o.ident), o.value())
            return lines, out
        j = self.rng.randint(0, 1)
        self.model.g[j] = o
        lines, out = self.show("g%d.get()" % j, o.value())
        return ["Obj@ r = %s(%d);" % (maker, o.ident), "g%d = r;" % j] + lines, out

    def borrowed_result(self):
        if self.model.holder is None or self.model.holder["s"] is None:
            return self.holder()
        o = self.model.holder["s"]
        self.model.holder["s"] = None
        lines, out = self.show("r.get()", o.value())
        return ["Obj@ r = gh.item;", "gh.s = 0;"] + lines, out

    def protocol(self):
        if self.model.holder is None or self.model.holder["s"] is None:
            return self.holder()
        j = self.rng.randint(0, 1)
        o = self.model.holder["s"]
        self.model.g[j] = o
        lines, out = self.show("g%d.get()" % j, o.value())
        return ["Giver@ gv = gh;", "g%d = gv.give();" % j] + lines, out

    def tuple_new(self):
        o = self.new_object(False)
        lines = ["Obj@ t;", "u8 k;", "(t, k) = pairNew(%d);" % o.ident]
        more, out = self.show("t.get() + k", (2 * o.ident) % 256)
        if self.rng.random() < 0.5:
            j = self.rng.randint(0, 1)
            self.model.g[j] = o
            more.append("g%d = t;" % j)
        return lines + more, out

    def tuple_global(self):
        o = self.model.g[0]
        if o is None:
            return self.new_global()
        self.model.g[0] = None
        lines = ["Obj@ t;", "u8 k;", "(t, k) = pairGlobal();", "g0 = 0;"]
        more, out = self.show("t.get() + k", (o.value() + 7) % 256)
        return lines + more, out

    def arg_cleared_global(self):
        o = self.model.g[0]
        if o is None:
            return self.new_global()
        self.model.g[0] = None
        return self.show("useClearing0(g0)", o.value())

    def arg_cleared_field(self):
        if self.model.holder is None or self.model.holder["s"] is None:
            return self.holder()
        o = self.model.holder["s"]
        self.model.holder["s"] = None
        return self.show("useClearingHeld(gh.s)", o.value())

    def struct_slot(self):
        k, o = self.rng.randint(0, 2), self.new_object()
        self.model.slots[k] = o
        lines, out = self.show("slots[%d].o.get()" % k, o.value())
        return ["slots[%d].o = %s;" % (k, self.new_text(o)), "slots[%d].n = %d;" % (k, k)] + lines, out

    def struct_copy(self):
        k, o = self.rng.randint(0, 2), self.new_object()
        lines = ["Slot s;", "s.o = %s;" % self.new_text(o), "s.n = 1;", "slots[%d] = s;" % k]
        self.model.slots[k] = o
        if self.rng.random() < 0.5:
            lines.append("s.o = 0;")
        more, out = self.show("slots[%d].o.get()" % k, o.value())
        return lines + more, out

    def local_array(self):
        n = self.rng.randint(2, 4)
        objs = [self.new_object() for _ in range(n)]
        lines = ["Obj@ arr[%d];" % n]
        for i, o in enumerate(objs):
            lines.append("arr[%d] = %s;" % (i, self.new_text(o)))
        x = self.rng.randrange(n)
        more, out = self.show("arr[%d].get()" % x, objs[x].value())
        if self.rng.random() < 0.6:
            j, y = self.rng.randint(0, 1), self.rng.randrange(n)
            self.model.g[j] = objs[y]
            more.append("g%d = arr[%d];" % (j, y))
        return lines + more, out

    def early_exit(self):
        """A helper with a loop whose body makes objects in nested scopes and leaves them by
        return, break and continue; the step prints what it returns."""
        n = self.rng.randint(2, 6)
        hit, skip, stop = (self.rng.randint(0, n + 1) for _ in range(3))
        base = self.new_object().ident
        name = "exit%d" % len(self.steps)
        helper = ["u8 %s(u8 n) {" % name,
                  "    u8 i = 0;",
                  "    u8 seen = 0;",
                  "    while (i < %d) {" % n,
                  "        Obj@ t = new Obj(%d + i);" % base,
                  "        if (i == n) {",
                  "            Obj@ u = new Obj(i);",
                  "            if (u.get() == n) {",
                  "                return t.get() + seen;",
                  "            }",
                  "        }",
                  "        i = i + 1;",
                  "        if (i == %d) {" % skip,
                  "            continue;",
                  "        }",
                  "        seen = seen + 1;",
                  "        if (i == %d) {" % stop,
                  "            Obj@ v = new Obj(9);",
                  "            break;",
                  "        }",
                  "    }",
                  "    return seen;",
                  "}"]
        # the model of the helper
        i, seen, result = 0, 0, None
        while i < n:
            if i == hit:
                result = (base + i + seen) % 256
                break
            i += 1
            if i == skip:
                continue
            seen += 1
            if i == stop:
                break
        if result is None:
            result = seen
        self.helpers.append(helper)
        return self.show("%s(%d)" % (name, hit), result)

    def shadow(self):
        a, b = self.new_object(), self.new_object()
        j = self.rng.randint(0, 1)
        self.model.g[j] = b
        lines = ["Obj@ a = %s;" % self.new_text(a), "{", "    Obj@ a = %s;" % self.new_text(b),
                 "    g%d = a;" % j, "}"]
        more, out = self.show("a.get()", a.value())
        return lines + more, out

    def loop_create(self):
        n = self.rng.randint(1, 5)
        objs = [self.new_object(False) for _ in range(n)]
        j = self.rng.randint(0, 1)
        self.model.g[j] = objs[-1]
        lines = ["for (u8 i = 0; i < %d; i++) {" % n, "    g%d = new Obj(%d + i);" % (j, objs[0].ident), "}"]
        more, out = self.show("g%d.get()" % j, (objs[0].ident + n - 1) % 256)
        return lines + more, out

    def forin_owned(self):
        n = self.rng.choice(self.keys)
        j = self.rng.randint(0, 1)
        o = Object(n, False)
        self.model.g[j] = o
        lines, out = self.show("g%d.get()" % j, n)
        return ["g%d = findIn(%d);" % (j, n)] + lines, out

    def null_return(self):
        n = self.rng.choice([k for k in range(1, 60) if k not in self.keys])
        return ["Obj@ r = findIn(%d);" % n, "if (r == 0) {", '    Stdio.printf("null\\n");', "}",
                "if (r != 0) {", '    Stdio.printf("object\\n");', "}"], ["null"]

    # -- parameters given new values, stores through Obj@@, chains, methods dropping their holder

    def param_new(self):
        o = self.new_object(False)
        return self.show("replaceParam(g%d, %d)" % (self.rng.randint(0, 1), o.ident), o.ident)

    def param_tuple(self):
        o = self.new_object(False)
        return self.show("tupleParam(g%d, %d)" % (self.rng.randint(0, 1), o.ident), (2 * o.ident) % 256)

    def param_cursor(self):
        o = self.model.g[1]
        if o is None:
            return self.new_global()
        self.model.g[1] = None
        return self.show("cursorParam(g0)", o.value())

    def swap_through(self):
        if self.rng.random() < 0.5:
            self.model.g.reverse()
            lines, out = ["swap(&g0, &g1);"], []
            for j in (0, 1):
                if self.model.g[j] is not None:
                    more, shown = self.show("g%d.get()" % j, self.model.g[j].value())
                    lines, out = lines + more, out + shown
            return lines, out
        a, b = self.new_object(), self.new_object()
        lines = ["Obj@ x = %s;" % self.new_text(a), "Obj@ y = %s;" % self.new_text(b), "swap(&x, &y);"]
        more, out = self.show("x.get()", b.value())
        more2, out2 = self.show("y.get()", a.value())
        return lines + more + more2, out + out2

    def read_through(self):
        o = self.model.g[0]
        if o is None:
            return self.new_global()
        self.model.g[0] = None
        return self.show("readThrough(&g0)", o.value())

    def chain(self):
        o = self.new_object()
        inner = self.rng.randint(0, 1)
        if self.rng.random() < 0.5:
            outer = 1 - inner
            self.model.g[outer], self.model.g[inner] = o, None
            lines = ["g%d = g%d = %s;" % (outer, inner, self.new_text(o)), "g%d = 0;" % inner,
                     "Obj@ filler = new Obj(249);"]
            more, out = self.show("g%d.get()" % outer, o.value())
            return lines + more, out
        self.model.g[inner] = None
        lines = ["Obj@ a;", "a = g%d = %s;" % (inner, self.new_text(o)), "g%d = 0;" % inner,
                 "Obj@ filler = new Obj(249);"]
        more, out = self.show("a.get()", o.value())
        return lines + more, out

    def drop_holder(self):
        lines = []
        if self.model.holder is None:
            self.model.holder = {"s": None, "w": None}
            lines.append("gh = new Holder();")
        o = self.new_object()
        way = self.rng.choice(("dropHeld", "dropBare", "dropSelf"))
        # a bare call inside a method is a call on self: on a Sub it runs Sub's override, as
        # self.dropHeld() does
        value = o.value()
        self.model.holder["s"] = None
        more, out = self.show("gh.s.%s()" % way, value)
        return lines + ["gh.s = %s;" % self.new_text(o)] + more, out

    def unlisten(self):
        o = self.new_object()
        more, out = self.show("gl.unlisten()", o.ident)
        return ["gl = %s;" % self.new_text(o)] + more, out

    def forin_return(self):
        objs = [self.new_object(False) for _ in range(3)]
        limit = self.rng.randint(0, 150)
        name = "over%d" % len(self.steps)
        self.helpers.append(["Obj@ %s(u8 limit) {" % name, "    Obj@ arr[3];"] +
                            ["    arr[%d] = new Obj(%d);" % (i, o.ident) for i, o in enumerate(objs)] +
                            ["    for (Obj@ o in arr) {", "        if (o.get() > limit) {",
                             "            return o;", "        }", "    }", "    return 0;", "}"])
        found = next((o for o in objs if o.ident > limit), None)
        j = self.rng.randint(0, 1)
        self.model.g[j] = found
        lines = ["g%d = %s(%d);" % (j, name, limit)]
        if found is None:
            return lines + ["if (g%d == 0) {" % j, '    Stdio.printf("null\\n");', "}"], ["null"]
        more, out = self.show("g%d.get()" % j, found.value())
        return lines + more, out

    def downcast(self):
        o = self.new_object()
        first = self.rng.randint(1, 150)
        lines = ["Obj@ a = %s;" % self.new_text(o), "a.id = %d;" % first, "Sub@ d = (Sub@?)a;",
                 "if (d == 0) {", '    Stdio.printf("null\\n");', "} else {",
                 '    Stdio.printf("%u\\n", (u16)d.get());', "}"]
        return lines, ["%d" % (first + 100) if o.sub else "null"]

    # -- receivers replaced by their arguments, detach-and-return, struct choices, unbraced bodies

    def receiver_replaced(self):
        fresh = self.new_object(False)
        place = self.rng.choice(("global", "held", "slot", "local"))
        lines = []
        if place == "global":
            j = self.rng.randint(0, 1)
            if self.model.g[j] is None:
                return self.new_global()
            o, k = self.model.g[j], j + 1
            self.model.g[j] = fresh
            call = "g%d.plus(replaceG%d(%d))" % (j, j, fresh.ident)
        elif place == "held":
            if self.model.holder is None or self.model.holder["s"] is None:
                return self.holder()
            o, k = self.model.holder["s"], 3
            self.model.holder["s"] = fresh
            call = "gh.s.plus(replaceHeld(%d))" % fresh.ident
        elif place == "slot":
            m = self.rng.randint(0, 2)
            if self.model.slots[m] is None:
                return self.struct_slot()
            o, k = self.model.slots[m], 4
            self.model.slots[m] = fresh
            call = "slots[%d].o.plus(replaceSlot(%d, %d))" % (m, m, fresh.ident)
        else:
            o, k = self.new_object(), 5
            lines.append("Obj@ a = %s;" % self.new_text(o))
            call = "a.plus(replaceAt(&a, %d))" % fresh.ident
        more, out = self.show(call, (o.ident + k) % 256)
        if place == "local" and self.rng.random() < 0.5:
            j = self.rng.randint(0, 1)
            self.model.g[j] = fresh
            more.append("g%d = a;" % j)
        return lines + more, out

    def detach_return(self):
        if self.model.holder is None or self.model.holder["s"] is None:
            return self.holder()
        o = self.model.holder["s"]
        way = self.rng.choice(("keep", "use", "maybe", "handover"))
        j = self.rng.randint(0, 1)
        if way == "handover":
            self.model.holder = None
            self.model.g[j] = o
            more, out = self.show("g%d.get()" % j, o.value())
            return ["g%d = gh.handOver();" % j] + more, out
        self.model.holder["s"] = None
        if way == "use":
            return self.show("gh.s.detach().get()", o.value())
        if way == "maybe":
            keep = self.rng.random() < 0.5
            self.model.g[j] = o if keep else None
            lines = ["g%d = gh.s.detachIf(%s);" % (j, "true" if keep else "false")]
            if keep:
                more, out = self.show("g%d.get()" % j, o.value())
                return lines + more, out
            return lines + ["if (g%d == 0) {" % j, '    Stdio.printf("null\\n");', "}"], ["null"]
        self.model.g[j] = o
        more, out = self.show("g%d.get()" % j, o.value())
        return ["g%d = gh.s.detach();" % j] + more, out

    def struct_choice(self):
        o, other = self.new_object(False), self.new_object(False)
        m = self.rng.randint(0, 2)
        yes = self.rng.random() < 0.5
        lines = ["bool c = %s;" % ("true" if yes else "false")]
        held = self.model.slots[m]
        way = self.rng.choice(("store", "declare", "argument", "member"))
        if way == "store":
            k = self.rng.randint(0, 2)
            self.model.slots[k] = o if yes else held
            lines.append("slots[%d] = c ? makeSlot(%d) : slots[%d];" % (k, o.ident, m))
            if self.model.slots[k] is None:
                return lines, []
            more, out = self.show("slots[%d].o.get()" % k, self.model.slots[k].value())
            return lines + more, out
        if way == "declare":
            k = self.rng.randint(0, 2)
            chosen = o if yes else other
            self.model.slots[k] = chosen
            lines += ["Slot s = c ? makeSlot(%d) : makeSlot(%d);" % (o.ident, other.ident), "slots[%d] = s;" % k]
            more, out = self.show("s.o.get() + s.n", (2 * chosen.ident) % 256)
            return lines + more, out
        if held is None:
            return self.struct_slot()
        if way == "argument":
            lines.append("u8 v = slotValue(c ? makeSlot(%d) : slots[%d]);" % (o.ident, m))
            more, out = self.show("v", (o.ident if yes else held.value()) % 256)
            return lines + more, out
        lines.append("u8 v = (c ? slots[%d] : makeSlot(%d)).o.get();" % (m, o.ident))
        more, out = self.show("v", (held.value() if yes else o.ident) % 256)
        return lines + more, out

    def unbraced_decl(self):
        o = self.new_object(False)
        n = self.rng.randint(0, 4)
        way = self.rng.choice(("if", "while", "for"))
        if way == "if":
            taken = self.rng.random() < 0.5
            j = self.rng.randint(0, 1)
            lines = ["u8 n = %d;" % n, "if (%s) Obj@ x = g%d = %s;" % ("n < 9" if taken else "n > 9", j, self.new_text(o))]
            if taken:
                self.model.g[j] = o
            if self.model.g[j] is None:
                return lines, []
            more, out = self.show("g%d.get()" % j, self.model.g[j].value())
            return lines + more, out
        if way == "while":
            return ["u8 i = 0;", "while (i < %d) Obj@ y = new Obj(%d + i++);" % (n, o.ident)], []
        return ["for (u8 i = 0; i < %d; i++) Obj@ t = new Obj(%d + i);" % (n, o.ident)], []

    # -- the program ---------------------------------------------------------------------------

    def generate(self, steps):
        self.helpers = []
        self.declared = set()
        self.seen = 0  # what the deallocs' calls reading `self` have added to `seen`
        self.branchy = []  # (each Branchy made, what its death adds to branchDeaths)
        self.crowd_size = None
        shapes = [s for s in SHAPES if s not in self.avoid]
        calls, expected = [], []
        for k in range(steps):
            shape = self.rng.choice(shapes)
            body, out = getattr(self, shape)()
            name = "step%d" % k
            self.steps.append(["// " + shape, "void %s() {" % name] + ["    " + line for line in body] + ["}"])
            calls.append("    %s();" % name)
            calls.append('    Stdio.printf("live %u\\n", live);')
            expected += out + ["live %d" % self.model.live()]
            self.model.settle()
        clear = ["    g0 = 0;", "    g1 = 0;", "    gh = 0;", "    gl = 0;"] + ["    slots[%d].o = 0;" % k for k in range(3)]
        if self.crowd_size is not None:
            self.helpers.append(["Obj@ crowd[%d];" % self.crowd_size])
            clear += ["    for (u16 i = 0; i < %d; i++) {" % self.crowd_size, "        crowd[i] = 0;", "    }"]
        text = HEAD.replace("KEYCOUNT", str(len(self.keys))).replace("KEYS", ", ".join(map(str, self.keys)))
        for block in self.helpers + self.steps:
            text += "\n" + "\n".join(block) + "\n"
        text += "\nvoid main() {\n" + "\n".join(calls + clear) + '\n    Stdio.printf("end %u\\n", live);\n}\n'
        return text, "\n".join(expected + ["end 0"]) + "\n"


def generate(seed, avoid=()):
    """(qz text, expected output) of the seed's object program."""
    rng = random.Random(seed)
    return ObjectGenerator(seed, avoid).generate(rng.randint(6, 14))
