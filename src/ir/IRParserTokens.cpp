// The reader's lower half: logical lines, the tokeniser, and the small readers of types,
// operands, predicates, call conventions and attribute groups that the line handlers share.
#include <algorithm>

#include "common/Format.h"
#include "ir/IRParser.h"
#include "ir/IRParserState.h"

namespace {

// Length of a blank, tab or Unicode space separator (UTF-8) at position i, or 0.
size_t spaceAt(std::string_view s, size_t i) {
    // Bytes are compared as unsigned because plain char may be signed, and then 0xE2 would never
    // match.
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '\t') return 1;
    // Reading past the end gives 0, which no pattern below accepts, so a sequence cut off by the
    // end of the text is not taken for a space.
    auto at = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    if (c == 0xC2 && at(1) == 0xA0) return 2;                                      // U+00A0
    if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;                     // U+1680
    // Covers U+2000 to U+200A, and U+202F through the lone 0xAF.
    if (c == 0xE2 && at(1) == 0x80 && ((at(2) >= 0x80 && at(2) <= 0x8A) || at(2) == 0xAF)) return 3;
    if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;                     // U+205F
    if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;                     // U+3000
    return 0;
}

// Length of a space separator that ends exactly at position end, or 0.
size_t spaceBefore(std::string_view s, size_t end) {
    // UTF-8 cannot be measured from its last byte, so each length is tried and must match exactly.
    // For a text ending in C2 A0, length 1 sees A0 and gives 0, then length 2 sees the whole pair
    // and gives 2.
    for (size_t len = 1; len <= 3 && len <= end; ++len)
        if (spaceAt(s, end - len) == len) return len;
    return 0;
}

// The character must already have passed isHexDigit. Or-ing 0x20 folds upper case onto lower case:
// 'F' (0x46) becomes 'f' (0x66), which gives 15.
uint64_t hexValue(char d) {
    return static_cast<uint64_t>(QZIRParser::isDigit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
}

// The result is a view into s, so it lives only as long as the caller's text. Input made of
// nothing but spaces gives an empty view.
std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e) {
        size_t n = spaceAt(s, b);
        if (!n) break;
        b += n;
    }
    while (e > b) {
        size_t n = spaceBefore(s, e);
        if (!n) break;
        e -= n;
    }
    return s.substr(b, e - b);
}

}  // namespace

// Works one line behind: a physical line is held in collected until the next one shows whether it
// continues, so a logical line is emitted by its successor, by an empty line or by the end of the
// text. When startLines is given, it gains one entry for each line returned, at the same index.
std::vector<std::string> QZIRParser::preprocessLines(std::string_view text, std::vector<uint64_t>* startLines) {
    std::vector<std::string> lines;
    std::string collected;
    bool collecting = false;
    uint64_t fileLine = 0, collectedFrom = 0;
    // Moving out of collected leaves its content unspecified, so after an emit inside the loop it
    // is cleared or assigned before it is read again.
    auto emit = [&] {
        lines.push_back(std::move(collected));
        if (startLines) startLines->push_back(collectedFrom);
    };
    size_t start = 0;
    // The bound includes text.size(), so the piece after a final newline is visited too, as an
    // empty line. Without a further newline, start is set one past the size, which ends the loop:
    // for "a\nb" start goes 0, 2, 4.
    while (start <= text.size()) {
        ++fileLine;
        size_t nl = text.find('\n', start);
        std::string_view physical = text.substr(start, nl == std::string_view::npos ? text.npos : nl - start);
        start = nl == std::string_view::npos ? text.size() + 1 : nl + 1;

        // The comment is cut before trimming, so a line holding only a comment counts as empty
        // and, like a blank line, ends the logical line being collected, even after a trailing
        // comma.
        size_t semi = physical.find(';');
        if (semi != std::string_view::npos) physical = physical.substr(0, semi);
        std::string_view line = trim(physical);
        if (line.empty()) {
            if (collecting) emit();
            collected.clear();
            collecting = false;
            continue;
        }
        // Both tests need a line in progress, so an attributes line with nothing before it starts
        // a logical line of its own. collectedFrom is left alone here, which keeps the reported
        // number on the first physical line.
        if (collecting && ((!collected.empty() && collected.back() == ',') || line.starts_with("attributes"))) {
            collected += ' ';
            collected += line;
            continue;
        }
        if (collecting) emit();
        collected.assign(line);
        collectedFrom = fileLine;
        collecting = true;
    }
    if (collecting) emit();
    return lines;
}

// Each case of the switch ends in continue, which goes on with the while loop; only characters
// without a case reach the code below the switch. Numbers accumulate in uint64_t, so a literal
// that is too long wraps modulo 2^64 instead of being reported.
std::vector<QZIRTok> QZIRParser::tokeniseLine(std::string_view s) {
    std::vector<QZIRTok> out;
    size_t i = 0, n = s.size();
    auto push = [&](uint64_t kind, std::string text, int64_t value = 0) {
        out.push_back(QZIRTok{kind, std::move(text), value});
    };
    // Returns the position just past the run, or from itself when no name character stands there.
    auto identRun = [&](size_t from) {
        size_t j = from;
        while (j < n && isIdentCont(s[j])) ++j;
        return j;
    };
    while (i < n) {
        char c = s[i];
        switch (c) {
        case ' ':
        case '\t': ++i; continue;
        case '{': push(QZIRTokLBrace, "{"); ++i; continue;
        case '}': push(QZIRTokRBrace, "}"); ++i; continue;
        case '(': push(QZIRTokLParen, "("); ++i; continue;
        case ')': push(QZIRTokRParen, ")"); ++i; continue;
        case '[': push(QZIRTokLBracket, "["); ++i; continue;
        case ']': push(QZIRTokRBracket, "]"); ++i; continue;
        case ',': push(QZIRTokComma, ","); ++i; continue;
        case '=': push(QZIRTokEquals, "="); ++i; continue;
        case ':':
            if (i + 1 < n && s[i + 1] == ':') {
                push(QZIRTokColonColon, "::");
                i += 2;
            } else {
                push(QZIRTokColon, ":");
                ++i;
            }
            continue;
        case '-':
            if (i + 1 < n && s[i + 1] == '>') {
                push(QZIRTokArrow, "->");
                i += 2;
            } else {
                push(QZIRTokMinus, "-");
                ++i;
            }
            continue;
        // Strings have no escapes: the next quote closes them. Without a closing quote the token
        // takes the rest of the line.
        case '"': {
            size_t close = s.find('"', i + 1);
            size_t end = close == std::string_view::npos ? n : close;
            push(QZIRTokString, std::string(s.substr(i + 1, end - i - 1)));
            i = close == std::string_view::npos ? n : close + 1;
            continue;
        }
        // Unlike a symbol, a value name may begin with a digit, as in %12. A lone % still gives a
        // value token, with empty text.
        case '%': {
            size_t j = identRun(i + 1);
            push(QZIRTokValue, std::string(s.substr(i + 1, j - i - 1)));
            i = j;
            continue;
        }
        case '@':
            if (i + 1 < n && isIdentStart(s[i + 1])) {
                size_t j = identRun(i + 1);
                push(QZIRTokSymbol, std::string(s.substr(i + 1, j - i - 1)));
                i = j;
            } else {
                push(QZIRTokAt, "@");
                ++i;
            }
            continue;
        case '$':
            // A "$" inside a name is consumed by identRun, so this case sees only one that begins
            // a token. $0080 gives 128.
            if (i + 1 < n && isHexDigit(s[i + 1])) {
                uint64_t value = 0;
                for (++i; i < n && isHexDigit(s[i]); ++i) value = value * 16 + hexValue(s[i]);
                push(QZIRTokHex, "", static_cast<int64_t>(value));
            } else {
                ++i;  // forms no token
            }
            continue;
        case '#': {
            ++i;
            // Here i stands just past the "#", and "cpool:" is six characters long, so i + 6 is
            // the first digit. Without a digit there, the "#" yields no token and the word is read
            // as an ordinary identifier.
            if (s.substr(i).starts_with("cpool:") && i + 6 < n && isDigit(s[i + 6])) {
                uint64_t id = 0;
                for (i += 6; i < n && isDigit(s[i]); ++i) id = id * 10 + static_cast<uint64_t>(s[i] - '0');
                push(QZIRTokConstPool, "", static_cast<int64_t>(id));
                continue;
            }
            // The hexadecimal digits are the bit pattern of the number, not its value, and are
            // right-aligned: #fp3f800000 gives the bits 0x3f800000. The digits themselves are kept
            // as the token's text.
            if (i + 1 < n && s[i] == 'f' && s[i + 1] == 'p') {
                size_t j = i + 2;
                while (j < n && isHexDigit(s[j])) ++j;
                std::string digits(s.substr(i + 2, j - i - 2));
                uint64_t bits = 0;
                // More than 16 digits do not fit 64 bits; the pattern becomes all ones rather than
                // wrapping to an unrelated number.
                if (digits.size() > 16) {
                    bits = ~uint64_t{0};
                } else {
                    for (char d : digits) bits = bits * 16 + hexValue(d);
                }
                push(QZIRTokFloat, std::move(digits), static_cast<int64_t>(bits));
                i = j;
                continue;
            }
            // The sign comes before the radix mark, so #-$10 is -16.
            bool negative = false;
            if (i < n && s[i] == '-') {
                negative = true;
                ++i;
            }
            uint64_t value = 0;
            size_t digits = 0;
            if (i < n && s[i] == '$') {
                ++i;
                while (i < n && isHexDigit(s[i])) {
                    value = value * 16 + hexValue(s[i++]);
                    ++digits;
                }
            } else {
                while (i < n && isDigit(s[i])) {
                    value = value * 10 + static_cast<uint64_t>(s[i++] - '0');
                    ++digits;
                }
            }
            // Negating in unsigned arithmetic avoids signed overflow at the most negative value:
            // for #-12 the difference is 2^64 - 12, which converts to -12. An unsigned literal
            // above the signed range keeps its bits, so #$FFFFFFFFFFFFFFFF is stored as -1. With
            // no digits, no token is pushed.
            if (digits) push(QZIRTokInt, "", static_cast<int64_t>(negative ? uint64_t{0} - value : value));
            continue;
        }
        default: break;
        }
        if (isDigit(c)) {
            uint64_t value = 0;
            while (i < n && isDigit(s[i])) value = value * 10 + static_cast<uint64_t>(s[i++] - '0');
            push(QZIRTokNumber, "", static_cast<int64_t>(value));
        } else if (isIdentStart(c)) {
            size_t j = identRun(i);
            push(QZIRTokIdent, std::string(s.substr(i, j - i)));
            i = j;
        } else {
            // The step forward is needed even though nothing is pushed, since otherwise the loop
            // would stay on this character.
            ++i;  // a character that forms no token
        }
    }
    return out;
}

// Past the last token this answers a shared token of kind QZIRTokEnd with empty text, so the
// readers can look ahead without bounds checks of their own. Other results refer into the vector
// and are valid only while it is unchanged.
const QZIRTok& QZIRParser::tok(const std::vector<QZIRTok>& tokens, uint64_t index) {
    static const QZIRTok end{};
    return index < tokens.size() ? tokens[index] : end;
}

// Reads a type by recursive descent and leaves pos just past it. On failure one message has been
// recorded and pos stays where reading stopped, which may be in the middle of the type. Ptr(U8,
// qz_data) reads U8 through the recursive call and then takes window 2.
std::optional<QZIRType> QZIRParser::parseTypeAt(uint64_t& pos, const std::vector<QZIRTok>& tokens,
                                                QZIRParserState& state) {
    const QZIRTok& t = tok(tokens, pos);
    if (t.kind != QZIRTokIdent) {
        state.error(QZFormat("line %lu: expected type, got '%@'", state.lineNumber, t.text));
        return std::nullopt;
    }
    ++pos;
    static const std::pair<std::string_view, QZIRTypeKind> scalars[] = {
        {"U8", QZIRTypeKind::U8},   {"I8", QZIRTypeKind::I8},   {"U16", QZIRTypeKind::U16},
        {"I16", QZIRTypeKind::I16}, {"U32", QZIRTypeKind::U32}, {"I32", QZIRTypeKind::I32},
        {"F32", QZIRTypeKind::F32}, {"F64", QZIRTypeKind::F64}, {"Bool", QZIRTypeKind::Bool},
        {"Void", QZIRTypeKind::Void}, {"Mem", QZIRTypeKind::Mem}};
    for (const auto& [name, kind] : scalars)
        if (t.text == name) return QZIRType(kind);
    if (t.text == "Agg") return parseAggregateAt(pos, tokens, state);
    if (t.text != "Ptr") {
        state.error(QZFormat("line %lu: unknown type '%@'", state.lineNumber, t.text));
        return std::nullopt;
    }
    if (tok(tokens, pos).kind != QZIRTokLParen) {
        state.error(QZFormat("line %lu: expected '(' after Ptr", state.lineNumber));
        return std::nullopt;
    }
    ++pos;
    // A pathological text could nest pointers deeply enough to exhaust the stack.
    if (state.typeDepth >= QZIRParserState::kMaxTypeDepth) {
        state.error(QZFormat("line %lu: pointer type nested too deeply", state.lineNumber));
        return std::nullopt;
    }
    // The depth is raised only around the recursive call and lowered before its result is looked
    // at, so a failed inner type leaves no count behind. The outermost Ptr sees depth 0, so 256
    // nested pointers are accepted and the next one is refused.
    ++state.typeDepth;
    auto pointee = parseTypeAt(pos, tokens, state);
    --state.typeDepth;
    // The inner call has already recorded its message; a second one here would report the same
    // problem twice.
    if (!pointee) return std::nullopt;
    if (tok(tokens, pos).kind != QZIRTokComma) {
        state.error(QZFormat("line %lu: expected ',' inside Ptr(...)", state.lineNumber));
        return std::nullopt;
    }
    ++pos;
    const std::string& windowName = tok(tokens, pos).text;
    // The position in this list is the window number stored in the type, so the order must not
    // change: "unbanked" is 0 and "xl_flat" is 3.
    static const std::string_view windows[] = {"unbanked", "qz_code", "qz_data", "xl_flat"};
    auto w = std::find(std::begin(windows), std::end(windows), windowName);
    if (w == std::end(windows)) {
        state.error(QZFormat("line %lu: unknown window '%@'", state.lineNumber, windowName));
        return std::nullopt;
    }
    ++pos;
    if (tok(tokens, pos).kind != QZIRTokRParen) {
        state.error(QZFormat("line %lu: expected ')' after Ptr arguments", state.lineNumber));
        return std::nullopt;
    }
    ++pos;
    return QZIRType::ptrToType(std::move(pointee), static_cast<uint8_t>(w - std::begin(windows)));
}

// "Agg(N)" after "Agg": the layout at index N of the module's table, declared above by a layout
// line. "Agg(?)", the printer's mark for a layout outside the table (its "?" forms no token),
// names nothing that could be read back.
std::optional<QZIRType> QZIRParser::parseAggregateAt(uint64_t& pos, const std::vector<QZIRTok>& tokens,
                                                     QZIRParserState& state) {
    if (tok(tokens, pos).kind != QZIRTokLParen) {
        state.error(QZFormat("line %lu: expected '(' after Agg", state.lineNumber));
        return std::nullopt;
    }
    ++pos;
    const QZIRTok& index = tok(tokens, pos);
    // Both tokens are checked before pos moves, so a refusal leaves pos on the token after the
    // "(".
    if (index.kind != QZIRTokNumber || tok(tokens, pos + 1).kind != QZIRTokRParen) {
        state.error(QZFormat("line %lu: expected a layout index and ')' after Agg(", state.lineNumber));
        return std::nullopt;
    }
    pos += 2;
    const auto layoutIndex = static_cast<uint64_t>(index.intValue);
    // Before the module line there is no layout table, and any index is reported as undeclared.
    auto layout = state.module ? state.module->layoutForId(layoutIndex) : nullptr;
    if (!layout) {
        state.error(QZFormat("line %lu: undeclared layout %lu", state.lineNumber, layoutIndex));
        return std::nullopt;
    }
    return QZIRType::aggWithLayout(std::move(layout));
}

// Gives the same block for each mention of a name within one function, creating it at the first,
// so that a branch can refer to a block whose label comes later. finishFunction empties the map,
// which makes the names local to their function.
QZIRBlockPtr QZIRParser::blockForName(const std::string& name, QZIRParserState& state) {
    auto it = state.blocksByName.find(name);
    if (it != state.blocksByName.end()) return it->second;
    auto block = QZIRBlock::named(name);
    state.blocksByName.emplace(name, block);
    // Keeps the line and message slot of the first mention, for finishFunction to use if the label
    // never comes.
    state.blocksNamedEarly.try_emplace(name, state.lineNumber, state.reserveMessageSlot());
    return block;
}

namespace {

// The printer writes a predicate without a name as "P" and its number: past the named ones,
// up to 254 (255 is the reader's mark for an unknown word).
uint8_t numberedPredicate(std::string_view text, size_t namedCount) {
    // At most three digits can follow the "P", so value stays below 1000 and cannot overflow
    // before the range check.
    if (text.size() < 2 || text.size() > 4 || text[0] != 'P') return QZIRUnknownPredicate;
    unsigned value = 0;
    for (char c : text.substr(1)) {
        if (!QZIRParser::isDigit(c)) return QZIRUnknownPredicate;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // Leading zeros would not print back as written.
    if (text[1] == '0' || value < namedCount || value >= QZIRUnknownPredicate) return QZIRUnknownPredicate;
    return static_cast<uint8_t>(value);
}

}  // namespace

// The index of a name in the table is the predicate's number. A word that is not in the table may
// still be a numbered form such as P200, which is accepted if the table has at most 200 names.
uint8_t QZIRParser::icmpPredicate(std::string_view text) {
    for (size_t i = 0; i < std::size(QZIRICmpPredicateNames); ++i)
        if (text == QZIRICmpPredicateNames[i]) return static_cast<uint8_t>(i);
    return numberedPredicate(text, std::size(QZIRICmpPredicateNames));
}

uint8_t QZIRParser::fcmpPredicate(std::string_view text) {
    for (size_t i = 0; i < std::size(QZIRFCmpPredicateNames); ++i)
        if (text == QZIRFCmpPredicateNames[i]) return static_cast<uint8_t>(i);
    return numberedPredicate(text, std::size(QZIRFCmpPredicateNames));
}

// A missing convention is not an error: without the word CallConv, pos stays put and the standard
// convention is returned. An unknown name after "::" is consumed and also gives the standard one,
// and no message is recorded, since there is no state to record it in.
QZIRCallConv QZIRParser::parseCallConvAt(uint64_t& pos, const std::vector<QZIRTok>& tokens) {
    const QZIRTok& t = tok(tokens, pos);
    if (t.kind != QZIRTokIdent || t.text != "CallConv") return QZIRCallConv::standard();
    ++pos;
    if (tok(tokens, pos).kind != QZIRTokColonColon) return QZIRCallConv::standard();
    ++pos;
    std::string name = tok(tokens, pos).text;
    ++pos;
    if (name == "Cloaked") return QZIRCallConv::cloaked();
    if (name == "Banked") return QZIRCallConv::banked();
    if (name == "Inline") return QZIRCallConv::inlineConv();
    if (name == "RuntimeHelper") return QZIRCallConv::runtimeHelper();
    return QZIRCallConv::standard();
}

// Returns false, with pos and attributes untouched, when no group starts here, so callers can try
// it wherever a group is optional. A group that is never closed ends with the tokens and still
// returns true.
bool QZIRParser::parseAttributesAt(uint64_t& pos, const std::vector<QZIRTok>& tokens, QZIRAttributes& attributes) {
    if (tok(tokens, pos).kind != QZIRTokLBrace) return false;
    ++pos;
    while (pos < tokens.size()) {
        const QZIRTok& t = tokens[pos];
        if (t.kind == QZIRTokRBrace) {
            ++pos;
            break;
        }
        if (t.kind != QZIRTokIdent) {
            ++pos;  // "," and anything else
            continue;
        }
        std::string key = t.text;
        ++pos;
        // The colon is optional, so "key true" reads like "key: true".
        if (tok(tokens, pos).kind == QZIRTokColon) ++pos;
        const QZIRTok& v = tok(tokens, pos);
        if (v.kind == QZIRTokLBrace) {  // a nested group: skipped whole, no entry
            // pos is still on the opening brace, so the first round raises depth to 1 and the
            // matching close brings it back to 0. For "{ x: { } }" depth goes 1, 2, 1, 0.
            int depth = 0;
            while (pos < tokens.size()) {
                uint64_t k = tokens[pos++].kind;
                if (k == QZIRTokLBrace) ++depth;
                if (k == QZIRTokRBrace && --depth == 0) break;
            }
            continue;
        }
        // Only the bare word true sets an attribute; another value, a quoted "true" included,
        // enters the key as false.
        attributes[key] = v.kind == QZIRTokIdent && v.text == "true";
        ++pos;
    }
    return true;
}

// Built once, on the first call, and shared afterwards. The keys are views of the mnemonics in
// QZIROpcodeTable, not copies, and if two opcodes shared a mnemonic the lower number would be
// kept.
const std::unordered_map<std::string_view, uint16_t>& QZIRParser::opcodeTable() {
    static const auto table = [] {
        std::unordered_map<std::string_view, uint16_t> t;
        for (uint16_t op = 0; op < QZIROpcodeCount; ++op) t.emplace(QZIROpcodeTable[op].mnemonic, op);
        return t;
    }();
    return table;
}

// ---- QZIRParserState ----

namespace {

// Empties a map for the next function. clear() costs the bucket count, which a large function
// leaves behind; paid again for every later function, however small, that would make a text of
// many small functions after one large one quadratic. Such a map is replaced instead.
template <class Map>
void emptyMap(Map& map) {
    // With 10 entries the limit is 104 buckets: a map left with 5000 is replaced, one with 100 is
    // cleared. The added 64 keeps small maps from being rebuilt for each function.
    if (map.bucket_count() > 4 * map.size() + 64)
        map = Map();
    else
        map.clear();
}

}  // namespace

std::vector<std::string> QZIRParserState::messages() const {
    // Sorts a copy, since errors_ is in the order of recording, where a forward use is reported
    // late with an early slot. If a use takes slot 0, another error takes slot 1 and the use then
    // proves undefined, its message still comes first.
    auto sorted = errors_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    out.reserve(sorted.size());
    for (auto& e : sorted) out.push_back(std::move(e.second));
    return out;
}

// Needs the module to exist. Symbols must be added through here, because one added directly to the
// module would not be found by symbolIndex.
uint64_t QZIRParserState::addSymbol(const QZIRSymbolPtr& symbol) {
    uint64_t id = module->addSymbol(symbol);
    symbolIndexByName.emplace(symbol->name, id);  // the first symbol of a name wins lookups
    return id;
}

std::optional<uint64_t> QZIRParserState::symbolIndex(const std::string& name) const {
    auto it = symbolIndexByName.find(name);
    if (it == symbolIndexByName.end()) return std::nullopt;
    return it->second;
}

// The value is entered first, so later uses find it directly, and then the earlier uses of the
// name are settled one by one.
void QZIRParserState::defineValue(const std::string& name, const QZIRValuePtr& value) {
    valuesByName[name] = value;
    auto waiting = pendingValuesByName.find(name);
    if (waiting == pendingValuesByName.end()) return;
    for (size_t index : waiting->second) {
        auto& ref = pendingValueRefs[index];
        // Set even when the use is refused below, so that finishFunction does not report it a
        // second time.
        ref.resolved = true;
        // Only a phi takes a value from further down (along a loop's back edge); elsewhere a use
        // above the definition is an error. A memory token is let through: the lowering carries
        // one past a join without a phi, and the printed order then puts a use above it.
        if (!ref.inPhi && !value->type().is(QZIRTypeKind::Mem)) {
            errorAt(ref.messageSlot, QZFormat("line %lu: undefined value '%%%@'", ref.lineNumber, ref.name));
            continue;
        }
        // Replaces the UINT32_MAX that parseOperandAt put there. A dropped line has no instruction
        // to patch, but its use still counts as resolved.
        if (ref.insn) ref.insn->mutableOperand(ref.operandIndex).valueId = value->valueId();
    }
    // Only the name's list of indices is removed. The entries of pendingValueRefs stay, because
    // erasing them would shift the indices held for other names.
    pendingValuesByName.erase(waiting);
}

// Must run while lineNumber is still that of the line the operands came from. A null insn is
// accepted, so a name used on a dropped line is still reported if it is never defined.
void QZIRParserState::addPendingValues(const QZIRInsnPtr& insn, const QZIROperandList& list) {
    for (const auto& pending : list.pendingValues) {
        // The size before the push is the index the new entry is about to get.
        pendingValuesByName[pending.name].push_back(pendingValueRefs.size());
        pendingValueRefs.push_back(QZIRPendingRef{insn, pending.operandIndex, pending.name, lineNumber,
                                                  pending.messageSlot, false, pending.inPhi});
    }
}

bool QZIRParserState::refuseSecondValue(const std::string& name) {
    if (!valuesByName.count(name)) return false;
    // The printer numbers values afresh, so two of one name would not read back as written.
    error(QZFormat("line %lu: duplicate value '%%%@'", lineNumber, name));
    return true;
}

// Leftover uses and blocks can be reported in whatever order the containers give them, since
// messages() sorts by slot. The checks must run before the maps are emptied. What spans functions,
// such as the symbol index, pendingSymRefs and functionsRead, is kept.
void QZIRParserState::finishFunction() {
    for (const auto& ref : pendingValueRefs)
        if (!ref.resolved)
            errors_.push_back({ref.messageSlot, QZFormat("line %lu: undefined value '%%%@'", ref.lineNumber, ref.name)});
    // A branch to a block that never has its label would print as "bb_?".
    for (const auto& [name, where] : blocksNamedEarly)
        if (!blocksLabelled.count(name))
            errors_.push_back({where.second, QZFormat("line %lu: undefined block '%@'", where.first, name)});
    emptyMap(blocksNamedEarly);
    emptyMap(blocksLabelled);
    pendingValueRefs.clear();
    emptyMap(pendingValuesByName);
    // A body without any label leaves the entry block unnamed, which no label could spell when
    // the function is printed and read again; it gets the name a printed entry block has.
    if (currentFunction && !currentFunction->entryBlock()->name()) currentFunction->entryBlock()->setName("bb_entry");
    currentFunction = nullptr;
    currentBlock = nullptr;
    emptyMap(valuesByName);
    emptyMap(blocksByName);
    entryBlockNamed = false;
}

void QZIRParserState::beginFunction(const QZIRFunctionPtr& function) {
    // A function still open when the next one begins is closed first; otherwise its names and
    // waiting uses would leak into the new one.
    if (currentFunction) finishFunction();
    currentFunction = function;
    functionsRead.push_back(function);
    blocksInFunction.insert(function->entryBlock().get());  // later blocks are entered as placed
}

// The token is consumed even when it is refused, so a caller that goes on after a false result
// still moves forward. Names not known yet do not fail: the operand is appended with a placeholder
// and noted in the list for later patching.
bool QZIRParserState::parseOperandAt(uint64_t& pos, const std::vector<QZIRTok>& tokens, QZIROperandList& list) {
    const QZIRTok& t = QZIRParser::tok(tokens, pos);
    ++pos;
    switch (t.kind) {
    case QZIRTokIdent:
        if (t.text.starts_with("bb_")) {
            // A block needs no placeholder: blockForName creates it on first mention, and the
            // operand refers to that same block once its label is read.
            list.operands.push_back(QZIROperand::blockWithRef(QZIRParser::blockForName(t.text, *this)));
            return true;
        }
        error(QZFormat("line %lu: unexpected token '%@' as operand", lineNumber, t.text));
        return false;
    case QZIRTokValue: {
        auto it = valuesByName.find(t.text);
        if (it != valuesByName.end()) {
            list.operands.push_back(QZIROperand::useWithValueId(it->second->valueId()));
        } else {
            // Possibly defined further down (a loop's back-edge value): settled when the body ends.
            list.pendingValues.push_back({list.operands.size(), t.text, reserveMessageSlot(), readingPhi});
            // The list size was noted as the operand's index just above, before this push;
            // swapping the two would make the later patch hit the wrong operand.
            list.operands.push_back(QZIROperand::useWithValueId(UINT32_MAX));
        }
        return true;
    }
    case QZIRTokSymbol: {
        // Without a module no symbol can be looked up, so the name is left pending. UINT64_MAX
        // marks the operand until then.
        auto id = module ? symbolIndex(t.text) : std::nullopt;
        if (!id) list.pendingSymbols.emplace_back(list.operands.size(), t.text);
        list.operands.push_back(QZIROperand::symWithSymbolId(id ? *id : UINT64_MAX));
        return true;
    }
    case QZIRTokConstPool:
        list.operands.push_back(QZIROperand::constAggWithConstantId(static_cast<uint64_t>(t.intValue)));
        return true;
    case QZIRTokInt:
    case QZIRTokFloat: {
        bool isInt = t.kind == QZIRTokInt;
        std::optional<QZIRType> type;
        // The type suffix is optional: #5 is an I32 and #5:U8 a U8. If the suffix cannot be read,
        // its message is already recorded and the operand is still added with the default type, so
        // the operands after it keep their positions.
        if (QZIRParser::tok(tokens, pos).kind == QZIRTokColon) {
            ++pos;
            type = QZIRParser::parseTypeAt(pos, tokens, *this);
        }
        if (!type) type = isInt ? QZIRType::i32Type() : QZIRType::f32Type();
        list.operands.push_back(isInt ? QZIROperand::immIWithType(*type, t.intValue)
                                      : QZIROperand::immFWithType(*type, static_cast<uint64_t>(t.intValue)));
        return true;
    }
    default:
        // A line that ends too early arrives here as well, with the end token, and is reported as
        // kind 0.
        error(QZFormat("line %lu: unexpected token kind %lu as operand", lineNumber, t.kind));
        return false;
    }
}
