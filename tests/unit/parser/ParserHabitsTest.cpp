// C and Java habits the parser refuses: the message it gives for the line stays, and a note after
// it says what qz writes; a method named by a keyword is one error, not a cascade.
#include <gtest/gtest.h>

#include "ParseHelpers.h"
#include "common/Format.h"

namespace {

// Turns a parse's diagnostics into lines such as "error 1:27 Unexpected token '+' in expression",
// in the order the parser's list holds them, so that a test compares level, place, wording and
// order in one step. Errors, warnings and notes go in alike: a test that expects an empty vector
// also fails on a stray warning or note.
std::vector<std::string> located(const ParsedProgram& parsed) {
    std::vector<std::string> out;
    for (const QZDiagnostic& d : parsed.diagnostics->diagnostics()) {
        // A level that is neither Error nor Warning is printed as "note", so a further level added
        // to the enum would show up here under that word until it gets a branch of its own.
        const char* level = d.level() == QZDiagnosticLevel::Error ? "error" : d.level() == QZDiagnosticLevel::Warning ? "warning" : "note";
        // The expected strings in the tables below are written in exactly this layout, level then
        // line:column then message; a change of spacing or order here breaks them together.
        out.push_back(QZFormat("%@ %lu:%lu %@", level, d.location().line(), d.location().column(), d.message()));
    }
    return out;
}

// One row of a table of habits. Rows are filled by position, so the order of these fields is part
// of the tables: a field put in between would shift the strings of the rows that follow it.
struct HabitCase {
    // Goes into the failure message and has no part in the parse; it tells which row of a table
    // failed.
    const char* name;
    const char* source;
    // Two of the tests cut the parser's list to this length before comparing and so accept more
    // diagnostics after it; the others compare the uncut list, where one extra entry fails the
    // row.
    std::vector<std::string> diagnostics;  // the first ones, in order
};

// Looks at the start of the list alone: for these habits the parser may go on to report more, and
// that is left open here. What is held fixed is that the note comes straight after its error and
// stands at the same place.
TEST(ParserHabits, EachHabitGetsItsMessageThenWhatQzWrites) {
    // The places follow from where the parser stops, which need not be where the habit begins. In
    // "void f(void) { u8 a = 0x41; }" the 0 at column 23 is read as a number of its own, and the
    // error falls on 'x41' at column 24. For 'const' and 'do' it likewise falls on the token after
    // the word.
    const HabitCase cases[] = {
        {"prefix plus", "void f(u8 x) { u8 a = x + +2; }",
         {"error 1:27 Unexpected token '+' in expression",
          "note 1:27 qz has no prefix '+': leave it out ('x + 2'; a macro's replacement '+2' is written '2')"}},
        {"C hex", "void f(void) { u8 a = 0x41; }",
         {"error 1:24 Expected ';' but found 'x41'", "note 1:24 hex is written $41"}},
        {"binary digits after a string", "void f(u8 n) { u8 b = \"ab\"%10; }",
         {"error 1:27 Expected ';' but found '%10'", "note 1:27 '%10' reads as a binary number: write 'x % 10'"}},
        {"array of arrays", "void f(void) { u8 m[8][16]; }",
         {"error 1:23 Expected ';' but found '['",
          "note 1:23 an array of arrays is declared through a type for its rows: 'typedef u8[16] Row;' then "
          "'Row m[8];'"}},
        {"const", "void f(void) { const u8 k = 3; }",
         {"error 1:22 Expected ';' but found 'u8'", "note 1:22 qz has no 'const': write '#define k 3' for a constant"}},
        {"do-while", "void f(void) { u8 i = 0; do { i++; } while (i < 3); }",
         {"error 1:29 Expected ';' but found '{'",
          "note 1:29 qz has no do-while loop: write 'while (true) { ...; if (!(condition)) { break; } }'"}},
        {"a function without its result type", "main() {\n}",
         {"error 1:1 Expected type in declaration",
          "note 1:1 a function names the type of its result first, 'void' for none: write 'void main(...)'"}},
        {"C++ default argument", "u8 f(u8 x = 5, u8 y) { return x; }",
         {"error 1:11 a parameter takes no default value in qz: leave ' = ...' out, and declare an overload with "
          "fewer parameters that calls this one with the value"}},
        {"C enum", "enum K { A, B = 4 };",
         {"error 1:8 Expected '=' but found '{'", "note 1:8 an enum lists its members in brackets: 'enum K = [A, B = 4];'"}},
        {"two characters in quotes", "void f(void) { u16 c = 'AB'; }",
         {"error 1:25 Expected ';' but found 'AB'",
          "note 1:25 a character literal holds one character: write 'A', or \"AB\" for a string"}},
        {"swap by tuple", "void f(void) { u8 x = 1; u8 y = 2; (x, y) = (y, x); }",
         {"error 1:47 Expected ')' but found ','",
          "note 1:47 '(a, b) = ...' takes the results of one call; to swap two values go through a temporary: "
          "'u8 t = a; a = b; b = t;'"}},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run lists the failing rows together
    // instead of stopping at the first.
    for (const HabitCase& c : cases) {
        // A copy of the strings, which the next line may shorten without touching the parse
        // result.
        std::vector<std::string> got = located(parseSource(c.source));
        // Shortens, and does not lengthen: resize on a shorter list would fill it up with empty
        // strings, and the failure would then print entries the parser did not give. A list that
        // is too short stays short and fails the comparison.
        if (got.size() > c.diagnostics.size()) got.resize(c.diagnostics.size());
        EXPECT_EQ(got, c.diagnostics) << c.name;
    }
}

// Each habit is one error at its place and one note saying what qz writes: nothing follows from
// it, so the whole list of diagnostics is compared.
TEST(ParserHabits, HabitsOfCJavaAndPythonAreOneErrorAndANote) {
    // A habit made of two gets a note for each half under its one error: in 'char* s' the type is
    // named at 1:16 and the '*' at 1:20. The note can also depend on what follows: 'outer: while'
    // is told to leave loops by a flag, while 'again: i++;' is told to write the jump as a loop.
    // For 'not b' the place is the 'b' after the word, at column 26.
    const HabitCase cases[] = {
        {"int", "void f(void) { int x = 5; x = x + 1; }",
         {"error 1:16 unknown type 'int'",
          "note 1:16 qz names its integers by sign and size: write 'i16' for a C int, or u8, i8, u16, u32, i32"}},
        {"char", "void f(void) { char c = 65; }",
         {"error 1:16 unknown type 'char'",
          "note 1:16 a character is a byte in qz: write 'u8' ('A' is a u8), and 'string' for text"}},
        {"char pointer", "void f(void) { char* s = \"hi\"; }",
         {"error 1:16 unknown type 'char'",
          "note 1:16 a character is a byte in qz: write 'u8' ('A' is a u8), and 'string' for text",
          "note 1:20 a pointer is written with '@' after its type: 'T@ s'"}},
        {"int pointer in a for", "void f(u16@ a) { for (int *p = a; p != 0; p = 0) { } }",
         {"error 1:23 unknown type 'int'",
          "note 1:23 qz names its integers by sign and size: write 'i16' for a C int, or u8, i8, u16, u32, i32",
          "note 1:27 a pointer is written with '@' after its type: 'T@ p'"}},
        {"boolean", "void f(void) { boolean b = true; }",
         {"error 1:16 unknown type 'boolean'", "note 1:16 qz writes the type of true and false as 'bool'"}},
        {"for with int", "void f(void) { for (int i = 0; i < 3; i++) { } }",
         {"error 1:21 unknown type 'int'",
          "note 1:21 qz names its integers by sign and size: write 'i16' for a C int, or u8, i8, u16, u32, i32"}},
        {"for-each with a colon", "void f(void) { u8 a[2]; for (u8 v : a) { } }",
         {"error 1:35 Expected 'in' but found ':'", "note 1:35 qz writes a for-each loop with 'in': 'for (u8 v in arr)'"}},
        {"star dereference", "void f(u8@ p) { *p = 2; }",
         {"error 1:17 Unexpected token '*' in expression",
          "note 1:17 qz reads and writes through a pointer with '@': write '@p'"}},
        {"star pointer type", "class Counter { u8 n; }\nvoid f(void) { Counter* c = new Counter(); }",
         {"error 2:23 Expected 'identifier' but found '*'",
          "note 2:23 a pointer is written with '@' after its type: 'Counter@ c'"}},
        {"and", "void f(u8 x) { if (x == 1 and x < 3) { x = 2; } }",
         {"error 1:27 Expected ')' but found 'and'", "note 1:27 qz writes 'and' as '&&'"}},
        {"or", "void f(u8 x) { while (x == 1 or x == 2) { x = 3; } }",
         {"error 1:30 Expected ')' but found 'or'", "note 1:30 qz writes 'or' as '||'"}},
        {"not", "void f(bool b) { if (not b) { b = false; } }",
         {"error 1:26 Expected ')' but found 'b'", "note 1:26 qz writes 'not' as '!'"}},
        {"elif", "void f(u8 x) { if (x == 1) { x = 2; } elif (x == 2) { x = 3; } }",
         {"error 1:39 'elif' is not a word of qz", "note 1:39 write 'else if (...)'"}},
        {"struct keyword in a declaration", "struct Item { u8 v; }\nvoid f(void) { struct Item it; it.v = 1; }",
         {"error 2:28 Expected '{' or '((' to begin block", "note 2:28 a struct's name is its type: write 'Item it;'"}},
        {"label", "void f(void) { u8 i = 0; outer: while (i < 3) { i++; } }",
         {"error 1:31 Expected ';' but found ':'",
          "note 1:31 qz has no labels: leave or go on with an outer loop by a flag that each loop tests, or by "
          "returning from a function that holds the loops"}},
        {"continue to a label", "void f(void) { u8 i = 0; while (i < 3) { i++; continue outer; } }",
         {"error 1:56 Expected ';' but found 'outer'",
          "note 1:56 qz has no labels: 'continue' acts on the innermost loop; leave an outer loop by a flag that "
          "each loop tests, or by returning from a function that holds the loops"}},
        {"label before a statement", "void f(void) { u8 i = 0;\nagain:\n    i++;\n}",
         {"error 2:6 Expected ';' but found ':'",
          "note 2:6 qz has no labels and no goto: write the jump as a loop (while, for) with break and continue, "
          "or put the code in a function and return from it"}},
        {"C++ method outside its class", "class Counter { u8 n; }\nvoid Counter::inc() { n++; }",
         {"error 2:13 Expected ';' but found ':'",
          "note 2:13 a method is written inside the body of its class: 'class Counter { ... }'"}},
        {"class declared ahead", "class Basket;\nclass Item { weak:Basket@ owner; }\nclass Basket { u8 n; }",
         {"error 1:13 Expected '{' or '((' to begin block",
          "note 1:13 a class needs no declaration ahead of its definition (its name is known in the whole "
          "program): remove 'class Basket;'"}},
        {"extends", "class Animal { u8 legs; }\nclass Dog extends Animal {\n    u8 tail;\n}",
         {"error 2:11 Expected '{' or '((' to begin block",
          "note 2:11 a subclass names its parent after ':': 'class Dog : Animal'"}},
        {"implements", "protocol Named { u8 initial(); }\nclass Dog implements Named { u8 initial() { return 1; } }",
         {"error 2:11 Expected '{' or '((' to begin block",
          "note 2:11 a class names the protocols it conforms to in '<' and '>': 'class Dog <Named>'"}},
        {"access modifiers", "class Counter {\n    private u8 n;\n    public void inc() { n++; }\n}",
         {"error 2:5 unknown type 'private'",
          "note 2:5 qz has no access modifiers: every field and method of a class is reachable; leave 'private' "
          "out"}},
        {"condition without parentheses", "void f(u8 x) {\n  if x > 3 {\n    x = 1;\n  }\n}",
         {"error 2:6 Expected '(' but found 'x'", "note 2:6 qz writes a condition in parentheses: 'if (...) { ... }'"}},
        {"Python's for over a range", "void f(void) {\n  for i in range(10) {\n  }\n}",
         {"error 2:7 Expected '(' but found 'i'",
          "note 2:7 qz writes a loop over numbers with a type and a range, in parentheses: 'for (u8 i in 0..n)' (n "
          "not included)"}},
        {"power", "u16 f(u16 x) { return x ** 2; }",
         {"error 1:26 Unexpected token '*' in expression",
          "note 1:26 qz has no power operator: multiply ('x * x'), or multiply in a loop for a larger power"}},
        {"goto", "void f(void) { u8 i = 0; goto done; }",
         {"error 1:26 unknown type 'goto'",
          "note 1:26 qz has no goto: leave nested loops by a flag that each loop tests, or by returning from a "
          "function that holds them"}},
        {"C function pointer", "u16 add(u16 a, u16 b) { return a + b; }\nvoid f(void) { u16 (*op)(u16, u16) = &add; }",
         {"error 2:20 Expected 'identifier' but found '('",
          "note 2:20 a function pointer's type is a typedef of the function's shape: 'typedef u16 BinOp(u16 a, "
          "u16 b);', then 'BinOp@ op = &add;'"}},
        {"prototype without names", "u16 area(u8, u8);",
         {"error 1:12 Expected 'identifier' but found ','",
          "note 1:12 every parameter has a name, in a prototype too: 'u16 area(u8 w, u8 h);'"}},
        {"const at the top level", "const u8 LIMIT = 10;",
         {"error 1:1 Expected type in declaration", "note 1:1 qz has no 'const': write '#define LIMIT 10' for a constant"}},
        {"const parameter", "u8 f(const u8 x) { return x; }",
         {"error 1:6 unknown type 'const'",
          "note 1:6 qz has no 'const': leave it out; a parameter is the function's own copy"}},
    };
    // The uncut list is compared, so this also checks the parser's recovery: if it took up reading
    // at a wrong token after the habit, the extra error would fail the row.
    for (const HabitCase& c : cases) EXPECT_EQ(located(parseSource(c.source)), c.diagnostics) << c.name;
}

// More habits of C and Java, each one error at its place and a note saying what qz writes.
TEST(ParserHabits, JavaWordsNumberSuffixesAndCommas) {
    const HabitCase cases[] = {
        {"interface", "interface Shape { void draw(); }",
         {"error 1:1 unknown type 'interface'",
          "note 1:1 qz writes an interface as a protocol: 'protocol Shape { ... }', which a class takes on as "
          "'class C <Shape>'"}},
        {"instanceof", "class B { u8 n; }\nvoid f(B@ a) { if (a instanceof B) { } }",
         {"error 2:22 Expected ')' but found 'instanceof'",
          "note 2:22 qz tells an object's class by a failable cast, which gives 0 for another class: write "
          "'(B@?)a != 0'"}},
        {"abstract class", "abstract class Shape { u8 n; }",
         {"error 1:1 Expected type in declaration",
          "note 1:1 qz has no abstract classes: leave 'abstract' out; a protocol lists the methods a class must "
          "have"}},
        {"top-level static", "u8 a;\nstatic u8 count = 0;",
         {"error 2:1 Expected type in declaration",
          "note 2:1 qz has no 'static' at the top level: a global or function is the program's own already; "
          "leave 'static' out"}},
        {"exponent without a fraction", "void f(void) { u16 x = 1e3; }",
         {"error 1:25 Expected ';' but found 'e3'",
          "note 1:25 qz reads an exponent after a fraction only: write '1.0e3' for a float"}},
        {"float suffix", "void f(float y) { f(1.5f); }",
         {"error 1:24 Expected ')' but found 'f'",
          "note 1:24 a number takes no 'f' in qz: write '1.5' (a number with a fraction is a float; 'd' after it "
          "makes a double)"}},
        {"integer suffix", "void f(void) { u32 x = 1UL; }",
         {"error 1:25 Expected ';' but found 'UL'",
          "note 1:25 a number takes no 'UL' in qz: write '1'; the place it is stored gives its type, or a cast: "
          "'(u32)1'"}},
        {"comma in a for header's start", "void f(u8 i, u8 j) { for (i = 0, j = 9; i < j; i++) { } }",
         {"error 1:32 Expected ';' but found ','",
          "note 1:32 qz has no comma operator: each part of a for header is one statement; set a second variable "
          "before the loop and step it at the end of the body"}},
        {"comma in a for header's step", "void f(u8 i, u8 j) { for (; i < j; i++, j--) { } }",
         {"error 1:39 Expected ')' but found ','",
          "note 1:39 qz has no comma operator: each part of a for header is one statement; set a second variable "
          "before the loop and step it at the end of the body"}},
        {"missing ';' at a line's end", "void f(void) {\n    u8 x = 5\n    u8 y = \"ab\"\n    x = y;\n}",
         {"error 2:13 Expected ';' at the end of the statement (the next line begins with 'u8')"}},
        {"missing ';' after a string", "void f(string s) {\n    s = \"ab\"\n    f(s);\n}",
         {"error 2:13 Expected ';' at the end of the statement (the next line begins with 'f')"}},
    };
    // Compares the start of the list, as the first test does. The commas in a for header and
    // 'instanceof' are held to their entire list in AHabitItNamedGivesOneError.
    for (const HabitCase& c : cases) {
        std::vector<std::string> got = located(parseSource(c.source));
        // Guards against lengthening a list that is too short, so that a missing note shows as
        // missing in the failure output.
        if (got.size() > c.diagnostics.size()) got.resize(c.diagnostics.size());
        EXPECT_EQ(got, c.diagnostics) << c.name;
    }
}

// C spellings of numbers, strings and declarations that qz writes another way, in each place a
// value stands: the note is the same in a global's initialiser, a local and an argument.
TEST(ParserHabits, CSpellingsGetQzsFormInEveryContext) {
    // One spelling of a value with what is needed both to build programs around it and to work out
    // the diagnostics they should give. Place and expected token are derived in the loop, so a new
    // row needs no columns counted by hand.
    struct Spelling {
        const char* name;
        // The text as it stands in the qz source, quotes included for a string. Its first
        // character decides which of the contexts below it is tried in.
        const char* value;
        // The type the value is declared with in the contexts, chosen to suit the value so that
        // the spelling is the one thing wrong with the program.
        const char* type;
        const char* found;  // the token the parser stops at, `offset` characters into the value
        // Counted from 0 in the value as written in qz: in 1.5f the 'f' has offset 3. For the two
        // strings it is 7, as "one " takes six characters with its quotes and a space follows. The
        // message shows that token without its quotes.
        size_t offset;
        // The note's text without level and place, which the loop puts in front.
        const char* note;
    };
    // Six of the rows are numbers, tried in six contexts, and one is a string, tried in three: 39
    // programs in all. The suffix counts in the exponent notes: 1e6 is told to become a float,
    // 1e6d a double.
    const Spelling spellings[] = {
        {"C hex", "0x1F", "u8", "x1F", 1, "hex is written $1F"},
        {"C binary", "0b101", "u8", "b101", 1, "binary is written %101"},
        {"exponent", "1e6", "float", "e6", 1, "qz reads an exponent after a fraction only: write '1.0e6' for a float"},
        {"exponent of a double", "1e6d", "double", "e6d", 1,
         "qz reads an exponent after a fraction only: write '1.0e6d' for a double"},
        {"float suffix", "1.5f", "float", "f", 3,
         "a number takes no 'f' in qz: write '1.5' (a number with a fraction is a float; 'd' after it makes a double)"},
        {"unsigned suffix", "10U", "u16", "U", 2,
         "a number takes no 'U' in qz: write '10'; the place it is stored gives its type, or a cast: '(u32)10'"},
        {"adjacent strings", "\"one \" \"two\"", "string", "two", 7,
         "qz does not join strings written side by side: write them as one, \"one two\""},
    };
    for (const Spelling& c : spellings) {
        const std::string value = c.value;
        // Tells strings from numbers by the opening quote. It chooses whether the three contexts
        // with lists are built, so a row whose value began with some other character would be
        // taken as a number.
        const bool number = value.front() != '"';
        // Between enum members and list elements the comma may be left out, so there the number
        // would otherwise read as two entries.
        const std::string contexts[] = {
            QZFormat("%@ g = %@;", c.type, value),
            QZFormat("void f(void) { %@ v = %@; }", c.type, value),
            QZFormat("void take(%@ x) { }\nvoid f(void) { take(%@); }", c.type, value),
            number ? QZFormat("enum Flags = [Fire = %@, Jump];", value) : std::string(),
            number ? QZFormat("%@ table[2] = {%@, 1};", c.type, value) : std::string(),
            number ? QZFormat("void f(void) { %@ t[2] = [1, %@]; }", c.type, value) : std::string(),
        };
        // The index is needed beside the text, since the place in the array tells what kind of
        // context it is: 0 to 2 are a global, a local and an argument, 3 to 5 an enum member, the
        // first element of a list and the last.
        for (size_t context = 0; context < std::size(contexts); ++context) {
            const std::string& source = contexts[context];
            // A context that does not suit the value is left as an empty string instead of being
            // dropped, which keeps the later ones at their index for the test on the next line.
            if (source.empty()) continue;
            // Depends on the order of the array above: a context for single values put in after
            // the argument would be taken as a list and expect the wrong token.
            const bool listed = context >= 3;  // an enum member or a list element
            // The note stands where the parser stops: `offset` characters into the value.
            const size_t lineStart = source.rfind('\n') == std::string::npos ? 0 : source.rfind('\n') + 1;
            const size_t line = lineStart == 0 ? 1 : 2;
            const size_t column = source.rfind(value) - lineStart + 1 + c.offset;
            const std::string at = QZFormat("%lu:%lu", line, column);
            EXPECT_EQ(located(parseSource(source)),
                      (std::vector<std::string>{QZFormat("error %@ Expected '%@' but found '%@'", at,
                                                         listed ? "," : line == 1 ? ";" : ")", c.found),
                                                QZFormat("note %@ %@", at, c.note)}))
                << c.name << ": " << source;
        }
    }
}

TEST(ParserHabits, MoreCAndJavaDeclarationsGetQzsForm) {
    // The calls to a parent's or another constructor carry their advice in the error itself, so
    // those rows have no note; the arguments are quoted there without spaces, 'x + 1' as 'x+1'.
    // Names are not looked up for these lists: 'Toy' is declared nowhere in its program, and no
    // further diagnostic is expected for it.
    const HabitCase cases[] = {
        {"float without a digit after its point", "void f(void) { float x = 1.; }",
         {"error 1:28 Expected 'identifier' but found ';'", "note 1:28 qz writes a float with a digit after its point: '1.0'"}},
        {"float without a digit before its point", "float g = .5;",
         {"error 1:11 Unexpected token '.' in expression",
          "note 1:11 qz writes a float with a digit before its point: '0.5'"}},
        {"extern global", "extern u8 g;\nu8 g;",
         {"error 1:1 Expected type in declaration",
          "note 1:1 qz has no 'extern': a global is known in the whole program from its one declaration; leave the "
          "'extern' declaration out"}},
        {"typedef of an array", "typedef u16 Pair[2];",
         {"error 1:17 Expected ';' but found '['",
          "note 1:17 a typedef of an array writes the size on the element type: 'typedef u16[2] Pair;'"}},
        {"method outside its class", "class Counter { u8 n; }\nvoid Counter.bump() { }",
         {"error 2:13 Expected ';' but found '.'",
          "note 2:13 a method is written inside the body of its class: 'class Counter { ... bump(...) { ... } }'"}},
        {"extends and implements", "protocol Pet { void pat(); }\nclass Animal { u8 legs; }\n"
                                   "class Dog extends Animal implements Pet, Toy { void pat() { } }",
         {"error 3:11 Expected '{' or '((' to begin block",
          "note 3:11 a subclass names its parent after ':' and its protocols in '<' and '>': 'class Dog : Animal "
          "<Pet, Toy>'"}},
        {"Java's super(...)", "class A { u8 v; void init(u8 x) { v = x; } }\n"
                              "class B : A {\n    void init(u8 x) { super(x + 1); }\n}",
         {"error 3:23 'super(...)' is Java's call of the parent's constructor: qz calls an init by name, "
          "'super.init(x+1)'"}},
        {"Java's this(...)", "class A { u8 v; void init(u8 x) { v = x; }\n    void init() { this(4); } }",
         {"error 2:19 'this(...)' is Java's call of another constructor: qz calls an init by name, 'self.init(4)'"}},
    };
    // Compares the uncut list, so code after the habit in the same program has to be read without
    // an error as well.
    for (const HabitCase& c : cases) EXPECT_EQ(located(parseSource(c.source)), c.diagnostics) << c.name;
}

// The bound counts what the program wrote: 399 parentheses read, 401 do not.
TEST(ParserHabits, NestingCountsTheWrittenBrackets) {
    // Builds a function that assigns a 1 wrapped in depth pairs of parentheses: nested(2) gives "x
    // = ((1))". The closing ones match the opening ones, so depth is the one thing that can be
    // refused.
    const auto nested = [](size_t depth) {
        return "void f(u8 x) { x = " + std::string(depth, '(') + "1" + std::string(depth, ')') + "; }";
    };
    // 199 and 390 together show that a written parenthesis costs one level. If it cost two, 199
    // would come to 398 and still fit under 400, while 390 would come to 780 and be refused.
    EXPECT_EQ(located(parseSource(nested(199))), std::vector<std::string>{});
    // Ten below the bound, which leaves room for the levels that the function and its statement
    // may take around the parentheses.
    EXPECT_EQ(located(parseSource(nested(390))), std::vector<std::string>{});
    // Checks the first message without its place; what else the parser reports after giving up at
    // this depth is left open.
    EXPECT_EQ(parseSource(nested(401)).firstError(), "Nesting too deep (more than 400 levels)");
}

// The parser reads on past a habit it named, so the one mistake gives one error and the rest of
// the function reads as written: no error the program did not make follows it.
TEST(ParserHabits, AHabitItNamedGivesOneError) {
    // The programs go on after the habit on purpose: a body that assigns, or a statement behind
    // the loop, shows that reading resumed at the right token. The step 'j = (j - 1)' holds a ')'
    // of its own; a recovery that took the first ')' after the comma for the header's end would
    // leave ') { }' over and report a second error.
    const HabitCase cases[] = {
        {"comma in a for header's start", "void f(u8 i, u8 j) { for (i = 0, j = 9; i < j; i++) { j = 1; } }",
         {"error 1:32 Expected ';' but found ','",
          "note 1:32 qz has no comma operator: each part of a for header is one statement; set a second variable "
          "before the loop and step it at the end of the body"}},
        {"comma in a for header's step", "void f(u8 i, u8 j) { for (; i < (j); i++, j = (j - 1)) { } i = 2; }",
         {"error 1:41 Expected ')' but found ','",
          "note 1:41 qz has no comma operator: each part of a for header is one statement; set a second variable "
          "before the loop and step it at the end of the body"}},
        {"instanceof", "class B { u8 n; }\nvoid f(B@ a) { if (a instanceof B) { } }",
         {"error 2:22 Expected ')' but found 'instanceof'",
          "note 2:22 qz tells an object's class by a failable cast, which gives 0 for another class: write "
          "'(B@?)a != 0'"}},
    };
    // The uncut comparison is the point of this test: the same 'instanceof' program also stands in
    // an earlier table, where just the start of its list is checked.
    for (const HabitCase& c : cases) EXPECT_EQ(located(parseSource(c.source)), c.diagnostics) << c.name;
}

// Java's ways with classes and protocols: one error each, a note saying what qz writes, and
// nothing after it (the class or protocol around the habit reads on, or is passed over whole).
TEST(ParserHabits, JavaClassHabitsAreOneErrorAndANote) {
    // One word can fail in two ways by where it stands. 'final' before a field is taken for a
    // type, so the error is on the word itself at 2:5; before a local, the error is on the 'u8'
    // after it, at 1:22. The note is the same for both. Members and functions behind a habit, such
    // as 'u8 k;' and main after the nested class, check that it was passed over up to its own
    // closing brace.
    const HabitCase cases[] = {
        {"protocol taking another", "protocol A { u8 a(); }\nprotocol B : A { u8 b(); }\nclass C <B> { u8 b() { return 1; } }",
         {"error 2:12 a protocol does not take the methods of another protocol: list the methods of 'A' in 'B' too, "
          "or let the class take both, 'class C <A, B>'"}},
        {"nested class", "class Outer {\n    u8 n;\n    class Inner { u8 m; }\n    u8 k;\n}\nvoid main() { }",
         {"error 3:5 unknown type 'class'",
          "note 3:5 qz has no nested classes: declare 'class Inner { ... }' at the top level, beside 'class Outer'"}},
        {"enum inside a class", "class Paint {\n    enum Color { Red, Green }\n    u8 c;\n}",
         {"error 2:5 unknown type 'enum'",
          "note 2:5 qz has no enum inside a class: declare 'enum Color = [...];' at the top level, before 'class "
          "Paint'"}},
        {"@Override", "class A { u8 f() { return 1; } }\nclass B : A {\n    @Override\n    u8 f() { return 2; }\n}",
         {"error 3:5 unknown type '@'",
          "note 3:5 qz needs no '@Override': a method with the name and parameters of a parent's method overrides "
          "it; leave '@Override' out"}},
        {"final field", "class A {\n    final u8 n;\n}",
         {"error 2:5 unknown type 'final'", "note 2:5 qz has no 'final': leave it out; a constant is '#define NAME value'"}},
        {"final local", "void f(void) { final u8 k = 3; }",
         {"error 1:22 Expected ';' but found 'u8'",
          "note 1:22 qz has no 'final': leave it out; a constant is '#define NAME value'"}},
        {"public class", "public class A { u8 n; }",
         {"error 1:1 Expected type in declaration",
          "note 1:1 qz has no 'public' before a class: every class is known in the whole program; leave 'public' "
          "out"}},
        {"generic local", "class Box { u8 n; }\nvoid f(void) { List<Box> boxes = new List<Box>(); }",
         {"error 2:16 unknown type 'List'",
          "note 2:16 qz has no generics: hold the objects in an array of pointers, 'Box@[8] items;', or in a class "
          "of your own that keeps them"}},
        {"generic field", "class Box { u8 n; }\nclass Shelf { List<Box> boxes; }",
         {"error 2:15 unknown type 'List'",
          "note 2:15 qz has no generics: hold the objects in an array of pointers, 'Box@[8] items;', or in a class "
          "of your own that keeps them"}},
    };
    for (const HabitCase& c : cases) EXPECT_EQ(located(parseSource(c.source)), c.diagnostics) << c.name;
}

// A reserved word where a declaration gives a name is said to be one, as `int` is.
TEST(ParserHabits, AReservedWordAsANameIsSaidToBeOne) {
    // Nine words in four kinds of declaration, so 36 programs. A word added here has to be refused
    // in each of them with the same wording.
    for (const char* word : {"in", "global", "retain", "release", "delete", "sizeof", "use", "class", "register"}) {
        // A std::string, because + between a string literal and a const char* does not compile.
        const std::string w = word;
        // The word comes after a fixed start of the text, so its column does not depend on its
        // length: "void f(void) { u8 " has 18 characters, which puts the name at 19. The messages
        // have no level in front, unlike those of located(), since they are compared with
        // firstErrorLocated(). A struct's field is called a variable name, too.
        const std::pair<std::string, std::string> cases[] = {
            {"void f(void) { u8 " + w + " = 1; }", "1:19: '" + w + "' is a reserved word and cannot be used as a variable name"},
            {"u16 " + w + ";", "1:5: '" + w + "' is a reserved word and cannot be used as a variable name"},
            {"void f(u8 " + w + ") { }", "1:11: '" + w + "' is a reserved word and cannot be used as a parameter name"},
            {"struct S { u8 a, " + w + "; }", "1:18: '" + w + "' is a reserved word and cannot be used as a variable name"},
        };
        for (const auto& [source, message] : cases) {
            ParsedProgram parsed = parseSource(source);
            EXPECT_EQ(parsed.firstErrorLocated(), message) << source;
            // The first error alone would not show a cascade; the count does. It also covers the
            // text after the name, such as ' = 1; }', which must not be reported again.
            EXPECT_EQ(parsed.diagnostics->errorCount(), 1u) << source;
        }
    }
    // A function's name has its own wording. It is tried with one word, and the first error alone
    // is compared.
    EXPECT_EQ(parseSource("void in() { }").firstErrorLocated(),
              "1:6: 'in' is a reserved word and cannot be used as a function name");
}

// C, C++ and Java take an empty statement; so does qz, and a `;` that is a loop's whole body is
// said, since the block after it was most likely meant.
TEST(ParserHabits, EmptyStatements) {
    // Covers a ';' directly after a statement's own and another after a space; neither gets even a
    // warning.
    EXPECT_EQ(located(parseSource("void f(void) { u8 x = 1;; ; x = 2; }")), std::vector<std::string>{});
    // A warning, not an error, at the ';' itself: the ')' of the header is at column 41. The
    // 'while (false) { }' behind it has an empty block as its body and gets none, so it is the
    // lone ';' that is reported and not the lack of statements.
    EXPECT_EQ(located(parseSource("void f(void) { for (u8 i = 0; i < 3; i++); while (false) { } }")),
              (std::vector<std::string>{"warning 1:42 the ';' right after ')' is the whole body: remove it if the "
                                        "statement after it is meant as the body"}));
}

// The counterpart of the tables above: programs that come close to a habit and must not set off
// its note. 'byte * y' has the look of a C pointer declaration but multiplies, and a '%' after an
// operand is the remainder even when binary digits follow. In 'a%%101' the first '%' is that
// operator and '%101' the binary number 5. The source is not a format string, so both signs reach
// the parser.
TEST(ParserHabits, RightFormsGetNoNote) {
    // The forms the notes point to parse, and a binary literal after an operator is one.
    for (const char* source : {"typedef u8[16] Row; Row m[8];", "enum K = [A, B = 4];",
                               "void f(u8 n) { u8 b = n % 10; u8 c = n & %1010; u8 h = $41; }",
                               // Right after an operand only the remainder can stand.
                               "u8 f(u8 n, u8@ p) { u8 a = n%10; u8 b = (n)%11; u8 c = p[1]%100; return 7%10 + a%%101; }",
                               // More counters of the one type in a for header, as a declaration lists them.
                               "void f(void) { for (i32 i = 0, j = 10; i < j; i++) { j--; } }",
                               "void f(void) { u8 i = 0; while (true) { i++; if (!(i < 3)) { break; } } }",
                               // Functions named like Python's words are called as any other.
                               "void elif(u8 x) { }\nbool not(u8 x) { return x == 0; }\n"
                               "void f(u8 y) { elif(y); if (not(y)) { elif(1); } }",
                               // A variable named like a C type multiplies as any other.
                               "u8 f(u8 y) { u8 byte = 2; u8 boolean = byte * y; boolean = byte * boolean; return boolean * byte; }",
                               // A conditional's ':' and a subclass's and a weak field's are no labels.
                               "class A { u8 n; }\nclass B : A { weak:A@ a; }\n"
                               "u8 f(u8 x) { u8 y = x > 1 ? 2 : 3; return y; }"}) {
        EXPECT_EQ(located(parseSource(source)), std::vector<std::string>{}) << source;
    }
}

TEST(ParserHabits, AMethodNamedByAKeywordIsOneError) {
    // The second wrong name comes after a pointer type, 'u8 @', to try that form of result too.
    // Both names start at column 10, and a correct method stands before them to show what is kept.
    ParsedProgram parsed = parseSource(
        "class A {\n"
        "    u8 ok() { return 2; }\n"
        "    void use() { u8 x = 1; }\n"
        "    u8 @ while(u8 k) { return 0; }\n"
        "}");
    // Two wrong names, two errors: the parser gets over the first method with its body and still
    // reports the second in its own right.
    EXPECT_EQ(located(parsed),
              (std::vector<std::string>{
                  "error 3:10 'use' is a reserved word and cannot be used as a method name",
                  "error 4:10 'while' is a reserved word and cannot be used as a method name",
              }));
    auto cls = QZNodeCast<QZClassDeclNode>(parsed.decls().front());
    // ASSERT and not EXPECT, since the lines after it read through cls and must not run if the
    // first declaration is not a class.
    ASSERT_TRUE(cls);
    // The methods with refused names are not in the class's list, so 'ok' is its one entry. The
    // size has to be settled before front() is used, which is undefined on an empty vector.
    ASSERT_EQ(cls->methods().size(), 1u);
    EXPECT_EQ(cls->methods().front()->methodName(), "ok");
    // The members after it, bodies with statements among them, give no error of their own.
    for (const char* word : {"register", "use", "in", "default", "global", "inline", "volatile", "auto", "pointer",
                             "string"}) {
        // The refused method has a nested block in its body, and a method, a field and a function
        // come after it. Taking the inner '}' for the method's end would leave the rest of the
        // body among the class's members.
        const std::string source = QZFormat("class A {\n    u8 v;\n    void %@(u8 a) { v = a; if (a > 2) { v = 1; } }\n"
                                            "    u8 other() { return v; }\n    u8 w;\n}\nvoid main() { }",
                                            word);
        // The place is 3:10 for any word, as the name starts after four spaces and 'void '.
        EXPECT_EQ(located(parseSource(source)),
                  (std::vector<std::string>{
                      QZFormat("error 3:10 '%@' is a reserved word and cannot be used as a method name", word)}))
            << word;
    }
}

// Methods written in a struct, as C++ writes them: one error, at the first, and the fields
// around them are still the struct's.
TEST(ParserHabits, AMethodInAStructIsOneError) {
    // Has a method with a body and one that ends in ';', since the parser has to get past both
    // forms to reach the field y behind them.
    ParsedProgram parsed = parseSource(
        "struct Point {\n"
        "    u8 x;\n"
        "    void moveBy(u8 d) { x = x + d; }\n"
        "    u8 getX();\n"
        "    u8 y;\n"
        "}\n");
    EXPECT_EQ(located(parsed), (std::vector<std::string>{
                                   "error 3:5 A struct has no methods, a class does: write 'class Point { ... }' to "
                                   "give it 'moveBy', or make 'moveBy' a function outside the struct",
                               }));
    auto point = QZNodeCast<QZStructDeclNode>(parsed.decls().front());
    ASSERT_TRUE(point);
    // Both fields and neither method are in the list. Finding y second shows that the struct was
    // read on to its end after the error.
    ASSERT_EQ(point->fields().size(), 2u);
    EXPECT_EQ(point->fields()[1]->varName(), "y");
}

TEST(ParserHabits, AnOpenBlockIsReportedAtTheEndOfTheWrittenText) {
    // Blank lines and a comment after the last token do not move the place past the user's text.
    ParsedProgram parsed = parseSource("void main() {\n    u8 x = 1;\n    if (x) {\n        x = 2;\n// end\n\n\n");
    EXPECT_EQ(parsed.firstErrorLocated(), "4:15: Expected '}' to close the '{' at line 3");
}

}  // namespace
