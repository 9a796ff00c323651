// Lexer checks: short inputs tokenised without preprocessing; each token's kind is checked by
// position, plus the values of literal tokens, and one round trip of a float constant through
// the 5-byte target image. The kind numbers and display names show in the failure lines.
#include <cmath>
#include <string>
#include <vector>

#include "../CheckGroups.h"
#include "../CheckReport.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/FloatEncoding.h"
#include "frontend/Lexer.h"

namespace {

struct KindCheck {
    int kind;
    const char* label;
};

enum class ValueKind { Integer, Text, FloatImageBytes };

struct ValueCheck {
    ValueKind what;
    int64_t number;    // the integer value, or the float image's length
    const char* text;  // for Text
    const char* label;
};

// One input with its checks: kinds at indexes 0, 1, ... then value checks on token 0. An input
// without source text is the float image round trip.
struct LexerInput {
    const char* source;
    std::vector<KindCheck> kinds;
    std::vector<ValueCheck> values;
};

const std::vector<LexerInput>& inputs() {
    static const std::vector<LexerInput> table = {
        {"if else while for return",
         {{6, "keyword if"}, {7, "keyword else"}, {8, "keyword while"}, {9, "keyword for"}, {11, "keyword return"}},
         {}},
        {"i8 u8 i16 u16 i32 u32 bool float void",
         {{26, "type i8"},
          {27, "type u8"},
          {28, "type i16"},
          {29, "type u16"},
          {30, "type i32"},
          {31, "type u32"},
          {32, "type bool"},
          {33, "type float"},
          {34, "type void"}},
         {}},
        {"42", {{0, "decimal integer"}}, {{ValueKind::Integer, 42, nullptr, "decimal value is 42"}}},
        {"$FF", {{0, "hex integer"}}, {{ValueKind::Integer, 255, nullptr, "hex $FF = 255"}}},
        {"%1010", {{0, "binary integer"}}, {{ValueKind::Integer, 10, nullptr, "binary %1010 = 10"}}},
        {"1_000_000", {}, {{ValueKind::Integer, 1000000, nullptr, "underscores stripped in integer"}}},
        {"3.14", {{1, "float literal"}}, {{ValueKind::FloatImageBytes, 5, nullptr, "float data is 5 bytes"}}},
        {"\"hello\"", {{3, "string literal"}}, {{ValueKind::Text, 0, "hello", "string value is 'hello'"}}},
        {"'A'", {{2, "char literal"}}, {{ValueKind::Integer, 65, nullptr, "char 'A' = 65"}}},
        {"'\\n'", {}, {{ValueKind::Integer, 10, nullptr, "char '\\n' = 10"}}},
        {"+ - * / % << >> <: :> ++ -- @ -> .",
         {{38, "op +"},
          {39, "op -"},
          {40, "op *"},
          {41, "op /"},
          {42, "op %"},
          {47, "op <<"},
          {48, "op >>"},
          {49, "op <:"},
          {50, "op :>"},
          {77, "op ++"},
          {78, "op --"},
          {79, "op @"},
          {80, "op ->"},
          {81, "op ."}},
         {}},
        {"(( ))", {{86, "(("}, {87, "))"}}, {}},
        {"...", {{94, "..."}}, {}},
        {"x // line comment\ny /* block */ z",
         {{37, "ident before line comment"}, {37, "ident after line comment"}, {37, "ident after block comment"}},
         {}},
        {"+= -= *= /= %= &= |= ^= <<= >>= <:= :>=",
         {{65, "+="},
          {66, "-="},
          {67, "*="},
          {68, "/="},
          {69, "%="},
          {70, "&="},
          {71, "|="},
          {72, "^="},
          {73, "<<="},
          {74, ">>="},
          {75, "<:="},
          {76, ":>="}},
         {}},
        {nullptr, {}, {}},
        {"true false", {{4, "true literal"}, {5, "false literal"}}, {}},
    };
    return table;
}

// The lexer's errors go to an engine nobody reads: they show only through the tokens.
std::vector<QZToken> lex(const std::string& source) {
    QZDiagnosticEngine engine;
    QZLexer lexer(source, "test.qz", engine);
    return lexer.tokenise();
}

void checkKind(QZCheckTally& tally, const std::vector<QZToken>& tokens, size_t index, const KindCheck& k) {
    if (index >= tokens.size()) {
        QZCheckPrintf("  FAIL: %s (index %d out of bounds)\n", k.label, static_cast<int32_t>(index));
        tally.addFailure();
        return;
    }
    const QZToken& token = tokens[index];
    if (static_cast<int>(token.type()) != k.kind) {
        QZCheckPrintf("  FAIL: %s (expected %s, got %s '%s')\n", k.label,
                      QZTokenTypeName(static_cast<QZTokenKind>(k.kind)), QZTokenTypeName(token.type()),
                      token.value());
        tally.addFailure();
        return;
    }
    QZCheckPrintf("  PASS: %s\n", k.label);
}

bool valueHolds(const QZToken& token, const ValueCheck& v) {
    switch (v.what) {
        case ValueKind::Integer: return token.intValue() == v.number;
        case ValueKind::Text: return token.value() == v.text;
        case ValueKind::FloatImageBytes:
            return token.floatData() && static_cast<int64_t>(token.floatData()->size()) == v.number;
    }
    return false;
}

int32_t runLexerTests() {
    QZCheckTally tally;
    for (const auto& input : inputs()) {
        if (!input.source) {
            const double back = QZFloatEncoding::decodeData(QZFloatEncoding::encodeDouble(3.14));
            tally.check(std::fabs(back - 3.14) < 0.01, "float encode/decode round-trip 3.14");
            continue;
        }
        const auto tokens = lex(input.source);
        for (size_t i = 0; i < input.kinds.size(); ++i) checkKind(tally, tokens, i, input.kinds[i]);
        // Token 0 always exists: the list ends with the end-of-file token.
        for (const auto& v : input.values) tally.check(valueHolds(tokens.at(0), v), v.label);
    }
    return tally.failures();
}

}  // namespace

QZ_CHECK_GROUP(Lexer, runLexerTests);
