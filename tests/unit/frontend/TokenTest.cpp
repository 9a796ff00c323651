/*
 * Pins the numbering of the token kinds and the value behaviour of tokens. Kinds are walked by
 * number and checked against a name table and against the ranges the predicates accept, so
 * inserting or reordering a kind shows up here. The last test builds tokens through each
 * constructor form and then copies, assigns and moves them to check what travels along.
 */
#include <gtest/gtest.h>

#include "frontend/Token.h"

namespace {

// Takes a raw number so that tests can also pass values outside the kinds, such as -1 and 107.
QZToken token(int64_t kind) {
    return QZToken(static_cast<QZTokenKind>(kind), "v", QZSourceLocation("t.qz", 1, 2));
}

TEST(Token, EveryKindHasItsDisplayName) {
    // The position in this list is the kind's number. Some spellings appear twice for different
    // kinds: ">>" is both 48 and 53, and "<" is both 51 and 60.
    const char* names[] = {
        "integer literal", "float literal", "character literal", "string literal", "true", "false",
        "if", "else", "while", "for", "in", "return", "break", "continue", "struct", "typedef",
        "enum", "class", "new", "delete", "retain", "release", "auto", "volatile", "asm", "sizeof",
        "i8", "u8", "i16", "u16", "i32", "u32", "bool", "float", "void", "pointer", "string",
        "identifier", "+", "-", "*", "/", "%", "&", "|", "^", "~", "<<", ">>", "<:", ":>", "<", ">",
        ">>", ">>>", "&&", "||", "!", "==", "!=", "<", ">", "<=", ">=", "=", "+=", "-=", "*=", "/=",
        "%=", "&=", "|=", "^=", "<<=", ">>=", "<:=", ":>=", "++", "--", "@", "->", ".", "(", ")",
        "{", "}", "((", "))", "[", "]", ";", ",", ":", "?", "...", "EOF", "static", "register",
        "global", "inline", "double", "switch", "case", "default", "..", "protocol", "use"};
    ASSERT_EQ(107u, std::size(names));
    for (int64_t n = 0; n < 107; ++n)
        EXPECT_EQ(names[n], QZTokenTypeName(static_cast<QZTokenKind>(n))) << n;
    EXPECT_EQ("<unknown>", QZTokenTypeName(static_cast<QZTokenKind>(107)));
    EXPECT_EQ("<unknown>", QZTokenTypeName(static_cast<QZTokenKind>(-1)));
}

TEST(Token, TypeKeywordAndAssignmentPredicates) {
    for (int64_t n = -1; n <= 107; ++n) {
        // 26 to 36 run from "i8" to "string"; 100 is "double" and 22 is "auto", which lie outside
        // that run.
        const bool typeKeyword = (n >= 26 && n <= 36) || n == 100 || n == 22;
        EXPECT_EQ(typeKeyword, token(n).isTypeKeyword()) << n;
        // 64 is "=" and 76 is ":>=", the last compound assignment.
        EXPECT_EQ(n >= 64 && n <= 76, token(n).isAssignmentOperator()) << n;
    }
}

TEST(Token, FieldsAndDescription) {
    const QZToken plain = QZToken::tokenWithType(QZTokenKind::Identifier, "abc",
                                                 QZSourceLocation("m.qz", 3, 7));
    EXPECT_EQ(0, plain.intValue());
    EXPECT_FALSE(plain.floatData().has_value());
    EXPECT_EQ("QZToken(identifier, 'abc', m.qz:3:7)", plain.description());

    const QZToken number(QZTokenKind::IntegerLiteral, "$FF", 255, QZSourceLocation("m.qz", 1, 1));
    EXPECT_EQ(255, number.intValue());
    const QZToken real(QZTokenKind::FloatLiteral, "2.0", QZFloatImage{0, 1, 0, 0, 0},
                       QZSourceLocation("m.qz", 1, 1));
    ASSERT_TRUE(real.floatData().has_value());
    EXPECT_EQ(5u, real.floatData()->size());
    EXPECT_EQ(0, real.intValue());

    // Copies carry their own image; assigning over a token replaces or drops it.
    QZToken copy = real;
    EXPECT_EQ(real.floatData(), copy.floatData());
    // The contents match but the addresses differ, so changing or destroying one token cannot
    // affect the other's image.
    EXPECT_NE(&*real.floatData(), &*copy.floatData());
    copy = number;
    EXPECT_FALSE(copy.floatData().has_value());
    EXPECT_EQ(255, copy.intValue());
    copy = real;
    ASSERT_TRUE(copy.floatData().has_value());
    EXPECT_EQ((QZFloatImage{0, 1, 0, 0, 0}), *copy.floatData());
    const QZToken moved = std::move(copy);
    EXPECT_EQ((QZFloatImage{0, 1, 0, 0, 0}), *moved.floatData());
}

}  // namespace
