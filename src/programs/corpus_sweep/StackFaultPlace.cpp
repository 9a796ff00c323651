#include "programs/corpus_sweep/StackFaultPlace.h"

#include <algorithm>
#include <charconv>

namespace {

// qza's listing: an ".org" line is 7 blanks, the address, 10 blanks and the text; a line that
// places bytes is 2 blanks, the address, 15 blanks and the text; any other line is 21 blanks and
// the text.
constexpr size_t kListingTextColumn = 21;

std::optional<uint64_t> hexNumber(std::string_view digits) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return value;
}

std::optional<uint16_t> listedAddress(std::string_view line, size_t at) {
    if (line.size() < at + 4) return std::nullopt;
    const auto value = hexNumber(line.substr(at, 4));
    return value ? std::optional<uint16_t>(static_cast<uint16_t>(*value)) : std::nullopt;
}

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool startsWithWord(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && text.substr(0, word.size()) == word &&
           (text.size() == word.size() || text[word.size()] == ' ' || text[word.size()] == '\t');
}

// The global label a line's text defines ("_f:", "_f: LDA #1"); none for a "." or ">" label.
std::optional<std::string> globalLabelOf(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view name = trimmed(text.substr(0, colon));
    if (name.empty() || !(name[0] == '_' || (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return std::nullopt;
    for (char c : name)
        if (c == ' ' || c == '\t' || c == '"' || c == '.') return std::nullopt;
    return std::string(name);
}

// " in code bank N" at the start of the text: N, with the text after it; 0 and the text as it
// was without one; none when the number is malformed.
std::optional<uint64_t> bankAfter(std::string_view& rest) {
    constexpr std::string_view kBank = " in code bank ";
    if (!rest.starts_with(kBank)) return 0;
    rest.remove_prefix(kBank.size());
    size_t digitsEnd = 0;
    while (digitsEnd < rest.size() && rest[digitsEnd] >= '0' && rest[digitsEnd] <= '9') ++digitsEnd;
    uint64_t bank = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + digitsEnd, bank);
    if (error != std::errc() || digitsEnd == 0) return std::nullopt;
    rest.remove_prefix(digitsEnd);
    return bank;
}

// qzs's "calls on the stack: $2406, $6002 in code bank 1" line, innermost first; empty
// without one, or when it is malformed.
std::vector<QZCodePlace> callsIn(std::string_view simulatorErrors) {
    constexpr std::string_view kCalls = "qzs: calls on the stack:";
    const size_t at = simulatorErrors.find(kCalls);
    if (at == std::string_view::npos) return {};
    std::string_view rest = simulatorErrors.substr(at + kCalls.size());
    rest = rest.substr(0, rest.find('\n'));
    std::vector<QZCodePlace> calls;
    while (rest.starts_with(" $")) {
        const auto address = listedAddress(rest, 2);
        if (!address) return {};
        rest.remove_prefix(6);
        const auto bank = bankAfter(rest);
        if (!bank) return {};
        calls.push_back({*address, *bank});
        if (!rest.starts_with(",")) break;
        rest.remove_prefix(1);
    }
    return rest.empty() ? calls : std::vector<QZCodePlace>{};
}

}  // namespace

std::optional<QZStackFault> stackFaultIn(std::string_view simulatorErrors) {
    // The stack faults, the instruction budget running out, and a stop by a signal (the run's
    // time ran out): each line names the instruction at which the run stood.
    for (std::string_view kind : {"hardware stack overflow at $", "hardware stack underflow at $", " exhausted at $",
                                  " instructions at $"}) {
        const size_t at = simulatorErrors.find(kind);
        if (at == std::string_view::npos) continue;
        const size_t lineStart = at == 0 ? 0 : simulatorErrors.rfind('\n', at - 1) + 1;  // npos + 1 is 0
        const size_t lineEnd = simulatorErrors.find('\n', at);
        QZStackFault fault;
        fault.line = std::string(simulatorErrors.substr(
            lineStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - lineStart));
        const auto address = listedAddress(simulatorErrors, at + kind.size());
        if (!address) return std::nullopt;
        fault.address = *address;
        std::string_view rest = simulatorErrors.substr(at + kind.size() + 4);
        const auto bank = bankAfter(rest);
        if (!bank) return std::nullopt;
        fault.bank = *bank;
        fault.calls = callsIn(simulatorErrors);
        return fault;
    }
    return std::nullopt;
}

std::optional<QZStackFault> runtimeStopIn(std::string_view simulatorErrors) {
    if (stackFaultIn(simulatorErrors)) return std::nullopt;
    auto calls = callsIn(simulatorErrors);
    if (calls.empty()) return std::nullopt;
    QZStackFault stop;
    static_cast<QZCodePlace&>(stop) = calls.front();
    stop.calls.assign(calls.begin() + 1, calls.end());
    size_t start = 0;
    while (start < simulatorErrors.size() && stop.line.empty()) {
        size_t end = simulatorErrors.find('\n', start);
        if (end == std::string_view::npos) end = simulatorErrors.size();
        const std::string_view line = simulatorErrors.substr(start, end - start);
        if (!line.empty() && !line.starts_with("qzs: calls on the stack:")) stop.line = std::string(line);
        start = end + 1;
    }
    return stop;
}

QZListedProgram readListing(std::string_view listing, uint16_t windowStart, uint16_t windowEnd) {
    QZListedProgram program;
    std::vector<QZListedLabel>& labels = program.labels;
    std::vector<std::string> pending;  // labels of lines without an address, waiting for the next one
    int64_t bank = 0;
    int64_t lastBankId = 0;
    std::vector<std::string> bankNames;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string_view::npos) end = listing.size();
        const std::string_view line = listing.substr(start, end - start);
        start = end + 1;
        if (line.size() < kListingTextColumn) continue;
        const std::string_view text = trimmed(line.substr(kListingTextColumn));
        const bool orgLine = line.substr(0, 7) == "       " && line[7] != ' ';
        const bool placingLine = line.substr(0, 2) == "  " && line[2] != ' ';
        if (orgLine) {
            // A label above an ".org" keeps the counter before it, which the listing does not show.
            pending.clear();
            const auto origin = listedAddress(line, 7);
            if (!origin) continue;
            // Each origin in the window opens the next bank, as qza numbers the window's segments.
            if (windowStart <= *origin && *origin <= windowEnd)
                bank = ++lastBankId;
            else
                bank = 0;
            continue;
        }
        if (startsWithWord(text, ".bank")) {
            // qza gives each new name the next number, but the listing's counter stays where it was.
            const std::string name(trimmed(text.substr(5)));
            if (std::find(bankNames.begin(), bankNames.end(), name) == bankNames.end()) {
                bankNames.push_back(name);
                ++lastBankId;
            }
            bank = -1;
            pending.clear();
            continue;
        }
        if (startsWithWord(text, ".cloaked_segment")) {
            bank = -1;
            pending.clear();
            continue;
        }
        const auto label = globalLabelOf(text);
        if (!placingLine) {
            if (label) pending.push_back(*label);
            continue;
        }
        const auto address = listedAddress(line, 2);
        if (!address) continue;
        if (label) pending.push_back(*label);
        for (auto& name : pending) labels.push_back({std::move(name), *address, bank});
        pending.clear();
        if (bank >= 0) program.lineStarts.emplace(bank, *address);
    }
    return program;
}

std::optional<std::string> functionLabelHolding(const QZListedProgram& program, const QZCodePlace& fault,
                                                const std::function<bool(const std::string&)>& isFunction) {
    // An address where no line starts is no instruction of the program in that bank.
    if (!program.lineStarts.count({static_cast<int64_t>(fault.bank), fault.address})) return std::nullopt;
    const QZListedLabel* holder = nullptr;
    for (const QZListedLabel& label : program.labels) {
        if (label.bank != static_cast<int64_t>(fault.bank) || label.address > fault.address || !isFunction(label.name))
            continue;
        if (!holder || label.address >= holder->address) holder = &label;
    }
    return holder ? std::optional<std::string>(holder->name) : std::nullopt;
}

std::string callerChainText(const std::vector<std::string>& callers) {
    const size_t depth = callers.size();
    auto roundsAgree = [&](size_t a, size_t b, size_t length) {
        return std::equal(callers.begin() + a, callers.begin() + a + length, callers.begin() + b);
    };
    std::string chain;
    for (size_t k = 0; k < depth;) {
        size_t length = 1, rounds = 1;
        for (size_t p = 1; k + 2 * p <= depth; ++p) {
            size_t r = 1;
            while (k + (r + 1) * p <= depth && roundsAgree(k, k + r * p, p)) ++r;
            if (r > 1 && p * r > length * rounds) length = p, rounds = r;
        }
        chain += k == 0 ? " called from " : " <- ";
        if (length > 1) {
            chain += "round ";
            for (size_t i = length; i-- > 0;) chain += callers[k + i] + (i ? " -> " : "");
        } else {
            chain += callers[k];
        }
        if (rounds > 1) chain += " " + std::to_string(rounds) + " times";
        k += length * rounds;
    }
    return chain;
}
