"""The families of the differential tester beside the integer programs of qzgen.py.

Each family makes, from a seed, a qz program and its oracle: either a C twin of the same
meaning (the tester builds and runs it on the host) or, for the object programs, the output the
generator's own model of reference counting (or, for the programs of hidden names, of scopes;
for the folded constant expressions, of C's values on the program's types) says the program
prints.
"""

import gen_floats
import gen_folding
import gen_forms
import gen_loops
import gen_names
import gen_objects
import gen_pointers

NAMES = ("objects", "pointers", "loops", "floats", "forms", "names", "folding")


def generate(family, seed, avoid=()):
    """(qz text, C twin or None, modelled expected output or None)."""
    if family in ("objects", "names", "folding"):
        qz, expected = {"objects": gen_objects, "names": gen_names, "folding": gen_folding}[family].generate(seed, avoid)
        return qz, None, expected
    maker = {"pointers": gen_pointers, "loops": gen_loops, "floats": gen_floats, "forms": gen_forms}[family]
    qz, c = maker.generate(seed, avoid)
    return qz, c, None
