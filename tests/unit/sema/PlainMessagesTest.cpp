// Mistakes reported where they stand and in words that name them, and constructs the program
// accepts without effect warned of: each case lists every diagnostic with its line and column,
// so a follow-on message or a report at the wrong place fails as much as a wrong text.
#include <gtest/gtest.h>

#include "AnalyzeSource.h"
#include "LocatedErrors.h"
#include "common/Format.h"

namespace {

// Splits calls through function pointers by where the callee comes from. An array element, a
// call's result and a cast share one message, while a struct field or an ivar gets one that names
// the field. Copying the pointer into a local is the accepted form, so the last case must stay
// silent and proves that the advice in the messages works.
TEST(PlainMessages, CallsThroughFunctionPointersThatCannotBeMade) {
    // Each entry is a case name, a program and the diagnostics it must give; an empty list means
    // that nothing may be reported. The place is the opening parenthesis of the refused call: in '
    // return ops[k](5, 3);' the name starts at column 10 and the parenthesis stands at 16, hence
    // 4:16. Only the newlines written inside the joined literals count as lines, so moving one
    // shifts the expected places.
    expectWholeProgramDiagnostics({
        {"array element",
         "typedef u16 Op(u16 a, u16 b);\n"
         "u16 add(u16 a, u16 b) { return a + b; }\n"
         "u16 f(u8 k) { Op@ ops[2]; ops[0] = &add; ops[1] = &add;\n"
         "  return ops[k](5, 3); }",
         {"error 4:16 a function pointer reached through an array element, a call's result or a cast cannot be called directly: "
          "copy it into a local first"}},
        {"a call's result",
         "typedef u16 Op(u16 a, u16 b);\n"
         "u16 add(u16 a, u16 b) { return a + b; }\n"
         "Op@ choose(u8 k) { return &add; }\n"
         "u16 f(void) { return choose(1)(6, 7); }",
         {"error 4:31 a function pointer reached through an array element, a call's result or a cast cannot be called directly: "
          "copy it into a local first"}},
        {"a cast",
         "typedef u16 Op(u16 a, u16 b);\n"
         "u16 add(u16 a, u16 b) { return a + b; }\n"
         "u16 f(void) { pointer fh = (pointer)&add;\n"
         "  return ((Op@)fh)(7, 1); }",
         {"error 4:19 a function pointer reached through an array element, a call's result or a cast cannot be "
          "called directly: copy it into a local first"}},
        {"struct field",
         "typedef u16 Op(u16 a, u16 b);\n"
         "struct Named { Op@ op; u8 tag; }\n"
         "u16 f(Named n) { return n.op(100, 1); }",
         {"error 3:29 'op' is a field holding a function pointer: it cannot be called directly; copy it into a "
          "local first"}},
        {"ivar",
         "typedef u16 Op(u16 a, u16 b);\n"
         "class Holder { Op@ op; }\n"
         "u16 f(Holder@ h) { return h.op(100, 1); }",
         {"error 3:31 'op' is a field holding a function pointer: it cannot be called directly; copy it into a "
          "local first"}},
        {"a field of another type stays a missing method",
         "struct Named { u8 op; }\n"
         "u16 f(Named n) { return n.op(100, 1); }",
         {"error 2:29 No method 'op' on type 'Named'"}},
        {"copied into a local it is called",
         "typedef u16 Op(u16 a, u16 b);\n"
         "struct Named { Op@ op; }\n"
         "u16 f(Named n) { Op@ g = n.op; return g(100, 1); }",
         {}},
    });
}

// These programs are accepted, so each expectation is a warning and not an error. Each case pairs
// a construct that has no effect with a neighbour that must stay quiet, such as a plain field, a
// plain local, a real global or a function without an annotation.
TEST(PlainMessages, ChoicesWithoutEffectAreWarned) {
    // A field initialiser is reported at its value: in 'class Counter { u8 count = 10;' the 10
    // stands at column 28. The advice differs because a class can set the field in init, while a
    // struct is filled by the code that makes it. In the last case 'Bare a;' and 'Kid b;' are
    // warned of, Kid because it inherits init(). 'Sized d;' stays quiet since its init takes a
    // parameter, as do the forms with parentheses and the copy 'Bare g = a;'.
    expectWholeProgramDiagnostics({
        {"ivar and field initialisers",
         "class Counter { u8 count = 10; u8 plain; }\n"
         "struct S { u8 volume = 7; }",
         {"warning 1:28 initialiser of field 'count' is not applied: fields start at zero; set the field in init",
          "warning 2:24 initialiser of field 'volume' is not applied: fields start at zero; set the field in the "
          "code that makes the struct"}},
        {"static and global locals",
         "u8 tick(void) {\n  static u8 counter = 0;\n  global u8 g = 0;\n  u8 plain = 0;\n"
         "  counter++; return counter; }",
         {"warning 2:3 'static' on local 'counter' has no effect: the local does not keep its value between "
          "calls; declare it outside the function",
          "warning 3:3 'global' on local 'g' has no effect: the local does not keep its value between calls; "
          "declare it outside the function"}},
        {"a global keeps its value: no warning", "u8 counter = 0;\nu8 tick(void) { counter++; return counter; }",
         {}},
        {"interrupt annotations",
         "void h(void) : irq { }\nvoid v(void) : vbi { }\nvoid n(void) : naked { }\nvoid plain(void) { }",
         {"warning 1:1 ': irq' on 'h' changes no code: the function is compiled as an ordinary one (no registers "
          "saved, it ends in RTS)",
          "warning 2:1 ': vbi' on 'v' changes no code: the function is compiled as an ordinary one (no registers "
          "saved, it ends in RTS)",
          "warning 3:1 ': naked' on 'n' changes no code: the function is compiled as an ordinary one (no "
          "registers saved, it ends in RTS)"}},
        {"a stack instance declared without parentheses skips a parameterless init",
         "class Bare { u8 n; void init() { n = 9; } }\n"
         "class Kid : Bare { u8 k; }\n"
         "class Sized { u8 n; void init(u8 k) { n = k; } }\n"
         "void f(void) {\n  Bare a;\n  Kid b;\n  Bare c();\n  Sized d;\n  Sized e(3);\n  Bare g = a;\n}",
         {"warning 5:3 'Bare a;' does not run init(): its fields start at zero; write 'Bare a();' to run init()",
          "warning 6:3 'Kid b;' does not run init(): its fields start at zero; write 'Kid b();' to run init()"}},
    });
}

// Checks the choice of place as much as the text: an operator for a comparison, the argument
// itself for a failed conversion, the start of the statement for an unknown class. Several sources
// go on to use the broken thing, to show that one mistake gives one error.
TEST(PlainMessages, MistakesReportedWhereTheyStand) {
    // In the 'auto x;' case the later '_putc(x)' must add nothing, and after the second 'class
    // Box' neither 'b.v' nor the unknown 'b.show()' may be reported. For '_putc("A")' the error
    // sits at column 22, where the argument begins, and not at the call's column 16. The prototype
    // cases set the limits of the missing-body error: it needs a call, and '_putc' is exempt
    // because the runtime supplies it.
    expectWholeProgramDiagnostics({
        {"use of an unknown class", "use MathUtl;\nvoid f(void) { }",
         {"error 1:1 `use MathUtl`: there is no class named 'MathUtl'"}},
        {"use of a class", "class MathUtil { static u8 one(void) { return 1; } }\nuse MathUtil;\nu8 f(void) { return one(); }",
         {}},
        {"struct equality",
         "struct Pt { u8 x; u8 y; }\nvoid f(Pt a, Pt b) { if (a == b) { } }",
         {"error 2:28 '==' cannot compare two Pt: compare their fields one by one"}},
        {"struct against a number", "struct Pt { u8 x; }\nu8 f(Pt a) { return a != 0; }",
         {"error 2:23 '!=' cannot compare Pt and u8: compare their fields one by one"}},
        {"auto without an initialiser",
         "void _putc(u8 c);\nvoid f(void) {\n  auto x;\n  _putc(x); }",
         {"error 3:3 'auto x' needs an initialiser: its type is that of the initialiser's value"}},
        {"class defined twice",
         "class Box { u8 v; }\nclass Box { u8 w; }\nvoid f(Box@ b) { b.v = 1; b.show(); }",
         {"error 2:1 Redefinition of 'Box'", "note 1:1 Previous definition of 'Box' was here"}},
        {"one candidate: the argument that does not convert",
         "void _putc(u8 c);\nvoid f(void) { _putc(\"A\"); }",
         {"error 2:22 argument 1 of '_putc': cannot convert 'u8@' to 'u8'"}},
        {"a prototype without a body, called",
         "void beep();\nvoid f(void) {\n  beep(); }",
         {"error 3:3 'beep' is declared but never defined"}},
        {"the runtime's entry points are defined elsewhere", "void _putc(u8 c);\nvoid f(void) { _putc(65); }", {}},
        {"a prototype never called is not reported", "void beep();\nvoid f(void) { }", {}},
    });
}

// The counterpart of the whole-program case in which calling 'beep' without a body is an error. A
// module may get the body from another module, so the same call must pass here.
TEST(PlainMessages, APrototypeOfAModuleIsLeftToTheLink) {
    // The source goes in alone, without the callback that turns on whole-program mode, so this
    // runs the analyzer in its default mode. Adding that mode here would make the call of 'beep'
    // an error.
    QZAnalyzedSource a = analyzeSource("void beep();\nvoid f(void) { beep(); }");
    // Stops the test before the result is read if the source gave no analyzer, for example after a
    // failure to parse.
    ASSERT_TRUE(a.analyzer);
    // Looks at errors only, so a warning would not fail the test. On failure the rendered
    // diagnostics are printed, which shows what was wrongly refused.
    EXPECT_TRUE(a.errors().empty()) << a.engine->renderAll();
}

// An undefined name is reported at its first use in a function and then kept quiet until the next
// function. The note points at the declaration of the near name, so both the reporting rule and
// the choice of suggestion are checked here.
TEST(PlainMessages, UndefinedNameReportedOncePerFunctionWithASuggestion) {
    // 'totl' is used five times and gives one error, at the first use in 4:3. The near names cover
    // one letter missing, one letter too many and two letters swapped; 'zebra' is too far from
    // 'count' and gets no note. For a local the note stands at the start of the declaration (3:3),
    // for a parameter at its name (1:9, after 'u8 f(u8 '). 'nope' is reported in f and once more
    // in g, where its second use is silent.
    expectWholeProgramDiagnostics({
        {"misspelt five times",
         "void _putc(u8 c);\nvoid f(void) {\n  u8 total = 0;\n  totl = 1; totl = 2; _putc(totl); _putc(totl);\n"
         "  _putc(totl); }",
         {"error 4:3 Undefined identifier 'totl'", "note 3:3 did you mean 'total'?"}},
        {"one letter more, from a parameter", "u8 f(u8 count) { return countt; }",
         {"error 1:25 Undefined identifier 'countt'", "note 1:9 did you mean 'count'?"}},
        {"two letters swapped", "u8 f(u8 count) { return cuont; }",
         {"error 1:25 Undefined identifier 'cuont'", "note 1:9 did you mean 'count'?"}},
        {"nothing near", "u8 f(u8 count) { return zebra; }", {"error 1:25 Undefined identifier 'zebra'"}},
        {"reported again in another function",
         "u8 f(void) { return nope; }\nu8 g(void) { return nope + nope; }",
         {"error 1:21 Undefined identifier 'nope'", "error 2:21 Undefined identifier 'nope'"}},
    });
}


// Covers operators that look right to a C programmer but do something else on strings and in
// conditions. Joining strings is an error, while an assignment used as a condition, a comparison
// with a string literal and an unknown escape are only warnings. The long texts are built from
// shared pieces, so a change of wording in the analyzer is followed here in one place.
TEST(PlainMessages, FirstDayMistakesOfCProgrammers) {
    // Kept apart from the advice that follows because the string-plus-number message puts a clause
    // about the moved address between the two. The message for two strings joins them directly.
    const std::string join = ": qz has no string concatenation";
    // The tail of every concatenation message. It must match character for character, including
    // the escaped quotes and the backslash-n, which is shown as two characters and is not a real
    // line feed.
    const std::string parts = "; print the parts one after the other (putStr(\"score: \"); putU16(n);), or with "
                              "Stdio.printf(\"score: %u\\n\", n) after '#use Stdio'";
    // The fix it proposes is the program's own condition in a second pair of parentheses.
    const auto assigned = [](const std::string& written) {
        // For 'y = 4' the proposed text ends in '((y = 4))'. The argument must copy the source's
        // own spacing: the case 'while (x=next(x))' expects '((x=next(x)))' without blanks around
        // the sign.
        return "'=' in a condition stores a value, it does not compare: write '==' to compare, or put the "
               "assignment in a second pair of parentheses, '((" +
               written + "))', when the store is meant";
    };
    // Follows the quoted operator in each expectation, so that '==' and '!=' share the explanation
    // and differ only in the sign named in front of it.
    const std::string addresses = " compares the addresses of two strings, never their text: use a loop over the "
                                  "bytes that stops at the first difference or at the 0 that ends them";
    // The concatenation, condition and comparison reports stand at the operator: in '
    // putStr("score: " + lives);' the literal fills columns 10 to 18 and the plus is at 20. The
    // quiet cases mark the limits. A string variable plus 1 is ordinary pointer arithmetic, a
    // doubled parenthesis accepts the store, and 'cmd == line' compares two pointers with no
    // literal, which can be meant. An array against a literal is still warned of.
    expectWholeProgramDiagnostics({
        {"a string literal plus a number",
         "void putStr(string s) { }\nvoid f(u8 lives) {\n  putStr(\"score: \" + lives); }",
         {"error 3:20 '+' cannot join a string and a number" + join +
          ", and a string plus a number moves the string's address" + parts}},
        {"a number plus a string literal", "u8@ f(u16 n) { return n + \"x\"; }",
         {"error 1:25 '+' cannot join a string and a number" + join +
          ", and a string plus a number moves the string's address" + parts}},
        {"two strings", "u8@ f(string a) { return a + \"cd\"; }",
         {"error 1:28 '+' cannot join two strings" + join + parts}},
        {"a string moved by a number stays a pointer", "u8@ f(string a) { return a + 1; }", {}},
        {"an assignment as a condition",
         "u8 next(u8 v) { return v; }\nu8 f(u8 x, u8 y) {\n  if (y = 4) { return 1; }\n  while (x=next(x)) { }\n"
         "  return 0; }",
         {"warning 3:9 " + assigned("y = 4"), "warning 4:11 " + assigned("x=next(x)")}},
        {"an assignment in a second pair of parentheses is meant",
         "u8 f(u8 x) {\n  if ((x = 5)) { return 1; }\n  if (x == 5) { return 2; }\n  return 0; }", {}},
        {"a string compared with ==",
         "u8 f(string cmd, u8@ line) {\n  u8 buffer[8];\n  if (cmd == \"quit\") { return 1; }\n"
         "  if (\"go\" != line) { return 2; }\n  if (buffer == \"x\") { return 3; }\n"
         "  if (cmd == line) { return 4; }\n  return 0; }",
         {"warning 3:11 '=='" + addresses, "warning 4:12 '!='" + addresses, "warning 5:14 '=='" + addresses}},
        {"an escape the lexer does not know", "u8 f(void) { return '\\q'; }",
         {"warning 1:21 Unknown escape '\\q': the character stands for itself (the escapes are \\n \\r \\t "
          "\\0 \\a \\b \\e \\f \\v \\\\ \\' \\\" and \\xHH)"}},
    });
}

// Names and habits brought from other languages keep their ordinary error, and a note then says
// what qz writes in its place. Each expectation is therefore an error and note pair, except where
// there is no useful advice to give.
TEST(PlainMessages, WordsOfOtherLanguagesGetWhatQzWrites) {
    // A format with a single placeholder for the word the program used. Any other percent sign
    // added to this text would have to be escaped.
    const std::string null = "qz has no '%s': 0 is the null pointer ('p = 0;', 'if (p == 0)')";
    // Fills in the word as the source spells it, so 'NULL' and 'null' get notes that differ only
    // there. The lambda captures the format by reference and is used only within this test, while
    // that string is alive.
    auto nullNote = [&](const char* word) { return QZFormat(null.c_str(), word); };
    // A bare 'balance' that is both set and read in one statement gives one error, and the note
    // names 'Acc' even from its subclass. A misspelt method is reported at its parenthesis (8:18)
    // and a misspelt member at its dot or arrow (9:4). Suggestions for class members point at the
    // declaration, also in the parent, but the one for a struct field stays at the use. 'size' is
    // near nothing and gets no note. 'Counter()' without 'new' must not add a conversion error for
    // the variable it initialises.
    expectWholeProgramDiagnostics({
        {"null, NULL, nullptr and None",
         "u8 f(u8@ p) {\n  u8@ a = null; u8@ b = NULL; u8@ c = nullptr; u8@ d = None; return 0; }",
         {"error 2:11 Undefined identifier 'null'", "note 2:11 " + nullNote("null"),
          "error 2:25 Undefined identifier 'NULL'", "note 2:25 " + nullNote("NULL"),
          "error 2:39 Undefined identifier 'nullptr'", "note 2:39 " + nullNote("nullptr"),
          "error 2:56 Undefined identifier 'None'", "note 2:56 " + nullNote("None")}},
        {"this", "class C { u8 v; void set(u8 x) { this.v = x; } }",
         {"error 1:34 Undefined identifier 'this'",
          "note 1:34 a method's object is 'self' in qz: write 'self.x', or the field's bare name 'x'"}},
        {"a property by its bare name inside its class, read and set",
         "class Acc {\n  u16 cents;\n  u16 balance() { return cents; }\n  void setBalance(u16 v) { cents = v; }\n"
         "  void add(u16 v) { balance = balance + v; }\n}\n"
         "class Savings : Acc {\n  u16 twice() { return balance * 2; }\n}",
         {"error 5:21 Undefined identifier 'balance'",
          "note 5:21 'balance' is a property of 'Acc', read and set through its methods: inside the class write "
          "'self.balance'",
          "error 8:24 Undefined identifier 'balance'",
          "note 8:24 'balance' is a property of 'Acc', read and set through its methods: inside the class write "
          "'self.balance'"}},
        {"True and False", "bool f(bool b) { if (b == False) { return True; } return b; }",
         {"error 1:27 Undefined identifier 'False'",
          "note 1:27 qz writes the truth values in lower case: 'true' and 'false'",
          "error 1:43 Undefined identifier 'True'",
          "note 1:43 qz writes the truth values in lower case: 'true' and 'false'"}},
        {"a name used after its block",
         "u8 f(void) {\n  u8 c = 0;\n  if (c == 0) { u8 t = 1; c = t; }\n  return t; }",
         {"error 4:10 Undefined identifier 't'",
          "note 3:17 't' was declared inside a block that ends before this use: declare it before the block to use "
          "it after"}},
        {"printf without Stdio", "void f(void) { printf(\"%u\", 5); }",
         {"error 1:16 Call to undeclared function 'printf'",
          "note 1:16 'printf' is called through the library class Stdio: write 'Stdio.printf(...)' after '#use "
          "Stdio' at the top of the file, or print with putStr and putU16 of '//qzc-link: print_helpers'"}},
        {"C's allocation functions",
         "void f(void) {\n  u8@ p = malloc(8);\n  free(p);\n  p = realloc(p, 16);\n}",
         {"error 2:11 Call to undeclared function 'malloc'",
          "note 2:11 qz makes a block with 'new': write 'u8@ p = new u8[n];' (its bytes start at 0), an object "
          "with 'new C()', and free a block with 'delete p;'",
          "error 3:3 Call to undeclared function 'free'",
          "note 3:3 qz frees a block from 'new u8[n]' with 'delete p;'; an object is freed when its last pointer "
          "lets go of it",
          "error 4:7 Call to undeclared function 'realloc'",
          "note 4:7 qz has no realloc: make a larger block with 'new', copy the elements, then 'delete' the old one"}},
        {"a method or member misspelt, of the class, its parent or a struct",
         "struct P { i16 x; i16 y; }\nclass Base {\n  u8 value;\n  u8 length() { return 1; }\n}\n"
         "class Stack : Base { }\nvoid f(Stack@ s, P@ p) {\n  u8 n = s.lenght();\n  s.vaule = 2;\n"
         "  p->xx = 1;\n  s.size();\n}",
         {"error 8:18 No method 'lenght' on class 'Stack'", "note 4:3 did you mean 'length'?",
          "error 9:4 No member 'vaule' on type 'Stack'", "note 3:3 did you mean 'value'?",
          "error 10:4 No member 'xx' on type 'P'", "note 10:4 did you mean 'x'?",
          "error 11:9 No method 'size' on class 'Stack'"}},
        {"an object held by value", "class Counter { u8 n; }\nvoid f(void) { Counter c = new Counter(); }",
         {"error 2:16 initialiser: cannot convert 'Counter@' to 'Counter'",
          "note 2:16 'new' gives a pointer to the object it makes: declare the variable as 'Counter@'"}},
        {"a class called without new, and a function that is not there, are one error each",
         "class Counter { u8 n; }\nvoid f(void) { Counter@ c = Counter(); Counter@ d = make(); }",
         {"error 2:29 Call to undeclared function 'Counter'",
          "note 2:29 an object is made with 'new': write 'new Counter(...)'",
          "error 2:53 Call to undeclared function 'make'"}},
        {"a character in double quotes", "void f(void) { u8 c = \"a\"; }",
         {"error 1:16 initialiser: cannot convert 'u8@' to 'u8'",
          "note 1:16 a character is written in single quotes, 'a'; \"a\" is a string"}},
        {"an integer into an enum", "enum Color = [Red, Green];\nvoid f(void) { Color c = 1; }",
         {"error 2:16 initialiser: cannot convert 'u8' to 'Color'",
          "note 2:16 an integer becomes a 'Color' by a cast: '(Color)1'"}},
        {"a function without '&'",
         "typedef u16 BinOp(u16 a, u16 b);\nu16 add(u16 a, u16 b) { return a + b; }\n"
         "void f(void) { BinOp@ op = add; }",
         {"error 3:16 initialiser: cannot convert 'u16(u16,u16)' to 'u16(u16,u16)@'",
          "note 3:16 a function's address is taken with '&': write '&add'"}},
        {"a function without '&' names that function",
         "typedef void Show(u8 s);\nvoid show(u8 s) { }\nvoid f(void) { Show@ p = show; }",
         {"error 3:16 initialiser: cannot convert 'void(u8)' to 'void(u8)@'",
          "note 3:16 a function's address is taken with '&': write '&show'"}},
    });
}

// Comparisons that never mean what they read as: an integer against a string or a pointer, an
// object against a plain pointer, members of two enums. Those that mean something stay quiet.
TEST(PlainMessages, ComparisonsThatMeanNothingAreRefused) {
    // Errors stand at the operator, and each refused comparison in an '||' chain is reported by
    // itself. The note about single quotes appears only when the string holds one character: "a"
    // gets it, "bc" does not. The suggested character is escaped for its new quotes, so a lone
    // single quote is shown with a backslash, while the line feed and the backslash keep the
    // escapes they had. The last case lists what stays legal: 0 on either side, an untyped
    // 'pointer', an enum with its own member or an integer, and a cast.
    expectWholeProgramDiagnostics({
        {"a character against a string in double quotes",
         "u8 f(string s) {\n  if (s[0] == \"a\") { return 1; }\n  return 0; }",
         {"error 2:12 Operator '==' cannot compare u8 with u8@: a pointer compares with a pointer or with 0",
          "note 2:12 a character is written in single quotes, 'a'; \"a\" is a string"}},
        {"a line feed, a quote and a backslash in double quotes are shown as they are written",
         "bool f(u8 c) {\n  return c == \"\\n\" || c == \"'\" || c == \"\\\\\"; }",
         {"error 2:12 Operator '==' cannot compare u8 with u8@: a pointer compares with a pointer or with 0",
          "note 2:12 a character is written in single quotes, '\\n'; \"\\n\" is a string",
          "error 2:25 Operator '==' cannot compare u8 with u8@: a pointer compares with a pointer or with 0",
          "note 2:25 a character is written in single quotes, '\\''; \"'\" is a string",
          "error 2:37 Operator '==' cannot compare u8 with u8@: a pointer compares with a pointer or with 0",
          "note 2:37 a character is written in single quotes, '\\\\'; \"\\\\\" is a string"}},
        {"ordered against a string", "bool f(u8 c) { return c < \"bc\"; }",
         {"error 1:25 Operator '<' cannot compare u8 with u8@: a pointer compares with a pointer or with 0"}},
        {"an integer against a byte pointer or an object pointer",
         "class Box { u8 v; }\nbool f(u8 c, u8@ p, u16 w, Box@ b) {\n  return c == p || w == b; }",
         {"error 3:12 Operator '==' cannot compare u8 with u8@: a pointer compares with a pointer or with 0",
          "error 3:22 Operator '==' cannot compare u16 with Box@: a pointer compares with a pointer or with 0"}},
        {"an object against a string", "class Box { u8 v; }\nbool f(Box@ b) { return b == \"box\"; }",
         {"error 2:27 Operator '==' cannot compare Box@ with u8@: pointers to different types; cast one to the "
          "other's type to compare the addresses"}},
        {"members of two enums",
         "enum Colour = [Red, Green];\nenum Animal = [Cat, Dog];\nbool f(Colour c) { return c == Dog; }",
         {"error 3:29 Operator '==' cannot compare Colour with Animal: members of different enums are never the "
          "same; cast both to an integer type to compare their numbers"}},
        {"what means something stays",
         "enum Colour = [Red, Green];\nclass Box { u8 v; }\n"
         "bool f(u8@ p, Box@ b, pointer v, Colour c, u8 n) {\n"
         "  return p == 0 || 0 != b || b == v || c == Green || c == 1 || n == 'a' || p == (u8@)v; }",
         {}},
    });
}

// The messages a newcomer meets first, in the words of what to write.
TEST(PlainMessages, NewcomersMistakesSayWhatToWrite) {
    // The near name offered for a call is a function, and its note points at the definition (1:1).
    // 'putStr' gets the companion line instead, because it is a known helper that the program has
    // not linked. Storing into an enum member is reported at the '=' (2:19), with a note that
    // explains why the name on the left is no place to store into.
    expectWholeProgramDiagnostics({
        {"a misspelt function is offered its near name",
         "u8 total(u8 a) { return a; }\nvoid main() { totl(1); }",
         {"error 2:15 Call to undeclared function 'totl'", "note 1:1 did you mean 'total'?"}},
        {"a print helper without its companion", "void main() { putStr(\"hi\"); }",
         {"error 1:15 Call to undeclared function 'putStr'",
          "note 1:15 'putStr' is one of the print helpers: put the line '//qzc-link: print_helpers' in the "
          "program, or print with Stdio after '#use Stdio'"}},
        {"break outside a loop", "void main() { break; }", {"error 1:15 'break' outside of a loop"}},
        {"an enum member stored into", "enum Colour = [Red, Green];\nvoid main() { Red = 1; }",
         {"error 2:19 Assignment needs a place to store into: a variable, a member, an element or '@pointer'",
          "note 2:19 'Red' is a member of an enum, a constant: declare a variable of the enum to hold a value that "
          "changes"}},
    });
}

// Variables that hold nothing are refused at their lines, of every kind.
TEST(PlainMessages, VariablesThatHoldNothingAreRefused) {
    expectWholeProgramDiagnostics({
        {"void of every kind",
         "void g;\nstruct Holder { u8 a; void nothing; }\nclass Keeper { void x; }\nu8 f(void v) { return 1; }\n"
         "u8 h(void) { void local; return 2; }",
         {"error 3:16 field 'x' of class 'Keeper' has type void, which holds no value: give it a type such as u8, "
          "or 'pointer' for an untyped pointer",
          "error 1:1 variable 'g' has type void, which holds no value: give it a type such as u8, or 'pointer' for "
          "an untyped pointer",
          "error 2:23 field 'nothing' of struct 'Holder' has type void, which holds no value: give it a type such "
          "as u8, or 'pointer' for an untyped pointer",
          "error 4:11 parameter 'v' has type void, which holds no value: give it a type such as u8, or 'pointer' "
          "for an untyped pointer",
          "error 5:14 variable 'local' has type void, which holds no value: give it a type such as u8, or "
          "'pointer' for an untyped pointer"}},
        {"arrays without a size",
         "struct Bag { u8 count; u8 items[]; }\nu8 first(u8[] a) { return a[0]; }",
         {"error 1:24 field 'items' of struct 'Bag' is an array without a size, which takes no bytes: give it a "
          "size ('u8 items[8];'), or hold the elements elsewhere and point at them ('u8@ items;')",
          "error 2:15 parameter 'a' is an array without a size, which qz does not pass: write 'u8@ a' for the "
          "caller's elements"}},
    });
}

}  // namespace
