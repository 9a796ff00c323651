// Apple-to-GNU translation of the backend's assembly text, and the search for lines that stand
// for code the backend could not translate. One pass over the text, line by line.
#include <cctype>
#include <map>

#include "common/Format.h"
#include "host/Arm64Host.h"

namespace {

bool isSymbolChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.';
}

std::string_view trimmedFront(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return line.substr(i);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The names of the symbols the text defines (labels and common blocks), without their underscore,
// each with whether it is data (a common block or a label in the data section) rather than code.
std::map<std::string, bool, std::less<>> definedNames(std::string_view text) {
    std::map<std::string, bool, std::less<>> names;
    bool inData = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view body = trimmedFront(text.substr(start, end - start));
        start = end + 1;
        if (startsWith(body, ".section __DATA")) inData = true;
        if (body == ".text") inData = false;
        const bool common = startsWith(body, ".comm ");
        if (common) body = trimmedFront(body.substr(6));
        if (!startsWith(body, "_")) continue;
        size_t nameEnd = 1;
        while (nameEnd < body.size() && isSymbolChar(body[nameEnd])) ++nameEnd;
        const char after = nameEnd < body.size() ? body[nameEnd] : '\0';
        if (after == ':' || after == ',') names.emplace(body.substr(1, nameEnd - 1), inData || common);
    }
    return names;
}

// Names the program defines that the C side reaches as they are: the C entry (a function; data
// of that name is the program's own), the sandbox block the harnesses clear, and the names
// holding "$" (the lowering's method, vtable and dealloc names), which meet no C or register
// name. A name that begins with an underscore is the program's own like any other: the C library
// has such names too (`_start`, `_exit`), and the harness's interface (`_putc`, the `_qzc_*`
// routines) is only used by the text, never defined.
bool keepsItsName(std::string_view name, bool isData) {
    return (name == "main" && !isData) || name == "atari_mem" || name.find('$') != std::string_view::npos;
}

std::string namespacedName(std::string_view name, bool isData) {
    if (keepsItsName(name, isData)) return std::string(name);
    return std::string(QZArm64Host::kProgramNamespace) + std::string(name);
}

// How one symbol of the Apple text is named on the GNU side.
class SymbolNamer {
public:
    explicit SymbolNamer(std::string_view appleText) : defined_(definedNames(appleText)) {}

    std::string gnuName(std::string_view name) const {
        const auto found = defined_.find(name);
        if (found != defined_.end()) return namespacedName(name, found->second);
        return std::string(name);
    }

private:
    std::map<std::string, bool, std::less<>> defined_;
};

// Drops one leading underscore from every symbol of the line and rewrites the page operators.
std::string translateSymbols(std::string_view line, const SymbolNamer& namer) {
    std::string out;
    out.reserve(line.size());
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        const bool startsSymbol = c == '_' && (i == 0 || !isSymbolChar(line[i - 1]));
        if (!startsSymbol) {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t end = i;
        while (end < line.size() && isSymbolChar(line[end])) ++end;
        const std::string_view name = line.substr(i + 1, end - i - 1);
        const std::string_view rest = line.substr(end);
        if (startsWith(rest, "@PAGEOFF")) {
            out.append(":lo12:").append(namer.gnuName(name));
            end += 8;
        } else if (startsWith(rest, "@PAGE")) {
            out.append(namer.gnuName(name));
            end += 5;
        } else {
            out.append(namer.gnuName(name));
        }
        i = end;
    }
    return out;
}

// ".comm name, size, log2" -> ".comm name, size, bytes".
std::string translateComm(std::string_view line, const SymbolNamer& namer) {
    std::string translated = translateSymbols(line, namer);
    const size_t comma = translated.rfind(',');
    if (comma == std::string::npos) return translated;
    const std::string_view digits = trimmedFront(std::string_view(translated).substr(comma + 1));
    unsigned power = 0;
    for (char d : digits) {
        if (!std::isdigit(static_cast<unsigned char>(d)) || power > 30) return translated;
        power = power * 10 + static_cast<unsigned>(d - '0');
    }
    if (digits.empty() || power > 30) return translated;
    return translated.substr(0, comma + 1) + QZFormat(" %lu", 1ul << power);
}

std::string translateLine(std::string_view line, const SymbolNamer& namer) {
    const std::string_view body = trimmedFront(line);
    if (startsWith(body, "//")) return std::string(line);
    if (body == ".section __DATA,__data") return std::string(line.substr(0, line.size() - body.size())) + ".data";
    if (startsWith(body, ".comm ")) return translateComm(line, namer);
    if (startsWith(body, ".align ")) {
        return std::string(line.substr(0, line.size() - body.size())) + ".p2align " + std::string(body.substr(7));
    }
    return translateSymbols(line, namer);
}

}  // namespace

std::string QZArm64Host::programSymbol(std::string_view irName) {
    return runsNatively() ? "_" + std::string(irName) : namespacedName(irName, false);
}

std::string QZArm64Host::gnuAssemblyFromApple(std::string_view appleText) {
    const SymbolNamer namer(appleText);
    std::string out;
    out.reserve(appleText.size());
    size_t start = 0;
    while (start < appleText.size()) {
        size_t end = appleText.find('\n', start);
        const bool lastLine = end == std::string_view::npos;
        if (lastLine) end = appleText.size();
        out += translateLine(appleText.substr(start, end - start), namer);
        if (!lastLine) out.push_back('\n');
        start = end + 1;
    }
    return out;
}

std::vector<std::string> QZArm64Host::untranslatedLines(std::string_view assemblyText) {
    // A debug-value marker stands for no code; everything else the backend leaves as an
    // "unsupported" comment is code that would be missing from the program.
    static constexpr std::string_view kHarmless = "// unsupported opcode 78";
    std::vector<std::string> found;
    size_t start = 0;
    uint64_t number = 0;
    while (start < assemblyText.size()) {
        size_t end = assemblyText.find('\n', start);
        if (end == std::string_view::npos) end = assemblyText.size();
        ++number;
        const std::string_view body = trimmedFront(assemblyText.substr(start, end - start));
        if (startsWith(body, "// unsupported ") && body != kHarmless)
            found.push_back(QZFormat("%lu: %@", number, body));
        start = end + 1;
    }
    return found;
}
