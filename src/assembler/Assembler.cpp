/*
 * Takes an assembly text from source to segments and prepares the names it may use. assembleSource
 * expands the text once, then repeats pass 1 and the rewrites on the same list of lines until
 * nothing more is rewritten or the rounds run out, and finally runs pass 2. The steps report
 * through the shared error and warning lists, and a recorded error ends the assembly at the next
 * check. Symbols are rebuilt before each pass 1 from the platform names, the -D definitions and
 * the bank registers. Symbol files must be set before the platform names are first asked for,
 * since the result is cached.
 */
#include "assembler/Assembler.h"

#include <algorithm>

#include "assembler/AtariMemoryMap.h"
#include "assembler/ImageWriterSettings.h"
#include "assembler/TextScan.h"
#include "common/Files.h"
#include "common/Format.h"

using namespace qa_text;

QAAssembler::QAAssembler() : cpu_(&QA6502::sharedInstance()) {}

// Problems are kept in definitionErrors_ and definitionWarnings_ instead of being returned. A kept
// error makes assembleSource stop before it reads its text.
void QAAssembler::defineSymbol(const std::string& name, const std::string& valueText) {
    // The value is worked out now, before any text is read, so it knows no names. Its messages
    // are kept apart, since every assembly starts its lists afresh.
    // A name no line can write ("1X") or an empty value would define nothing the user meant.
    const bool isName = !name.empty() && (isAlpha(name[0]) || name[0] == '_') &&
                        std::all_of(name.begin(), name.end(), [](char c) { return isIdentChar(c); });
    if (!isName) {
        definitionErrors_.push_back(QZFormat("-D %@=%@: '%@' is not a name (a letter or '_', then letters, digits "
                                             "and '_')",
                                             name, valueText, name));
        return;
    }
    if (trim(valueText).empty()) {
        definitionErrors_.push_back(QZFormat("-D %@=: no value after the '=' (write -D %@ for 1)", name, name));
        return;
    }
    // The evaluator writes to the ordinary lists. Remembering their lengths lets the code below
    // move out just the messages this value caused and leave earlier ones alone.
    const size_t errorsBefore = mutableErrors_.size();
    const size_t warningsBefore = mutableWarnings_.size();
    const uint64_t reportLineBefore = reportLine_;
    // No line of a text is involved, so the line number is set to none while the value is
    // evaluated and put back afterwards.
    reportLine_ = 0;
    const int64_t value = evaluateExpression(valueText);
    reportLine_ = reportLineBefore;
    const std::string where = QZFormat("-D %@=%@: ", name, valueText);
    for (size_t i = errorsBefore; i < mutableErrors_.size(); ++i) definitionErrors_.push_back(where + mutableErrors_[i]);
    for (size_t i = warningsBefore; i < mutableWarnings_.size(); ++i) {
        std::string warning = where + mutableWarnings_[i];
        // The match relies on the evaluator's wording, as does the one in assembleSource, so a
        // change to that message must be made in all these places.
        if (warning.find("undefined symbol '") != std::string::npos)
            warning += " (a -D value is worked out from numbers alone, before the text is read)";
        definitionWarnings_.push_back(std::move(warning));
    }
    mutableErrors_.resize(errorsBefore);
    mutableWarnings_.resize(warningsBefore);
    // Defining a name again replaces its value, so the list holds one entry for each name and the
    // last definition counts.
    for (auto& entry : predefinedSymbols_) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    predefinedSymbols_.emplace_back(name, value);
}

namespace {

// A symbol file's value: "$" and hexadecimal digits (blanks may follow the "$") or decimal
// digits, at most 32 bits; none for any other text.
std::optional<uint32_t> symbolFileValue(std::string_view text) {
    const bool hex = !text.empty() && text[0] == '$';
    if (hex) {
        text.remove_prefix(1);
        while (!text.empty() && isBlank(text[0])) text.remove_prefix(1);
    }
    // This also refuses a "$" with no digits after it.
    if (text.empty()) return std::nullopt;
    uint64_t number = 0;
    for (const char c : text) {
        if (hex ? !isHexDigit(c) : !isDigit(c)) return std::nullopt;
        // The limit is tested after each digit, so the number is at most 32 bits before the next
        // multiplication and the 64-bit sum cannot overflow. "$1F" gives 1 * 16 + 15 = 31, and
        // "4294967296" is refused at its last digit.
        number = number * (hex ? 16 : 10) + static_cast<uint64_t>(hex ? hexValue(c) : c - '0');
        if (number > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint32_t>(number);
}

}  // namespace

// Bad lines are skipped and the good ones kept, so a caller that must have a complete file has to
// pass `problems` and check that it stays empty.
std::map<std::string, int64_t> QAAssembler::loadSymbolsFromFile(const std::string& path,
                                                                 std::vector<std::string>* problems) {
    std::map<std::string, int64_t> result;
    auto content = QZReadFile(path);
    if (!content.ok()) {
        if (problems) problems->push_back(QZFormat("symbol file: %@", content.error().message));
        return result;
    }
    std::string_view text = *content;
    size_t pos = 0;
    uint64_t lineNumber = 0;
    // The last line needs no line feed. When the text does end in one, the loop runs once more on
    // an empty line, which is skipped, and then pos lies past the size.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        // The comment is cut before the "=" is looked for, so an "=" inside a comment makes no
        // entry.
        if (size_t semi = line.find(';'); semi != std::string_view::npos) line = line.substr(0, semi);
        line = trimLine(line);
        if (line.empty()) continue;
        // A line that gives no value would leave its name undefined at every use, far from here.
        const size_t eq = line.find('=');
        const std::string_view name = trim(line.substr(0, eq));
        // Without an "=" the name above is the whole line, and the missing value sends the line to
        // the message below.
        const auto value = eq == std::string_view::npos ? std::nullopt : symbolFileValue(trim(line.substr(eq + 1)));
        if (!value || !isPlainName(name)) {
            if (problems)
                problems->push_back(QZFormat("%@:%lu: '%@' is no symbol: a line of a symbol file is NAME = VALUE, "
                                             "the value $ and hexadecimal digits or decimal digits (at most "
                                             "4294967295)",
                                             path, lineNumber, line));
            continue;
        }
        // A name given twice in a file keeps its later value.
        result[std::string(name)] = *value;
    }
    return result;
}

// Files are merged in list order and a later file replaces the values of earlier ones, with the
// single symbols file last. Changing the file settings after the first call does not alter the
// cached table.
const QASymbolTable& QAAssembler::platformSymbols() {
    if (platformSymbols_) return *platformSymbols_;
    std::map<std::string, int64_t> merged;
    auto mergeFrom = [&](const std::string& path) {
        for (auto& [name, value] : loadSymbolsFromFile(path)) merged[name] = value;
    };
    if (symbolsFiles_)
        for (const auto& path : *symbolsFiles_)
            if (!path.empty()) mergeFrom(path);
    if (symbolsFile_ && !symbolsFile_->empty()) {
        // A file that is also in the list keeps its place there. Merging it a second time would
        // let it override the files listed after it.
        const bool listed = symbolsFiles_ && std::find(symbolsFiles_->begin(), symbolsFiles_->end(),
                                                       *symbolsFile_) != symbolsFiles_->end();
        if (!listed) mergeFrom(*symbolsFile_);
    }
    QASymbolTable table;
    // The built-in table is a substitute, not a base: a single entry from the files is enough to
    // leave it out entirely.
    if (!merged.empty()) {
        for (auto& [name, value] : merged) table.set(name, value);
    } else {
        for (auto& [name, value] : QAAtariMemoryMap::entries()) table.set(std::string(name), value);
    }
    platformSymbols_ = std::move(table);
    return *platformSymbols_;
}

// Each line is given the counter as it stood before the line took effect. An ".org $2000" at the
// top is therefore listed at 0 and the line after it at $2000.
std::vector<uint16_t> QAAssembler::parsedLineAddresses() {
    std::vector<uint16_t> addresses;
    addresses.reserve(parsedLines_.size());
    uint16_t counter = 0;
    for (const auto& line : parsedLines_) {
        addresses.push_back(counter);
        switch (line.type) {
            case QAParsedLineType::Org:
                // The address that was recorded when the line was placed is preferred over working
                // the operand out again, as names may have other values by now.
                counter = line.placedOrigin.value_or(
                    static_cast<uint16_t>(evaluate(line.operand.value_or(""), false)));
                break;
            case QAParsedLineType::Bank:
                counter = bankWindowStart_;
                break;
            case QAParsedLineType::CloakedSegment: {
                if (line.placedOrigin) {
                    counter = *line.placedOrigin;
                    break;
                }
                const std::string operandText = line.operand.value_or("");
                // Only the first word of the operand is the address, so the words after it are not
                // evaluated here.
                auto words = splitBlanks(operandText);
                counter = static_cast<uint16_t>(
                    evaluate(words.empty() ? std::string_view() : words[0], false));
                break;
            }
            default:
                // The sum is cut to 16 bits, so a one-byte line at $FFFF is followed by address 0.
                counter = static_cast<uint16_t>(counter + line.byteSize);
                break;
        }
    }
    return addresses;
}

// The order of these layers decides which value wins: a -D definition replaces a platform symbol
// of the same name, and the two bank register names replace both. A register setting of 0 means
// not set and gives $82 for code and $83 for data.
void QAAssembler::resetIterationState() {
    symbols_ = platformSymbols();
    for (const auto& [name, value] : predefinedSymbols_) symbols_.set(name, value);
    symbols_.set("__bank_code_reg", codeBankReg_ != 0 ? codeBankReg_ : 0x82);
    symbols_.set("__bank_data_reg", dataBankReg_ != 0 ? dataBankReg_ : 0x83);
    mutableErrors_.clear();
    lastRegionOverflowReported_ = false;
    // The first iterationNoteCount_ warnings outlive the round. The rest came from the previous
    // pass and would appear twice once the lines are parsed again. Taking the minimum keeps resize
    // from adding empty messages to a shorter list.
    mutableWarnings_.resize(std::min(mutableWarnings_.size(), iterationNoteCount_));
    ambiguousHexLabelsWarned_.clear();
}

std::optional<std::vector<QASegment>> QAAssembler::assembleSource(const std::string& source,
                                                                  const std::string& filename) {
    // Emptied before anything can fail, so segments() never shows the result of an earlier text
    // after a failed assembly.
    segments_.clear();
    mutableErrors_.clear();
    mutableWarnings_.clear();
    iterationNoteCount_ = 0;
    undefinedIsError_ = false;
    longBranchRoundsExhausted_ = false;
    textIsGenerated_ = source.find(kGeneratedTextMark) != std::string::npos;

    mutableErrors_ = definitionErrors_;
    if (!mutableErrors_.empty()) return std::nullopt;

    std::vector<std::string> lines = preprocessSource(source, filename);
    if (!mutableErrors_.empty()) return std::nullopt;
    // The expansion's warnings stay at the head of the list, as the iteration notes do.
    iterationNoteCount_ = mutableWarnings_.size();

    // Each round of rewriting is parsed again by the next iteration's pass 1: the one after the
    // last round only parses.
    for (int iteration = 1; iteration <= kMaxIterations + 1; ++iteration) {
        resetIterationState();
        pass1(lines, filename);
        if (!mutableErrors_.empty()) return std::nullopt;

        // Calls come before branches because staging changes the lines. The loop then starts over,
        // so that branch distances are judged on addresses from a fresh pass 1.
        const uint64_t staged = rewriteCrossBankCalls(lines);
        if (!mutableErrors_.empty()) return std::nullopt;
        if (staged > 0) {
            if (verbose_) {
                // The note goes to the end of the part of the list that resetIterationState keeps,
                // and the count grows with it. Appended at the end of the list instead, it would
                // be dropped in the next round.
                mutableWarnings_.insert(mutableWarnings_.begin() + static_cast<long>(iterationNoteCount_),
                                        QZFormat("iteration %d: staged %lu cross-bank call%s", iteration,
                                                 staged, staged == 1 ? "" : "s"));
                ++iterationNoteCount_;
            }
            continue;
        }
        // After the last round the branches still out of reach are refused in pass 2, saying why.
        if (iteration > kMaxIterations) {
            longBranchRoundsExhausted_ = true;
            break;
        }
        const uint64_t rewritten = rewriteLongBranches(lines);
        // With nothing rewritten, the parsed lines and symbols of this pass 1 still match the
        // text, which is what pass 2 needs.
        if (rewritten == 0) break;
        if (verbose_) {
            mutableWarnings_.insert(mutableWarnings_.begin() + static_cast<long>(iterationNoteCount_),
                                    QZFormat("iteration %d: rewrote %lu long branch%s", iteration,
                                             rewritten, rewritten == 1 ? "" : "es"));
            ++iterationNoteCount_;
        }
    }

    // A name that is still undefined after the last iteration is an error: the program would
    // otherwise run with 0 in its place.
    {
        std::vector<std::string> kept;
        for (auto& warning : mutableWarnings_) {
            if (warning.find("undefined symbol '") != std::string::npos) {
                // No 0 is used once it is an error.
                constexpr std::string_view kUsingZero = ", using 0";
                // The ending is cut first because the name is found from the closing quote, which
                // must then be the last character.
                if (warning.ends_with(kUsingZero)) warning.resize(warning.size() - kUsingZero.size());
                if (warning.ends_with('\'')) {
                    // The search starts one character before the closing quote and so finds the
                    // opening one. For a warning that ends in 'foo', nameStart points at the f,
                    // and the length, size - 1 - nameStart, is 3.
                    const size_t nameStart = warning.rfind('\'', warning.size() - 2) + 1;
                    warning += underscoreHint(std::string_view(warning).substr(nameStart, warning.size() - 1 - nameStart));
                }
                mutableErrors_.push_back(warning);
            }
            else
                kept.push_back(std::move(warning));
        }
        mutableWarnings_ = std::move(kept);
    }
    if (!mutableErrors_.empty()) return std::nullopt;

    // The flag is on for pass 2 alone and is cleared before the errors are checked, so a failed
    // pass does not leave it set for later evaluations.
    undefinedIsError_ = true;
    std::vector<QASegment> segments = pass2();
    undefinedIsError_ = false;
    if (!mutableErrors_.empty()) return std::nullopt;
    // The segments and the expanded text are stored only after pass 2 has succeeded. The caller
    // gets its own copy of the segments, so changing it does not affect segments().
    segments_ = segments;
    expandedText_ = std::move(lines);
    return segments;
}

// The settings are copied as they stand at the call, so a setter used afterwards does not reach a
// settings object already handed out.
QAImageWriterSettings QAAssembler::imageWriterSettings() const {
    QAImageWriterSettings settings;
    settings.bankWindowStart = bankWindowStart_;
    settings.bankWindowEnd = bankWindowEnd_;
    settings.codeBankReg = codeBankReg_;
    settings.dataBankReg = dataBankReg_;
    settings.hasSplitBanking = hasSplitBanking_;
    settings.dataWindowStart = dataWindowStart_;
    settings.dataWindowEnd = dataWindowEnd_;
    settings.regCWindowStart = regCWindowStart_;
    settings.regCWindowEnd = regCWindowEnd_;
    settings.regCBankRegLo = regCBankRegLo_;
    settings.regCBankRegHi = regCBankRegHi_;
    settings.mainRegionStart = mainRegionStart_;
    settings.mainRegionEnd = mainRegionEnd_;
    settings.xeBankMask = xeBankMask_;
    // When no shadow ranges were recorded, nothing is added to the writer's list.
    if (shadowRanges_)
        for (const QAAddressRange& range : *shadowRanges_) settings.shadowRanges.emplace_back(range.start, range.end);
    settings.shadowStageBase = shadowStageBase_;
    return settings;
}
