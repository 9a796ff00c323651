// Finding the placeholders of inline-assembly texts by a plain scan, the equivalent of the
// regular expressions "\{\{QZLOCAL:(\d+)\}\}" and "\{\{QZIVAR:(\d+):(\d+)\}\}" (ASCII digits).
#include "codegen6502/InlineAsm.h"

#include <limits>

#include "ir/IRModule.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of at least one digit at `at`; the number saturates instead of wrapping.
bool readNumber(const std::string& text, size_t& at, uint64_t& number) {
    const size_t begin = at;
    number = 0;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    while (at < text.size() && isDigit(text[at])) {
        const uint64_t digit = static_cast<uint64_t>(text[at] - '0');
        // Dividing the limit instead of multiplying the number keeps the test itself from
        // overflowing. After 1844674407370955161 a digit 5 still fits and gives exactly kMax,
        // while a digit 6 lowers the right side to 1844674407370955160, so the number becomes
        // kMax. Later digits keep it there, and the scan still consumes the whole run.
        number = number > (kMax - digit) / 10 ? kMax : number * 10 + digit;
        ++at;
    }
    return at > begin;
}

// Strict UTF-8: a lead byte, then exactly its continuation bytes.
bool isValidUtf8(const std::vector<uint8_t>& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t lead = bytes[i];
        size_t extra;
        if (lead < 0x80)
            extra = 0;
        else if ((lead & 0xE0) == 0xC0)
            extra = 1;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3;
        else
            return false;
        // Because i is below the size, this subtraction cannot wrap. A sequence cut off by the end
        // of the bytes fails here, before the loop below could read past them.
        if (bytes.size() - i - 1 < extra) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

std::vector<QZ6502Placeholder> QZ6502FindPlaceholders(const std::string& text, std::string_view tag,
                                                      bool twoNumbers) {
    const std::string open = "{{" + std::string(tag) + ":";
    std::vector<QZ6502Placeholder> found;
    size_t at = text.find(open);
    while (at != std::string::npos) {
        QZ6502Placeholder placeholder;
        placeholder.start = at;
        size_t cursor = at + open.size();
        bool matched = readNumber(text, cursor, placeholder.first);
        if (matched && twoNumbers) {
            matched = cursor < text.size() && text[cursor] == ':';
            if (matched) {
                ++cursor;
                matched = readNumber(text, cursor, placeholder.second);
            }
        }
        // The cursor is at most the text's size, so compare cannot throw; at the end of the text
        // it sees a shorter string and reports a mismatch.
        matched = matched && text.compare(cursor, 2, "}}") == 0;
        if (!matched) {
            // A failed match resumes one character on, not at the cursor, because another opening
            // may follow closely: in "{{QZLOCAL:{{QZLOCAL:7}}" the one at 0 has no digit, and the
            // one at 10 matches.
            at = text.find(open, at + 1);
            continue;
        }
        placeholder.length = cursor + 2 - at;
        found.push_back(placeholder);
        at = text.find(open, cursor + 2);
    }
    return found;
}

std::optional<std::string> QZ6502AsmTextOfConstant(const QZIRModule& module, uint64_t constantId) {
    auto constant = module.constantForId(constantId);
    if (!constant || !constant->stringBytes) return std::nullopt;
    if (!isValidUtf8(*constant->stringBytes)) return std::nullopt;
    return std::string(constant->stringBytes->begin(), constant->stringBytes->end());
}

std::vector<QZAsmStatement> QZ6502AsmStatementsOfText(const std::string& text) {
    std::vector<std::string> lines;
    // The bound includes the size itself, so an empty text gives one empty line, and a text ending
    // in a newline gives an empty last line.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return QZAsmStatementsOf(lines);
}
