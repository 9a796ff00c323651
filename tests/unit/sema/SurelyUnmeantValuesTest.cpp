// C forms whose value is surely not the one meant: each is warned at its line with what to write,
// the form written as the warning says compiles without a word, and the right programs beside
// them (the same operators over other types, or with the program's own parentheses) pass silent.
#include <gtest/gtest.h>

#include "AnalyzeSource.h"
#include "LocatedErrors.h"

namespace {

// Lines and columns count from 1 within each case's own source. The column is that of the token at
// fault: the comparison in 'x1 - x0 < 0' (column 15), the outer operator in 'x & 1 == 0', the
// second '<' of a chain, the inner '+' of a halved sum, the opening quote of a string. A for-in is
// reported at the 'for' keyword. A comparison written the other way round, '0 > x1 - x0', is
// reported in the turned form 'x1 - x0 < 0'.
TEST(SurelyUnmeantValues, EachFormIsWarnedAtItsLineWithWhatToWrite) {
    // Numbers behind the cases: j = 0 makes j - 1 equal 255, so it passes '>= 0'. 'x & (1 == 0)'
    // is x & 0, which is never true, and 'flags & (2 != 0)' tests bit 0 where bit 1 was named. 0 <
    // x is 0 or 1, so x = 200 still passes '< 10'. In u8, 200 + 100 wraps to 44 and halves to 22,
    // not 150. Read into a u8, the element 358 becomes 102, the same as the element before it.
    expectLocatedDiagnostics({
        {"an unsigned difference compared with 0",
         "void f(u16 x0, u16 x1, u8 j) {\n"
         "  if (x1 - x0 < 0) { x0 = 1; }\n"
         "  if (j - 1 >= 0) { j = 1; }\n"
         "  if (0 > x1 - x0) { x0 = 1; }\n"
         "}",
         {"warning 2:15: 'x1 - x0' is a u16, never below 0 (a difference past 0 wraps to a large number), so 'x1 "
          "- x0 < 0' is always false: write 'x1 < x0'",
          "warning 3:13: 'j - 1' is a u8, never below 0 (a difference past 0 wraps to a large number), so 'j - 1 >= "
          "0' is always true: write 'j >= 1'",
          "warning 4:9: 'x1 - x0' is a u16, never below 0 (a difference past 0 wraps to a large number), so 'x1 - "
          "x0 < 0' is always false: write 'x1 < x0'"}},
        {"a comparison inside a mask",
         "void f(u8 x, u8 flags) {\n"
         "  if (x & 1 == 0) { x = 1; }\n"
         "  if (flags & 2 != 0) { x = 2; }\n"
         "  if (x == 4 | flags) { x = 3; }\n"
         "}",
         {"warning 2:9: 'x & 1 == 0' is read as 'x & (1 == 0)': '==' binds tighter than '&'; write '(x & 1) == 0'",
          "warning 3:13: 'flags & 2 != 0' is read as 'flags & (2 != 0)': '!=' binds tighter than '&'; write '(flags "
          "& 2) != 0'",
          "warning 4:14: 'x == 4 | flags' is read as '(x == 4) | flags': '==' binds tighter than '|'; write 'x == (4 "
          "| flags)'"}},
        {"a number beside || and &&",
         "void f(u8 x) {\n"
         "  if (x == 1 || 2) { x = 0; }\n"
         "  if (x == 1 && 2) { x = 0; }\n"
         "}",
         {"warning 2:14: 'x == 1 || 2' is always true: 2 is a truth of its own, never compared with 'x'; write 'x "
          "== 1 || x == 2'",
          "warning 3:14: 'x == 1 && 2' is 'x == 1' alone: 2 is a truth of its own, never compared with 'x'; write "
          "'x == 1 && x == 2'"}},
        {"a chain of comparisons",
         "void f(u8 x) {\n"
         "  if (0 < x < 10) { x = 0; }\n"
         "}",
         {"warning 2:13: '0 < x < 10' compares the truth of '0 < x', 0 or 1, with 10: write '0 < x && x < 10'"}},
        {"two strings ordered",
         "bool f(string a, string b) {\n"
         "  if (b < a) { return true; }\n"
         "  return a >= \"m\";\n"
         "}",
         {"warning 2:9: '<' compares the addresses of two strings, never their text: use a loop over the bytes "
          "that stops at the first difference or at the 0 that ends them",
          "warning 3:12: '>=' compares the addresses of two strings, never their text: use a loop over the bytes "
          "that stops at the first difference or at the 0 that ends them"}},
        {"a sum that wraps before it is halved",
         "void f(u8 a, u8 b, i8 c, i8 d) {\n"
         "  u8 avg = (a + b) / 2;\n"
         "  i8 mid = (c + d) >> 1;\n"
         "}",
         {"warning 2:15: 'a + b' is computed in u8 and wraps before the division brings it back: write '(u8)(((u16)a "
          "+ b) / 2)'",
          "warning 3:15: 'c + d' is computed in i8 and wraps before the shift brings it back: write "
          "'(i8)((i16)c + d >> 1)'"}},
        {"a string that fills its array",
         "u8 code[5] = \"hello\";\n"
         "void f(void) {\n"
         "  u8 exact[3] = \"abc\";\n"
         "}",
         {"warning 1:14: the string fills the 5 bytes of 'code' and leaves no room for its terminating 0: '%s' and "
          "putStr read on past its end; declare 'u8 code[6]'",
          "warning 3:17: the string fills the 3 bytes of 'exact' and leaves no room for its terminating 0: '%s' and "
          "putStr read on past its end; declare 'u8 exact[4]'"}},
        {"a for-in variable narrower than the elements",
         "void f(void) {\n"
         "  i16 values[3] = [102, 358, -1];\n"
         "  for (u8 t in values) { t = 0; }\n"
         "  u32 big[2] = [1, 2];\n"
         "  for (i16 s in big) { s = 0; }\n"
         "}",
         {"warning 3:3: 't' is a u8 and each element of 'values' an i16: an element it cannot hold keeps only its "
          "low bits; declare 'i16 t'",
          "warning 5:3: 's' is an i16 and each element of 'big' a u32: an element it cannot hold keeps only its low "
          "bits; declare 'u32 s'"}},
    });
}

// What each warning proposes, written so: no word at all.
TEST(SurelyUnmeantValues, TheProposedFormsCompileSilently) {
    // One program holds the rewritten forms together, so a warning that also matched its own
    // advice would show up here. Widening one operand is enough: (u16)a makes the whole sum u16,
    // and 200 + 100 stays 300 before it is halved to 150. The shift carries parentheses around its
    // sum that the warning's text leaves out; '+' binds tighter than '>>' in C, so both group
    // alike.
    expectLocatedDiagnostics({
        {"proposed forms",
         "u8 code[6] = \"hello\";\n"
         "void f(u16 x0, u16 x1, u8 j, u8 x, u8 flags, u8 a, u8 b, i8 c, i8 d) {\n"
         "  if (x1 < x0) { x0 = 1; }\n"
         "  if (j >= 1) { j = 1; }\n"
         "  if ((x & 1) == 0) { x = 1; }\n"
         "  if ((flags & 2) != 0) { x = 2; }\n"
         "  if (x == 1 || x == 2) { x = 0; }\n"
         "  if (0 < x && x < 10) { x = 0; }\n"
         "  u8 avg = (u8)(((u16)a + b) / 2);\n"
         "  i8 mid = (i8)(((i16)c + d) >> 1);\n"
         "  i16 values[3] = [102, 358, -1];\n"
         "  for (i16 t in values) { t = 0; }\n"
         "}",
         {}},
    });
}

// The same operators where the value is the one meant.
TEST(SurelyUnmeantValues, RightProgramsPassSilently) {
    // Each line differs from a warned form in one respect. s is signed, so s - 1 is -1 when s is 0
    // and the test can fail. 'x1 - x0 > 0' is false when the two are equal, so it is not settled
    // in advance. a / 2 + b / 2 is at most 127 + 127 = 254 and fits a u8, and a & b never exceeds
    // either operand. Ordering two u8@ values is accepted where ordering two strings is not, and a
    // string may still be compared with 0. A u16 loop variable holds every u8 element.
    expectLocatedDiagnostics({
        {"right programs",
         "u8 name[6] = \"hello\";\n"
         "bool f(i16 s, u16 x0, u16 x1, u8 x, u8 a, u8 b, u8@ p, u8@ end, string t, bool q) {\n"
         "  if (s - 1 >= 0) { s = 0; }\n"
         "  if (x1 - x0 > 0) { x0 = 1; }\n"
         "  if ((x == 1) & (a == b)) { x = 0; }\n"
         "  if (x & (a == 1)) { x = 0; }\n"
         "  if (q || x == 1) { x = 0; }\n"
         "  if ((0 < x) == q) { x = 0; }\n"
         "  u8 half = a / 2 + b / 2;\n"
         "  u16 wide = ((u16)a + b) / 2;\n"
         "  u8 masked = (a & b) / 2;\n"
         "  i16 middle = (s + s) / 2;\n"
         "  bool some = (bool)p;\n"
         "  if (p < end) { return true; }\n"
         "  if (t == 0) { return false; }\n"
         "  for (u16 n in name) { x = 0; }\n"
         "  return some;\n"
         "}",
         {}},
    });
}

}  // namespace
