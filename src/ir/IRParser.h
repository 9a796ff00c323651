// QZIRParser: reads the IR text format back into a module, for checking rather than compiling.
//
// The reader is lenient: it takes what it can from each logical line, records one message per
// problem ("line N: ...") and goes on. It returns no module only when
// the text has no module line (code 1); otherwise it returns the module, together with an error
// of code 2 carrying every message when there were any, so that a verifier can still judge texts
// that break the IR rules. Values used above their definition (a loop phi's back-edge value) are
// resolved when the function's body ends, so printed loops read back to the same text. Message
// line numbers count the lines of the file: a logical line made of several (an attribute group
// on a line of its own, a list continued after a ",") is reported on the line where it begins.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/Error.h"
#include "ir/IRModule.h"

struct QZIRTok {
    uint64_t kind = 0;
    std::string text;
    int64_t intValue = 0;
};

// Token kinds; the numbers appear in the message for an unexpected operand token.
enum QZIRTokKind : uint64_t {
    QZIRTokEnd = 0,
    QZIRTokIdent = 1,
    QZIRTokValue = 2,   // %name
    QZIRTokSymbol = 3,  // @name
    QZIRTokAt = 4,      // a lone @
    QZIRTokInt = 5,     // #-12, #$FF
    QZIRTokFloat = 6,   // #fp3ff0...
    QZIRTokString = 7,
    QZIRTokNumber = 8,  // bare decimal
    QZIRTokLBrace = 9,
    QZIRTokRBrace = 10,
    QZIRTokLParen = 11,
    QZIRTokRParen = 12,
    QZIRTokLBracket = 13,
    QZIRTokRBracket = 14,
    QZIRTokComma = 15,
    QZIRTokColon = 16,
    QZIRTokEquals = 17,
    QZIRTokArrow = 18,
    QZIRTokColonColon = 19,
    QZIRTokMinus = 20,
    QZIRTokHex = 21,        // $0080, a bare hexadecimal number (a zero-page equate's address)
    QZIRTokConstPool = 22,  // #cpool:3, a constant-pool entry by id
};

// What icmpPredicate and fcmpPredicate answer for a name they do not know.
inline constexpr uint8_t QZIRUnknownPredicate = 255;

inline constexpr const char* QZIRParserErrorDomain = "QZIRParserErrorDomain";

// The module (absent only for code 1) and, when anything went wrong, the error.
struct QZIRParseResult {
    QZIRModulePtr module;
    std::optional<QZError> error;
};

class QZIRParserState;

class QZIRParser {
public:
    static QZIRParseResult moduleFromString(std::string_view text);

    // Lower half: logical lines, tokens and the small shared readers.
    // With startLines, also the file line (from 1) on which each logical line begins.
    static std::vector<std::string> preprocessLines(std::string_view text,
                                                    std::vector<uint64_t>* startLines = nullptr);
    static std::vector<QZIRTok> tokeniseLine(std::string_view line);
    static const QZIRTok& tok(const std::vector<QZIRTok>& tokens, uint64_t index);
    static std::optional<QZIRType> parseTypeAt(uint64_t& pos, const std::vector<QZIRTok>& tokens,
                                               QZIRParserState& state);
    static std::optional<QZIRType> parseAggregateAt(uint64_t& pos, const std::vector<QZIRTok>& tokens,
                                                    QZIRParserState& state);
    static QZIRBlockPtr blockForName(const std::string& name, QZIRParserState& state);
    static uint8_t icmpPredicate(std::string_view text);
    static uint8_t fcmpPredicate(std::string_view text);
    static QZIRCallConv parseCallConvAt(uint64_t& pos, const std::vector<QZIRTok>& tokens);
    static bool parseAttributesAt(uint64_t& pos, const std::vector<QZIRTok>& tokens, QZIRAttributes& attributes);
    static const std::unordered_map<std::string_view, uint16_t>& opcodeTable();

    static bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    // "$" continues a name: the lowering's method, vtable and dealloc symbols contain one.
    static bool isIdentCont(char c) { return isIdentStart(c) || isDigit(c) || c == '.' || c == '$'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    // Upper half: one logical line at a time.
    static void processLine(const std::string& line, QZIRParserState& state);
    static void parseInstructionLine(const std::vector<QZIRTok>& tokens, QZIRParserState& state);
    static void resolveForwardRefs(QZIRParserState& state);
};
