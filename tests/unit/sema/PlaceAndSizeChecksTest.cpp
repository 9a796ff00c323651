// Plain mistakes are reported by the analysis with a location, instead of leaving the lowering
// to abandon the function; and an expression whose type came from an earlier error draws no
// further message.
#include <gtest/gtest.h>

#include "AnalyzeSource.h"

namespace {

// Every diagnostic of these checks names its line.
void expectErrorsAtLines(const std::vector<ErrorCase>& cases) { expectErrors(cases, {}, true); }

// The tail shared by the messages; a test puts the operation in front of it.
const char* const kNotAPlace = "needs a place to store into: a variable, a member, an element or '@pointer'";

}  // namespace

// A value can be read without having a place: the result of a call, a sum, a literal, an enum
// constant or a function name. Storing into one, or into a field or element of one, must be
// refused at its line.
TEST(PlaceAndSizeChecks, StoresNeedAPlace) {
    // Compound assignments use this text too, as the `4 += 1` case expects.
    const std::string assign = std::string("Assignment ") + kNotAPlace;
    const std::string inc = std::string("'++' ") + kNotAPlace;
    const std::string dec = std::string("'--' ") + kNotAPlace;
    // Shared by most cases, so that the places and the things that are not places, such as `red`
    // and `f`, come from the same declarations.
    const std::string decls =
        "enum Color = [red, green];\n"
        "struct P { u8 x; }\n"
        "class K { u8 v; void bump() { v++; self.v = 2; } }\n"
        "u8 g;\n"
        "u8 f(u8 x) { return x; }\n";
    // A field is a place when what holds it is one: `q.p.x` and `r->arr[0]` pass, while `make().x`
    // fails because the returned struct is not stored anywhere. The last case stores into
    // `missing` twice and expects one message, with no complaint about a place.
    expectErrorsAtLines({
        {"the places", decls + "void main() { u8 a = 1; u8 arr[4]; u8@ p = &a; P s; K@ k = new K();\n"
                               "a++; ++a; a--; --a; a = 2; a += 3; g = 1; arr[1] = 2; arr[2]++; @p = 4; s.x = 5;\n"
                               "k.v = 6; }",
         {}},
        {"fields and elements of places",
         decls + "struct Q { u8 arr[2]; P p; } Q gq;\n"
                 "void set(Q q) { q.p.x = 1; }\n"
                 "void main() { Q q; q.arr[1] = 1; q.p.x = 2; gq.p.x++; Q@ r = &q; r->p.x = 3; r->arr[0] += 1; }",
         {}},
        {"a field of a returned struct", decls + "P make() { P s; return s; }\n"
                                                 "void main() { make().x = 1; make().x++; }",
         {assign, inc}},
        {"an element of a returned struct's array", "struct Q { u8 arr[2]; } Q make() { Q q; return q; }\n"
                                                    "void main() { make().arr[0] = 1; }",
         {assign}},
        {"a postfix of a postfix", decls + "void main() { u8 a = 1; a++ ++; }", {inc}},
        {"a decrement of a sum", decls + "void main() { u8 a = 1; --(a + 1); }", {dec}},
        {"an increment of a literal", decls + "void main() { 3++; }", {inc}},
        {"an assignment to a call", decls + "void main() { f(1) = 2; }", {assign}},
        {"an assignment to an enum constant", decls + "void main() { red = 2; }", {assign}},
        {"an assignment to a function", decls + "void main() { f = 2; }", {assign}},
        {"a compound assignment to a literal", decls + "void main() { 4 += 1; }", {assign}},
        {"an undefined name is reported once", decls + "void main() { missing++; missing = 1; }",
         {"Undefined identifier 'missing'"}},
    });
}

// The type named in the message is that of the value being subscripted, so `arr[0][1]` is reported
// for u8, the element, and not for the array.
TEST(PlaceAndSizeChecks, OnlyArraysAndPointersHaveElements) {
    const std::string message = "Cannot subscript a value of type '%@': only arrays and pointers have elements";
    // Works on a copy of the template, so `message` keeps its `%@` for the next type. The marker
    // has to stay in the text: without it find() returns npos and replace() throws.
    auto about = [&](const std::string& type) {
        std::string text = message;
        return text.replace(text.find("%@"), 2, type);
    };
    // In the last case the first subscript of `w` already fails, so the second subscript and the
    // `.x` behind it must add nothing.
    expectErrorsAtLines({
        {"arrays, pointers and strings", "void _putc(u8 c); void main() { u8 arr[3]; u8@ p = &arr[0]; "
                                         "_putc(arr[0]); _putc(p[1]); _putc(\"hi\"[1]); }",
         {}},
        {"a u8", "void _putc(u8 c); void main() { u8 a = 65; _putc(a[0]); }", {about("u8")}},
        {"a struct", "struct P { u8 x; } void main() { P s; u8 b = s[0]; }", {about("P")}},
        {"an element of an element", "void main() { u8 arr[3]; u8 b = arr[0][1]; }", {about("u8")}},
        {"said once for a chain", "void main() { u16 w = 1; u8 b = w[0][1].x; }", {about("u16")}},
    });
}

// The limit is on bytes, not elements, and 65536 still fits: `u16[32768]` takes exactly that and
// passes, `u16[32769]` takes 65538 and fails. The check applies to globals, locals, struct fields
// and instance variables.
TEST(PlaceAndSizeChecks, ArraysFitTheAddressSpace) {
    auto tooBig = [](const std::string& name, const std::string& type) {
        return "Array '" + name + "' of type '" + type + "' does not fit the 64 KB address space";
    };
    // The largest count, 18446744073709551615, would become -1 in a signed 64-bit number and slip
    // under the limit. It must be refused and printed as it was written.
    expectErrorsAtLines({
        {"the largest byte array", "u8 big[65536]; void main() { }", {}},
        {"one word array short of it", "void main() { u16 w[32768]; }", {}},
        {"a global over it", "u8 arr[70000]; void main() { }", {tooBig("arr", "u8[70000]")}},
        {"a local over it", "void main() { u8 arr[70000]; }", {tooBig("arr", "u8[70000]")}},
        {"a count past 32 bits", "void main() { u8 arr[4000000000]; }", {tooBig("arr", "u8[4000000000]")}},
        {"words over it", "void main() { u16 w[32769]; }", {tooBig("w", "u16[32769]")}},
        {"structs over it", "struct P { u16 a; u16 b; } P ps[20000]; void main() { }", {tooBig("ps", "P[20000]")}},
        {"a struct field over it", "struct S { u8 big[70000]; } void main() { }", {tooBig("big", "u8[70000]")}},
        {"an instance variable over it", "class K { u8 big[70000]; } void main() { }", {tooBig("big", "u8[70000]")}},
        {"a count past 63 bits", "void main() { u8 arr[18446744073709551615]; }",
         {tooBig("arr", "u8[18446744073709551615]")}},
    });
}

// One mistake should give one message: whatever is built on an expression that already failed
// stays silent. The silence must not spread to its neighbours, so in `missing + s.y` both operands
// are reported.
TEST(PlaceAndSizeChecks, NothingFurtherAboutAnExpressionTypedByAnError) {
    // An undefined name is reported once even when two statements use it, while the missing member
    // `y` is reported at both of its uses, each without a further message for the `.z` or `[1]`
    // behind it.
    expectErrorsAtLines({
        {"self in a static method",
         "class K { u8 q; static u8 make() { return self.q; } }",
         {"Undefined identifier 'self'"}},
        {"a chain on an undefined name", "void main() { u8 b = missing.a.b[2] + 1; missing.f(); }",
         {"Undefined identifier 'missing'"}},
        {"a member that does not exist, then more",
         "struct P { u8 x; } void main() { P s; u8 b = s.y.z; s.y[1] = 2; }",
         {"No member 'y' on type 'P'", "No member 'y' on type 'P'"}},
        {"other errors still come",
         "struct P { u8 x; } void main() { P s; u8 b = missing + s.y; }",
         {"Undefined identifier 'missing'", "No member 'y' on type 'P'"}},
    });
}
