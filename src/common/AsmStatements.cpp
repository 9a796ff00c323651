#include "common/AsmStatements.h"

#include <string_view>

namespace {

bool startsName(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// qza's names go on through '$' ("cnt$", "_Counter$bump"), which no qz name holds.
bool continuesName(char c) { return startsName(c) || (c >= '0' && c <= '9') || c == '$'; }

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The line up to its comment: a ';' outside quotes and character literals.
std::string_view code(std::string_view line) {
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' && i + 2 < line.size() && line[i + 2] == '\'') {
            i += 2;
        } else if (c == '"') {
            quote = c;
        } else if (c == ';') {
            return line.substr(0, i);
        }
    }
    return line;
}

// The pieces of a line's code between " : " separators (a label's colon stands right after its
// name); a " : " inside quoted text belongs to the text, as qza reads it.
std::vector<std::string_view> pieces(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    bool quoted = false;
    for (size_t at = 0; at < text.size(); ++at) {
        if (!quoted && text[at] == '\'' && at + 2 < text.size() && text[at + 2] == '\'') {
            at += 2;  // a character literal such as '"'
            continue;
        }
        if (text[at] == '"') quoted = !quoted;
        if (quoted || text.compare(at, 3, " : ") != 0) continue;
        out.push_back(text.substr(start, at - start));
        start = at + 3;
        at += 2;
    }
    out.push_back(text.substr(start));
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Whether the name at [start, end) of an operand is an index register: X or Y, in any case,
// after a ',' and at the operand's end or before its ')'.
bool isIndexRegister(std::string_view operand, size_t start, size_t end) {
    if (end - start != 1 || !(QZAsmWordIs(operand.substr(start, 1), "X") || QZAsmWordIs(operand.substr(start, 1), "Y")))
        return false;
    size_t before = start;
    while (before > 0 && isBlank(operand[before - 1])) --before;
    if (before == 0 || operand[before - 1] != ',') return false;
    size_t after = end;
    while (after < operand.size() && isBlank(operand[after])) ++after;
    return after == operand.size() || operand[after] == ')';
}

// The names of an operand, each with where it starts in the operand.
void readOperandNames(std::string_view operand, size_t column, QZAsmStatement& statement) {
    char quote = 0;
    for (size_t i = 0; i < operand.size();) {
        const char c = operand[i];
        if (quote) {
            if (c == quote) quote = 0;
            ++i;
            continue;
        }
        if (c == '"') {
            quote = c;
            ++i;
            continue;
        }
        if (c == '\'' && i + 2 < operand.size() && operand[i + 2] == '\'') {
            i += 3;
            continue;
        }
        if (!startsName(c)) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < operand.size() && continuesName(operand[i])) ++i;
        // "$A0" and "%101" are numbers, and so are the letters of "$0c"; ".loop" is a label.
        const char before = start > 0 ? operand[start - 1] : ' ';
        if (before == '.' || before == '$' || before == '%' || continuesName(before)) continue;
        if (isIndexRegister(operand, start, i)) continue;
        statement.names.emplace_back(operand.substr(start, i - start));
        statement.nameColumns.push_back(column + start);
    }
}

}  // namespace

std::vector<QZAsmStatement> QZAsmStatementsOf(const std::vector<std::string>& lines) {
    std::vector<QZAsmStatement> statements;
    for (size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = lines[index];
        for (std::string_view piece : pieces(code(line))) {
            QZAsmStatement statement;
            statement.line = index;
            std::string_view rest = trimmed(piece);
            // "name:", ".name:" or ">name:" at the start is a label.
            size_t end = !rest.empty() && (rest[0] == '.' || rest[0] == '>') ? 1 : 0;
            const size_t nameStart = end;
            while (end < rest.size() && continuesName(rest[end])) ++end;
            if (end > nameStart && startsName(rest[nameStart]) && end < rest.size() && rest[end] == ':') {
                statement.label = std::string(rest.substr(0, end));
                rest = trimmed(rest.substr(end + 1));
            }
            // "name = value" and "name=value": the name assigned, as qza reads it (a letter or
            // '_', then letters, digits, '_' and '$'), then the "=" and its value.
            size_t nameEnd = 0;
            while (nameEnd < rest.size() && (continuesName(rest[nameEnd]) || rest[nameEnd] == '$')) ++nameEnd;
            const size_t equals = rest.find_first_not_of(" \t", nameEnd);
            const bool assigns = nameEnd > 0 && startsName(rest[0]) && equals != std::string_view::npos &&
                                 rest[equals] == '=';
            if (assigns) statement.assigned = std::string(rest.substr(0, nameEnd));
            const size_t wordEnd = assigns ? nameEnd : rest.find_first_of(" \t");
            statement.mnemonic = std::string(rest.substr(0, wordEnd));
            if (wordEnd != std::string_view::npos) {
                const std::string_view operand = trimmed(rest.substr(wordEnd));
                statement.operand = std::string(operand);
                // The pieces are views into the line, so their distance from its start is
                // where they stand in it.
                // A .string's text, quoted or not, is stored as written and names nothing.
                if (!operand.empty() && !QZAsmWordIs(statement.mnemonic, ".STRING"))
                    readOperandNames(operand, static_cast<size_t>(operand.data() - line.data()), statement);
            }
            if (statement.label.empty() && statement.mnemonic.empty()) continue;
            statements.push_back(std::move(statement));
        }
    }
    return statements;
}

bool QZAsmWordIs(std::string_view written, std::string_view upper) {
    if (written.size() != upper.size()) return false;
    for (size_t i = 0; i < written.size(); ++i) {
        const char c = written[i] >= 'a' && written[i] <= 'z' ? static_cast<char>(written[i] - 'a' + 'A') : written[i];
        if (c != upper[i]) return false;
    }
    return true;
}

bool QZAsmIs65C02Only(std::string_view mnemonic) {
    for (std::string_view word : {"STZ", "TRB", "TSB", "WAI", "STP"})
        if (QZAsmWordIs(mnemonic, word)) return true;
    if (mnemonic.size() != 4 || mnemonic[3] < '0' || mnemonic[3] > '7') return false;
    for (std::string_view family : {"BBR", "BBS", "RMB", "SMB"})
        if (QZAsmWordIs(mnemonic.substr(0, 3), family)) return true;
    return false;
}

bool QZAsmIsMnemonic(std::string_view word) {
    static constexpr std::string_view kMnemonics[] = {
        "ADC", "AND", "ASL", "BCC", "BCS", "BEQ", "BIT", "BMI", "BNE", "BPL", "BRK", "BVC", "BVS", "CLC",
        "CLD", "CLI", "CLV", "CMP", "CPX", "CPY", "DEC", "DEX", "DEY", "EOR", "INC", "INX", "INY", "JMP",
        "JSR", "LDA", "LDX", "LDY", "LSR", "NOP", "ORA", "PHA", "PHP", "PLA", "PLP", "ROL", "ROR", "RTI",
        "RTS", "SBC", "SEC", "SED", "SEI", "STA", "STX", "STY", "TAX", "TAY", "TSX", "TXA", "TXS", "TYA",
        "ADD", "PSH", "PLL", "PHX", "PHY", "PLX", "PLY", "BRA"};
    for (std::string_view mnemonic : kMnemonics)
        if (QZAsmWordIs(word, mnemonic)) return true;
    return false;
}
