// Pass 1: parse every line, then give every record its address, defining labels, assignments
// and bank ids, following code regions and spilling code into the next region when one fills.
#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

#include "assembler/Assembler.h"
#include "assembler/InlineAsmMarkers.h"
#include "assembler/AssignmentOrder.h"
#include "assembler/DataRuns.h"
#include "common/AsmStatements.h"
#include "common/HugePages.h"
#include "assembler/TextScan.h"
#include "common/Format.h"

using namespace qa_text;

namespace {

// Whether moving on to the start of region `later` really leaves the current one: with
// overlapping regions that start can lie in an earlier region, and spilling there would never
// end.
bool startLiesAhead(const std::vector<QAAddressRange>& regions, size_t current, size_t later) {
    const uint16_t start = regions[later].start;
    for (size_t i = 0; i < regions.size(); ++i)
        if (regions[i].contains(start)) return i > current;
    return false;
}

bool spillMovesForward(const std::vector<QAAddressRange>& regions, size_t current) {
    return startLiesAhead(regions, current, current + 1);
}

// The directives that place what follows somewhere else than after the bytes before them.
bool placesElsewhere(QAParsedLineType type) {
    switch (type) {
        case QAParsedLineType::Org:
        case QAParsedLineType::Bank:
        case QAParsedLineType::CodeRegions:
        case QAParsedLineType::SpillPoint:
        case QAParsedLineType::CloakedSegment:
        case QAParsedLineType::CloakedSegmentEnd:
        case QAParsedLineType::ShadowRanges:
        case QAParsedLineType::ShadowStage:
            return true;
        default:
            return false;
    }
}

// The lines the auto-spill puts in front of what moves on to the next region: a jump there
// for the flow of code that runs on, and the new origin.
QAParsedLine spillOrigin(uint16_t address, uint64_t lineNumber) {
    QAParsedLine org;
    org.type = QAParsedLineType::Org;
    org.operand = QZFormat("$%04X", address);
    org.rawText = QZFormat("    .org $%04X ; auto-spill", address);
    org.sourceLine = lineNumber;
    return org;
}

QAParsedLine spillJump(const QA6502& cpu, uint16_t address, uint64_t lineNumber) {
    QAParsedLine jump;
    jump.type = QAParsedLineType::Instruction;
    jump.mnemonic = cpu.mnemonicRef("JMP");
    jump.operand = QZFormat("$%04X", address);
    jump.addressingMode = QAAddressingMode::Absolute;
    jump.byteSize = 3;
    jump.rawText = QZFormat("    JMP $%04X ; auto-spill", address);
    jump.sourceLine = lineNumber;
    return jump;
}

// An instruction after which the flow never reaches the next line. A BRK is the compiler's
// stop where no path goes on (after a call that never returns), and the runtime has no BRK
// handler; one that returned would come back two bytes past the BRK, past where a bridge would
// stand, so a bridge after a BRK is never run either way.
bool endsFlow(const QAParsedLine& line) {
    return line.type == QAParsedLineType::Instruction && line.mnemonic &&
           (*line.mnemonic == "JMP" || *line.mnemonic == "RTS" || *line.mnemonic == "RTI" ||
            *line.mnemonic == "BRK");
}

// Room the auto-spill keeps free at the end of a region that is not the last: what the bridge
// and the lines that come before it need.
constexpr uint64_t kSpillMargin = 10;
constexpr uint64_t kBridgeJumpBytes = 3;

// The room a region keeps after a data run for a jump in front of what follows it, should that
// move on: the code's bridge puts one in front of an instruction that the flow reaches through
// the run, or that a label or another line without bytes stands before (the label stays in front
// of the jump); a run that follows one the flow runs through gets its own jump. Nothing follows
// a run that ends the text or that an .org or the like ends.
uint64_t roomForBridgeAfter(const std::vector<QAParsedLine>& lines, size_t end, bool flowRunsIn) {
    bool linesBetween = false;
    size_t next = end;
    for (; next < lines.size(); ++next) {
        const QAParsedLineType type = lines[next].type;
        if (type != QAParsedLineType::Empty && type != QAParsedLineType::Label &&
            type != QAParsedLineType::Assignment && type != QAParsedLineType::Part)
            break;
        linesBetween = true;
    }
    if (next == lines.size()) return 0;
    if (lines[next].type == QAParsedLineType::Instruction)
        return flowRunsIn || linesBetween ? kBridgeJumpBytes : 0;
    if (qaIsDataLine(lines[next])) return flowRunsIn ? kBridgeJumpBytes : 0;
    return 0;
}

std::string sizeNotKnownYet(const std::string& location, std::string_view operand) {
    return QZFormat("%@: the value of '%@' is not known yet where .space uses it: a .space size is taken before the "
                    "text defines any name",
                    location, trim(operand));
}

}  // namespace

void QAAssembler::pass1(const std::vector<std::string>& lines, const std::string& filename) {
    parsedLines_.clear();
    if (parsedLines_.capacity() < lines.size() + lines.size() / 8) {
        // Room for the lines that the auto-spill inserts.
        std::vector<QAParsedLine> fresh;
        fresh.reserve(lines.size() + lines.size() / 8);
        QZAdviseHugePages(fresh.data(), fresh.capacity() * sizeof(QAParsedLine));
        parsedLines_ = std::move(fresh);
    }
    pc_ = 0;
    lastGlobalLabel_.reset();
    codeRegions_.reset();
    currentRegionIndex_ = 0;
    lastRegionOverflowReported_ = false;
    fitsNowhereIfGuessesHold_.clear();
    regionParts_.clear();
    insideCloakedSegment_ = false;
    insideCodeRegion_ = false;
    bankIds_.clear();
    labelBank_.clear();
    ensureLinePositions(lines, filename);
    passPositions_ = linePositions_;
    assignmentUsesLaterName_ = false;
    zeroPageChosenByName_ = false;

    // Phase 1: parsing.
    inlineAsmLines_.assign(textIsGenerated_ ? lines.size() + 1 : 0, false);
    bool insideInlineAsm = false;
    for (size_t index = 0; index < lines.size(); ++index) {
        reportLine_ = index + 1;
        if (textIsGenerated_) {
            const std::string_view text = trim(lines[index]);
            if (text.starts_with(QAInlineAsmStartMarker)) insideInlineAsm = true;
            else if (text == QAInlineAsmEndMarker) insideInlineAsm = false;
            else inlineAsmLines_[index + 1] = insideInlineAsm;
        }
        parseSourceLine(lines[index], index + 1);
    }
    if (zeroPageChosenByName_) sizeAbsoluteWhereTheTextDefinesTheName();

    placeRecords(filename);
    reportWhatFillsTheRegions();
    if (fixUpAssignments()) checkPlacementsSettled();
    reportLine_ = 0;
    pruneResolvedWarnings();
}

namespace {

std::string lowerCased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The name a zero-page operand is ("CIX" of "CIX", "buf" of "buf,X"), or empty when it is a
// number or an expression.
std::string_view zeroPageOperandName(const QAParsedLine& line) {
    if (!line.operand) return {};
    std::string_view text = trim(*line.operand);
    if (line.addressingMode != QAAddressingMode::ZeroPage) text = trim(text.substr(0, text.rfind(',')));
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_')) return {};
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$') return {};
    return text;
}

bool isZeroPageMode(QAAddressingMode mode) {
    return mode == QAAddressingMode::ZeroPage || mode == QAAddressingMode::ZeroPageX ||
           mode == QAAddressingMode::ZeroPageY;
}

QAAddressingMode absoluteFormOf(QAAddressingMode mode) {
    if (mode == QAAddressingMode::ZeroPageX) return QAAddressingMode::AbsoluteX;
    if (mode == QAAddressingMode::ZeroPageY) return QAAddressingMode::AbsoluteY;
    return QAAddressingMode::Absolute;
}

}  // namespace

void QAAssembler::sizeAbsoluteWhereTheTextDefinesTheName() {
    // The lowered names the zero-page lines use, then the text's definitions of those names.
    std::unordered_set<std::string> usedLowered;
    for (const QAParsedLine& line : parsedLines_)
        if (line.type == QAParsedLineType::Instruction && isZeroPageMode(line.addressingMode))
            if (const std::string_view name = zeroPageOperandName(line); !name.empty())
                usedLowered.insert(lowerCased(name));
    if (usedLowered.empty()) return;
    std::unordered_set<std::string> defined, definedLowered;
    for (const QAParsedLine& line : parsedLines_) {
        const std::string* name = line.label();
        if (!name && line.type == QAParsedLineType::Assignment) name = &line.assignName();
        if (!name || !usedLowered.count(lowerCased(*name))) continue;
        defined.insert(*name);
        definedLowered.insert(lowerCased(*name));
    }
    if (defined.empty()) return;
    for (QAParsedLine& line : parsedLines_) {
        if (line.type != QAParsedLineType::Instruction || !isZeroPageMode(line.addressingMode)) continue;
        const std::string_view name = zeroPageOperandName(line);
        if (name.empty()) continue;
        // The name as written reaches the text's definition of that spelling; failing that, a
        // platform symbol or -D name of that spelling; failing that, the one of another case,
        // which the text's definitions take part in too.
        const bool textsOwn = defined.count(std::string(name)) != 0;
        const bool givenAsWritten = definedOnCommandLine(name) || (platformSymbols_ && platformSymbols_->find(name));
        if (!textsOwn && (givenAsWritten || !definedLowered.count(lowerCased(name)))) continue;
        line.addressingMode = absoluteFormOf(line.addressingMode);
        line.byteSize = QAByteSizeForMode(line.addressingMode);
    }
}

std::string_view QAAssembler::writtenLabel(std::string_view label) {
    return label.substr(0, std::min(label.size(), label.find(kExpansionMark)));
}

void QAAssembler::warnIfReplacingDefinition(const QAParsedLine& record) {
    // A -D value is meant to set the name from outside; the text's own assignment takes its
    // place (a name only assigned takes its last value), which the user should hear of.
    for (const auto& [name, value] : predefinedSymbols_) {
        if (name != record.assignName()) continue;
        mutableWarnings_.push_back(QZFormat("%@: '%@ = %@' replaces the value %lld that -D %@ gave the name",
                                            locationOf(record.sourceLine), name, trim(record.assignValue()),
                                            static_cast<long long>(value), name));
        return;
    }
}

namespace {

// Whether a value is written as a plain number: $ and hexadecimal digits, % and binary digits,
// or decimal digits.
bool isPlainNumber(std::string_view text) {
    if (!text.empty() && (text.front() == '$' || text.front() == '%')) text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

void QAAssembler::refuseAnotherValueInBlock(const QAParsedLine& record, uint64_t earlierLine,
                                            std::string_view earlierValue) {
    const bool here = !lineIsCompilers(record.sourceLine), there = !lineIsCompilers(earlierLine);
    if (!here && !there) return;
    const std::string_view value = trim(record.assignValue());
    if (value == earlierValue) return;
    if (isPlainNumber(value) && isPlainNumber(earlierValue) &&
        evaluateExpression(std::string(value)) == evaluateExpression(std::string(earlierValue)))
        return;
    // Said at the block's line: the other may be the compiler's, which the user never wrote.
    const uint64_t blockLine = here ? record.sourceLine : earlierLine;
    const uint64_t otherLine = here ? earlierLine : record.sourceLine;
    const std::string_view blockValue = here ? value : earlierValue, otherValue = here ? earlierValue : value;
    mutableErrors_.push_back(QZFormat("%@: '%@ = %@' gives '%@' another value than '%@ = %@'%@: an assigned name has "
                                      "one value, its last, in every block and in the compiler's code; give each "
                                      "value a name of its own",
                                      locationOf(blockLine), record.assignName(), blockValue, record.assignName(),
                                      record.assignName(), otherValue,
                                      lineIsCompilers(otherLine) ? std::string(" (the compiler's)")
                                                                 : QZFormat(" (at %@)", locationOf(otherLine))));
}

std::optional<int64_t> QAAssembler::definedOnCommandLine(std::string_view name) const {
    for (const auto& [defined, value] : predefinedSymbols_)
        if (defined == name) return value;
    return std::nullopt;
}

bool QAAssembler::isMacroBodyLine(uint64_t expandedLine) const {
    if (expandedLine < 1 || expandedLine > passPositions_->size()) return false;
    const QASourcePosition& at = (*passPositions_)[expandedLine - 1];
    for (const auto& [name, macro] : macros_)
        for (const QASourcePosition& body : macro.bodyPositions)
            if (body.file == at.file && body.line == at.line) return true;
    return false;
}

std::string_view QAAssembler::writtenLabelOf(const QAParsedLine& record) {
    // The text before the line's colon: ">x" and ".x" as written, not as pass 1 qualified them.
    const std::string_view code = trim(withoutComment(record.rawText));
    return writtenLabel(trim(code.substr(0, findOutsideQuotes(code, ':'))));
}

std::string_view QAAssembler::nameBeforeEquals(const QAParsedLine& record) {
    std::string_view code = trim(withoutComment(record.rawText));
    if (record.label()) code = trim(code.substr(findOutsideQuotes(code, ':') + 1));
    const size_t eq = findOutsideQuotes(code, '=');
    return eq == std::string_view::npos ? std::string_view() : trim(code.substr(0, eq));
}

namespace {

// Directives and line forms of other 6502 assemblers, each with what qza has in its place.
struct OtherAssemblersHabit {
    std::string_view word;
    std::string_view advice;
};
constexpr OtherAssemblersHabit kOtherAssemblersHabits[] = {
    {".text", "qza stores text with .string \"text\" (which ends it with a 0 byte) or .byte"},
    {".null", "qza's .string \"text\" stores the text and a 0 byte after it"},
    {".fill", "qza reserves zero bytes with .space n"},
    {".res", "qza reserves zero bytes with .space n"},
    {".ds", "qza reserves zero bytes with .space n"},
    {".if", "qza has no conditional assembly: keep one version of the text, or choose it with -D values"},
    {".ifdef", "qza has no conditional assembly: keep one version of the text, or choose it with -D values"},
    {".ifndef", "qza has no conditional assembly: keep one version of the text, or choose it with -D values"},
    {".else", "qza has no conditional assembly: keep one version of the text, or choose it with -D values"},
    {".elsif", "qza has no conditional assembly: keep one version of the text, or choose it with -D values"},
    {".endif", "qza has no conditional assembly: keep one version of the text, or choose it with -D values"},
    {".fi", "qza has no conditional assembly: keep one version of the text, or choose it with -D values"},
    {".binary", "qza has no binary include: write the bytes as .byte lines"},
    {".incbin", "qza has no binary include: write the bytes as .byte lines"},
    {"#include", "qza includes a file with .include \"name\""},
    {".section", "qza places code with .org address"},
    {".segment", "qza places code with .org address"},
};

}  // namespace

void QAAssembler::reportUnrecognisedLine(const QAParsedLine& record) {
    const std::string_view code = trim(withoutComment(record.rawText));
    if (code.empty()) return;
    const auto words = splitBlanks(record.label() ? trim(code.substr(findOutsideQuotes(code, ':') + 1)) : code);
    const OtherAssemblersHabit* habit = nullptr;
    for (const OtherAssemblersHabit& known : kOtherAssemblersHabits)
        if (!words.empty() && lower(words[0]) == known.word) habit = &known;
    if (habit)
        mutableErrors_.push_back(QZFormat("%@: qza has no %@: %@", locationOf(record.sourceLine), words[0], habit->advice));
    else if (!words.empty() && lower(words[0]) == ".include")
        // Files are read before any body is expanded: the body's copy of the line comes too late.
        mutableErrors_.push_back(QZFormat("%@: an .include in a macro body is not read: qza reads the included files "
                                          "before it expands a call; include the file outside the macro (the body "
                                          "may name the file's labels, but a macro call in a body is not expanded)",
                                          locationOf(record.sourceLine)));
    else if (!words.empty() && words[0].size() > 1 && words[0][0] == '#' && macros_.count(std::string(words[0].substr(1))))
        mutableErrors_.push_back(QZFormat("%@: qza calls a macro by its name alone: write '%@'",
                                          locationOf(record.sourceLine), trim(code.substr(code.find('#') + 1))));
    else if (!words.empty() && (words[0] == "-" || words[0] == "+" || words[0] == "-:" || words[0] == "+:"))
        // An anonymous label, which branches name by '-' and '+'.
        mutableErrors_.push_back(QZFormat("%@: qza has no anonymous labels ('%@' before an instruction): name the "
                                          "label, with a '.' to keep it under the label above it (.back: %@)",
                                          locationOf(record.sourceLine), words[0],
                                          words.size() > 1 ? std::string(code.substr(code.find(words[1]))) : "NOP"));
    else if (!words.empty() && (lower(words[0]) == ".endm" || lower(words[0]) == ".endmacro"))
        mutableErrors_.push_back(QZFormat("%@: qza has no %@: a macro body ends at the first line that starts in "
                                          "column 1",
                                          locationOf(record.sourceLine), words[0]));
    else if (const size_t colon = findOutsideQuotes(code, ':');
             colon != std::string_view::npos && isValidIdentifier(trim(code.substr(0, colon))) &&
             !isLabelName(trim(code.substr(0, colon))))
        mutableErrors_.push_back(QZFormat("%@: '%@': statements on one line are joined with ' : ' (a blank, a colon, a "
                                          "blank), and '%@' before the ':' is %s",
                                          locationOf(record.sourceLine), code, trim(code.substr(0, colon)),
                                          cpu_->isValidMnemonic(trim(code.substr(0, colon))) ? "a mnemonic, not a label"
                                                                                              : "no label"));
    else if (!words.empty() && QZAsmIs65C02Only(words[0]))
        mutableErrors_.push_back(QZFormat("%@: '%@': %@ is a 65C02 instruction, which the qz CPU does not have",
                                          locationOf(record.sourceLine), code, upper(words[0])));
    else if (!words.empty() && words[0].starts_with('*'))
        mutableErrors_.push_back(QZFormat("%@: qza has no '*' for the program counter: write .org and the address "
                                          "to place the code there",
                                          locationOf(record.sourceLine)));
    else if (const std::string_view assigned = nameBeforeEquals(record); isPlainName(assigned))
        // A plain name with nothing after its "=": the name is right, the value is missing.
        mutableErrors_.push_back(QZFormat("%@: '%@ =' assigns no value: write the value after the '='",
                                          locationOf(record.sourceLine), assigned));
    else if (!assigned.empty())
        mutableErrors_.push_back(QZFormat("%@: '%@' is not a name to assign: a name is a letter or '_', then letters, "
                                          "digits, '_' and '$' (and qza has no '=' operator)",
                                          locationOf(record.sourceLine), assigned));
    else if (!words.empty() && macros_.count(std::string(words[0])))
        mutableErrors_.push_back(QZFormat("%@: macro '%@' is called inside a macro body, where calls are not expanded",
                                          locationOf(record.sourceLine), words[0]));
    else
        mutableErrors_.push_back(QZFormat("%@: not a label, instruction, directive, assignment or macro call: '%@'",
                                          locationOf(record.sourceLine), code));
}

void QAAssembler::parseSourceLine(const std::string& raw, uint64_t lineNumber) {
    // Most lines carry no comment: one search settles both the marker and the comment.
    const size_t semicolon = raw.find(';');
    const bool longbr = semicolon != std::string::npos && raw.find("; longbr", semicolon) != std::string::npos;
    auto add = [&](QAParsedLine&& record) {
        if (record.type == QAParsedLineType::Empty) reportUnrecognisedLine(record);
        if (record.type == QAParsedLineType::Instruction && record.operand && !record.operand->empty() &&
            (*record.operand)[0] == '=') {
            // "and = 5": a mnemonic is never a name, so the line reads as AND with operand "= 5".
            mutableErrors_.push_back(QZFormat("%@: '%@' is a mnemonic and cannot be assigned a value",
                                              locationOf(lineNumber), nameBeforeEquals(record)));
        }
        if (!inlineAsmLines_.empty() && inlineAsmLines_[lineNumber] && placesElsewhere(record.type))
            // The rest of the function would follow the block there, away from the code that
            // runs into it.
            mutableErrors_.push_back(QZFormat("%@: '%@' in an asm block places what follows elsewhere, and the rest "
                                              "of the function with it: a block's code and data stay where the block "
                                              "stands",
                                              locationOf(lineNumber), trim(record.rawText)));
        if (longbr) record.isLongbrInverse = true;
        if (record.label()) {
            const std::string& label = *record.label();
            if (isDirectiveName(label))
                // Operands never qualify these names, so the label could not be reached.
                mutableErrors_.push_back(QZFormat("%@: '%@' is the name of a directive and cannot be a label",
                                                  locationOf(lineNumber), label));
            if (!label.empty() && label[0] == '.') {
                if (lastGlobalLabel_) record.setLabel(*lastGlobalLabel_ + label);
            } else if (!record.labelIsLocal && label.rfind("_qlb_", 0) != 0) {
                lastGlobalLabel_ = label;
            }
        }
        // A ".part" name is text, not an expression: a "." in it is no local label.
        if (lastGlobalLabel_ && record.operand && record.type != QAParsedLineType::Part &&
            record.operand->find('.') != std::string::npos)
            record.operand = scopeLocalLabelsInOperand(record.operand);
        // The values of .byte, .word and .long find a "." label as an instruction's operand does
        // (".word .one-1", the jump table of a routine's cases).
        const bool data = record.type == QAParsedLineType::Byte || record.type == QAParsedLineType::Word ||
                          record.type == QAParsedLineType::Long;
        if (data && lastGlobalLabel_) {
            const std::vector<std::string>& values = record.dataValues();
            if (std::any_of(values.begin(), values.end(),
                            [](const std::string& value) { return value.find('.') != std::string::npos; })) {
                std::vector<std::string> scoped;
                scoped.reserve(values.size());
                for (const std::string& value : values) scoped.push_back(*scopeLocalLabelsInOperand(value));
                record.setDataValues(std::move(scoped));
            }
        }
        parsedLines_.push_back(std::move(record));
    };
    const std::string_view code = semicolon == std::string::npos ? std::string_view(raw) : withoutComment(raw);
    // Looking for the colon first spares a search at every blank of the line.
    if (code.find(':') == std::string_view::npos || code.find(" : ") == std::string_view::npos) {
        // The common case: one piece, the whole line without its comment.
        add(parseLine(std::string(code), lineNumber));
        return;
    }
    for (auto& piece : splitCompoundLine(code)) add(parseLine(std::move(piece), lineNumber));
}

void QAAssembler::placeRecords(const std::string& filename) {
    (void)filename;  // locations come from where each line stands
    const bool hasBankWindow = bankWindowStart_ != 0 || bankWindowEnd_ != 0;
    int64_t lastBankId = 0;
    int64_t currentBankId = 0;
    // Each label's first line (a "." label by its qualified name): a second definition is a
    // duplicate, and an assignment after it would silently move the label.
    std::unordered_map<std::string, uint64_t> labelLines;
    // Each assigned name's first line: a label of that name afterwards is a duplicate.
    std::unordered_map<std::string, uint64_t> assignmentLines;
    // Of the compiler's text, each assigned name's first value as written.
    std::unordered_map<std::string, std::string> assignedValues;

    // Data runs are placed whole: the lines before `placedWholeUntil` belong to a run already
    // given its region, those before `lookedAtUntil` were looked at for one.
    size_t placedWholeUntil = 0;
    size_t lookedAtUntil = 0;
    // Whether the last line of bytes is an instruction that lets the flow run on into what
    // follows it.
    bool flowRunsOn = false;

    for (size_t index = 0; index < parsedLines_.size(); ++index) {
        if (QAParsedLine& line = parsedLines_[index]; line.sizeIsGuessed && !line.sizeReported && line.operand) {
            // Every label before the line is placed now: a size that already differs from its
            // guess is the program's fault, said here, before anything is judged by the guess.
            const uint64_t undefinedBefore = undefinedLookups_;
            const int64_t size = evaluate(*line.operand, false);
            if (undefinedLookups_ == undefinedBefore && size != static_cast<int64_t>(line.byteSize)) {
                mutableErrors_.push_back(sizeNotKnownYet(locationOf(line.sourceLine), *line.operand));
                line.sizeReported = true;
            }
        }
        if (codeRegions_ && !insideCloakedSegment_ && insideCodeRegion_ && index >= lookedAtUntil &&
            qaMayStartDataRun(parsedLines_[index])) {
            const QADataRun run = qaDataRunAt(parsedLines_, index);
            lookedAtUntil = run.end;
            if (run.isData) {
                if (const std::optional<size_t> added = placeDataRunWhole(index, run, flowRunsOn)) {
                    placedWholeUntil = run.end + *added;
                    lookedAtUntil = placedWholeUntil;
                }
            }
        }
        {
            QAParsedLine& record = parsedLines_[index];
            // A size that is only a guess is not judged: whether it was right is said once the
            // names it uses are known.
            const bool regionChecks = codeRegions_ && !insideCloakedSegment_ && insideCodeRegion_ &&
                                      record.isEmitting() && index >= placedWholeUntil &&
                                      !record.sizeIsGuessed;
            if (regionChecks) {
                const auto& regions = *codeRegions_;
                const QAAddressRange region = regions[currentRegionIndex_];
                const uint64_t newEnd = static_cast<uint64_t>(pc_) + record.byteSize;
                // Past the region's end already only after a line reported there (a table that
                // fits nowhere, a size found wrong): what follows is not judged again.
                const bool pastTheEnd = static_cast<uint64_t>(pc_) > static_cast<uint64_t>(region.end) + 1;
                if (currentRegionIndex_ + 1 == regions.size()) {
                    if (newEnd > static_cast<uint64_t>(region.end) + 1 && !lastRegionOverflowReported_ && !pastTheEnd) {
                        regionOverflowErrorIndex_ = mutableErrors_.size();
                        regionOverflowLine_ = record.sourceLine;
                        mutableErrors_.push_back(QZFormat(
                            "%@: program exceeds the declared .code_regions (last region ends at $%04X, "
                            "tried to emit past it at PC $%04X). Reduce code size or add a larger region to "
                            "the layout.",
                            locationOf(record.sourceLine), region.end, pc_));
                        lastRegionOverflowReported_ = true;
                    }
                } else if (newEnd + kSpillMargin > static_cast<uint64_t>(region.end) + 1 &&
                           spillMovesForward(regions, currentRegionIndex_)) {
                    const uint16_t nextStart = regions[currentRegionIndex_ + 1].start;
                    const QAParsedLine* previous = index > 0 ? &parsedLines_[index - 1] : nullptr;
                    // After data the flow reaches the line only when it ran into the data.
                    const bool previousEndsFlow =
                        previous && (endsFlow(*previous) || (qaIsDataLine(*previous) && !flowRunsOn));
                    const bool previousIsInverse = previous && previous->isLongbrInverse;
                    const uint64_t lineNumber = record.sourceLine;
                    if (previousEndsFlow || record.type == QAParsedLineType::Space) {
                        parsedLines_.insert(parsedLines_.begin() + static_cast<long>(index),
                                            spillOrigin(nextStart, lineNumber));
                    } else if (!previousIsInverse) {
                        if (static_cast<uint64_t>(pc_) + kBridgeJumpBytes <= static_cast<uint64_t>(region.end) + 1) {
                            parsedLines_.insert(parsedLines_.begin() + static_cast<long>(index),
                                                {spillJump(*cpu_, nextStart, lineNumber),
                                                 spillOrigin(nextStart, lineNumber)});
                        } else if (!pastTheEnd) {
                            mutableErrors_.push_back(
                                QZFormat("%@: region $%04X-$%04X too full for auto-spill JMP bridge at PC $%04X",
                                         locationOf(lineNumber), region.start, region.end, pc_));
                        }
                    }
                }
            }
        }

        QAParsedLine& record = parsedLines_[index];
        reportLine_ = record.sourceLine;
        // Counted here, after any bridge was put in front of it, so that a bridge counts once
        // and the line it moved once.
        if (codeRegions_ && !insideCloakedSegment_ && insideCodeRegion_ && record.isEmitting())
            regionParts_.add(record.byteSize);
        if (record.label()) {
            const std::string& label = *record.label();
            // A "." label is qualified by its global label: twice under one global label is a
            // duplicate as much as a global label or a ">" label twice. Every reference would
            // otherwise reach the last definition, also from the routine of the first.
            if (const auto first = labelLines.find(label); first != labelLines.end()) {
                const std::string here = locationOf(record.sourceLine);
                const std::string there = locationOf(first->second);
                // One written line defined it twice: a line of a macro body that two calls
                // expanded, or of a file included twice.
                std::string message;
                if (writtenLocationOf(record.sourceLine) != writtenLocationOf(first->second))
                    message = QZFormat("%@: duplicate label '%@' (first defined at %@)", here, writtenLabelOf(record), there);
                else if (isMacroBodyLine(record.sourceLine))
                    message = QZFormat("%@: duplicate label '%@': each call of the macro whose body holds it defines "
                                       "it again (a '.' label belongs to its call alone)",
                                       here, writtenLabelOf(record));
                else
                    message = QZFormat("%@: duplicate label '%@': the file that holds it is included more than once",
                                       here, writtenLabelOf(record));
                mutableErrors_.push_back(std::move(message));
            }
            else if (const auto assigned = assignmentLines.find(label); assigned != assignmentLines.end())
                mutableErrors_.push_back(QZFormat("%@: duplicate label '%@' (assigned at %@)",
                                                  locationOf(record.sourceLine), writtenLabelOf(record),
                                                  locationOf(assigned->second)));
            else if (const auto given = definedOnCommandLine(label))
                mutableErrors_.push_back(QZFormat("%@: duplicate label '%@': -D %@ gave the name the value %lld "
                                                  "already: rename the label or leave the -D out",
                                                  locationOf(record.sourceLine), writtenLabelOf(record), label,
                                                  static_cast<long long>(*given)));
            else if (symbols_.contains(label) && !platformSymbols().contains(label))
                mutableErrors_.push_back(QZFormat("%@: duplicate label '%@'", locationOf(record.sourceLine),
                                                  writtenLabelOf(record)));
            symbols_.set(label, pc_);
            labelLines.try_emplace(label, record.sourceLine);
            if (currentBankId != 0) labelBank_[label] = currentBankId;
        }

        // Data the flow runs into is run as instructions, and the flow runs on through it.
        if (record.isEmitting() && record.type == QAParsedLineType::Instruction) flowRunsOn = !endsFlow(record);
        else if (placesElsewhere(record.type)) flowRunsOn = false;
        switch (record.type) {
            case QAParsedLineType::Instruction:
            case QAParsedLineType::Byte:
            case QAParsedLineType::Word:
            case QAParsedLineType::Long:
            case QAParsedLineType::String:
                pc_ = static_cast<uint16_t>(pc_ + record.byteSize);
                break;
            case QAParsedLineType::Space:
                // A size outside one address space would make pass 2 emit an unbounded run.
                if (static_cast<int64_t>(record.byteSize) < 0 || record.byteSize > 0x10000) {
                    mutableErrors_.push_back(QZFormat("%@: invalid .space size '%@' (%lld)",
                                                      locationOf(record.sourceLine), record.operand.value_or(""),
                                                      static_cast<long long>(record.byteSize)));
                    record.byteSize = 0;
                }
                pc_ = static_cast<uint16_t>(pc_ + record.byteSize);
                break;
            case QAParsedLineType::Org:
                pc_ = checkedOrigin(record, record.operand.value_or(""), ".org");
                record.placedOrigin = pc_;
                syncCurrentRegionToPC();
                if (hasBankWindow && bankWindowStart_ <= pc_ && pc_ <= bankWindowEnd_) ++lastBankId;
                currentBankId = 0;
                break;
            case QAParsedLineType::CodeRegions:
                codeRegions_ = parseRegionList(record.operand, filename, record.sourceLine);
                syncCurrentRegionToPC();
                break;
            case QAParsedLineType::SpillPoint:
                handleSpillPointAt(index, filename);
                break;
            case QAParsedLineType::CloakedSegment: {
                const std::string operandText = record.operand.value_or("");
                const auto words = splitBlanks(operandText);
                pc_ = checkedOrigin(record, words.empty() ? std::string_view() : words[0], ".cloaked_segment");
                record.placedOrigin = pc_;
                syncCurrentRegionToPC();
                insideCloakedSegment_ = true;
                break;
            }
            case QAParsedLineType::CloakedSegmentEnd:
                insideCloakedSegment_ = false;
                break;
            case QAParsedLineType::Part:
                regionParts_.begin(record.operand.value_or(""));
                break;
            case QAParsedLineType::ShadowRanges:
                shadowRanges_ = parseRegionList(record.operand, filename, record.sourceLine);
                break;
            case QAParsedLineType::ShadowStage: {
                const int64_t value = evaluateExpression(record.operand.value_or(""));
                if (value < 0 || value >= 65536)
                    mutableErrors_.push_back(QZFormat("%@: invalid .shadow_stage address '%@'",
                                                      locationOf(record.sourceLine), record.operand.value_or("")));
                else
                    shadowStageBase_ = static_cast<uint16_t>(value);
                break;
            }
            case QAParsedLineType::Bank: {
                const std::string name = record.operand.value_or("");
                auto [it, inserted] = bankIds_.try_emplace(name, lastBankId + 1);
                if (inserted) lastBankId = it->second;
                symbols_.set("__bank_" + name, it->second);
                currentBankId = it->second;
                pc_ = bankWindowStart_;
                syncCurrentRegionToPC();
                break;
            }
            case QAParsedLineType::Assignment: {
                if (auto label = labelLines.find(record.assignName()); label != labelLines.end()) {
                    mutableErrors_.push_back(QZFormat("%@: '%@' is a label (defined at %@) and cannot be assigned",
                                                      locationOf(record.sourceLine), record.assignName(),
                                                      locationOf(label->second)));
                    break;
                }
                if (assignmentLines.try_emplace(record.assignName(), record.sourceLine).second) {
                    warnIfReplacingDefinition(record);
                    if (textIsGenerated_) assignedValues.try_emplace(record.assignName(), trim(record.assignValue()));
                } else if (textIsGenerated_) {
                    refuseAnotherValueInBlock(record, assignmentLines[record.assignName()],
                                              assignedValues[record.assignName()]);
                }
                const uint64_t undefinedBefore = undefinedLookups_;
                reportDivisionByZero_ = false;
                symbols_.set(record.assignName(), evaluateExpression(record.assignValue()));
                reportDivisionByZero_ = true;
                if (undefinedLookups_ != undefinedBefore) assignmentUsesLaterName_ = true;
                if (labelBank_.empty()) break;
                const std::string value(trim(record.assignValue()));
                if (auto it = labelBank_.find(value); it != labelBank_.end()) {
                    const int64_t bank = it->second;
                    labelBank_[record.assignName()] = bank;
                }
                break;
            }
            default:
                break;
        }
    }
}

std::optional<size_t> QAAssembler::placeDataRunWhole(size_t index, const QADataRun& run, bool flowRunsIn) {
    const auto& regions = *codeRegions_;
    // In the last region each line is checked against its end, as code is.
    if (currentRegionIndex_ + 1 >= regions.size()) return std::nullopt;
    if (!spillMovesForward(regions, currentRegionIndex_)) return 0;
    const QAAddressRange region = regions[currentRegionIndex_];
    const uint64_t regionEnd = static_cast<uint64_t>(region.end) + 1;
    const uint64_t runEnd = static_cast<uint64_t>(pc_) + run.bytes;
    if (runEnd + kBridgeJumpBytes <= regionEnd) return 0;
    // The run may fill the region to its end when nothing after it needs a bridge here.
    // A call comes back after its arguments, so the flow runs on through them.
    const uint64_t keptAfter = roomForBridgeAfter(parsedLines_, run.end, flowRunsIn || run.isCallWithArguments);
    if (runEnd + keptAfter <= regionEnd) return 0;

    // It starts the first later region that holds it whole, with the room kept after it where
    // that region is not the last; the regions passed over stay unused.
    const uint64_t lineNumber = parsedLines_[index].sourceLine;
    size_t target = currentRegionIndex_ + 1;
    bool fits = false;
    for (size_t later = currentRegionIndex_ + 1; later < regions.size() && startLiesAhead(regions, currentRegionIndex_, later);
         ++later) {
        const uint64_t room = static_cast<uint64_t>(regions[later].end) - regions[later].start + 1;
        if (run.bytes + (later + 1 == regions.size() ? 0 : keptAfter) <= room) {
            target = later;
            fits = true;
            break;
        }
    }
    const uint64_t left = regionEnd - std::min<uint64_t>(pc_, regionEnd);
    // A size that is only a guess still places the run, but that it fits nowhere is said only once
    // the names are known to keep the guess: a wrong guess is an error of its own, and the run
    // stays here in one piece meanwhile.
    std::vector<uint64_t> guessedLines;
    if (!fits && !run.sizeKnown)
        for (size_t line = index; line < run.end; ++line)
            if (parsedLines_[line].sizeIsGuessed) guessedLines.push_back(parsedLines_[line].sourceLine);
    if (!fits) {
        const bool oneLater = currentRegionIndex_ + 2 == regions.size();
        std::string laterRegions;
        for (size_t later = currentRegionIndex_ + 1; later < regions.size(); ++later)
            laterRegions += QZFormat("%s$%04X-$%04X", later == currentRegionIndex_ + 1 ? "" : ", ", regions[later].start,
                                     regions[later].end);
        std::string message = QZFormat(
            "%@: the data %@takes %lu bytes, more than the %lu left %@in region $%04X-$%04X%@ and more than %@ "
            "holds: a table is placed in one piece, so it fits nowhere. Make it smaller or give the layout a larger "
            "region.",
            locationOf(lineNumber), run.label ? QZFormat("at '%@' ", writtenLabelOf(parsedLines_[index])) : std::string(),
            run.bytes, left - std::min(left, keptAfter), keptAfter ? "for it " : "", region.start, region.end,
            keptAfter ? QZFormat(" (%lu more are kept for the jump to the code after it)", keptAfter) : std::string(),
            oneLater ? QZFormat("the next region %@", laterRegions) : QZFormat("any later region (%@)", laterRegions));
        if (guessedLines.empty()) {
            mutableErrors_.push_back(std::move(message));
        } else {
            fitsNowhereIfGuessesHold_.push_back({std::move(guessedLines), std::move(message)});
            return 0;
        }
    }
    const uint16_t start = regions[target].start;
    // The run moves on whole; a jump goes in front of it only when code runs into its bytes,
    // which then run from the next region as they ran here.
    std::vector<QAParsedLine> added;
    if (flowRunsIn) {
        if (static_cast<uint64_t>(pc_) + kBridgeJumpBytes <= regionEnd)
            added.push_back(spillJump(*cpu_, start, lineNumber));
        else if (static_cast<uint64_t>(pc_) <= regionEnd)
            mutableErrors_.push_back(QZFormat("%@: region $%04X-$%04X too full for auto-spill JMP bridge at PC $%04X",
                                              locationOf(lineNumber), region.start, region.end, pc_));
    }
    added.push_back(spillOrigin(start, lineNumber));
    // What the move leaves unused: the rest of this region and the regions passed over.
    uint64_t unused = left - std::min(left, added.size() == 2 ? kBridgeJumpBytes : 0);
    for (size_t passed = currentRegionIndex_ + 1; passed < target; ++passed)
        unused += static_cast<uint64_t>(regions[passed].end) - regions[passed].start + 1;
    regionParts_.leaveUnused(unused);
    const size_t count = added.size();
    parsedLines_.insert(parsedLines_.begin() + static_cast<long>(index), std::make_move_iterator(added.begin()),
                        std::make_move_iterator(added.end()));
    return count;
}

void QAAssembler::reportWhatFillsTheRegions() {
    if (!lastRegionOverflowReported_ || !regionParts_.hasNamedParts() || !codeRegions_) return;
    const size_t at = std::min(regionOverflowErrorIndex_ + 1, mutableErrors_.size());
    mutableErrors_.insert(mutableErrors_.begin() + static_cast<long>(at),
                          QZFormat("%@: %@", locationOf(regionOverflowLine_), regionParts_.summary(*codeRegions_)));
}

uint16_t QAAssembler::checkedOrigin(const QAParsedLine& record, std::string_view operand, const char* directive) {
    // Keeping the low 16 bits would place the code somewhere the text does not say.
    const int64_t value = evaluateExpression(operand);
    if (value < 0 || value > 0xFFFF)
        mutableErrors_.push_back(QZFormat("%@: address out of range (%lld) — %s %@", locationOf(record.sourceLine),
                                          static_cast<long long>(value), directive, trim(operand)));
    return static_cast<uint16_t>(value);
}

bool QAAssembler::fixUpAssignments() {
    std::vector<size_t> assignments;
    for (size_t i = 0; i < parsedLines_.size(); ++i)
        if (parsedLines_[i].type == QAParsedLineType::Assignment) assignments.push_back(i);
    if (assignments.empty()) return true;

    // When an assignment used a name not yet defined where pass 1 placed it, evaluating in the
    // order of dependence settles every name in one go, however the text orders them; a name
    // that depends on itself has no value, so a circle is an error. (Without such a use there
    // is no circle, and the one sweep below confirms the values.)
    if (assignmentUsesLaterName_) {
        const QAAssignmentOrder order = qaOrderAssignments(parsedLines_, assignments);
        if (!order.circle.empty()) {
            std::string names;
            for (size_t at : order.circle) names += (names.empty() ? "" : " -> ") + parsedLines_[at].assignName();
            mutableErrors_.push_back(QZFormat("%@: circular assignment: %@",
                                              locationOf(parsedLines_[order.circle.front()].sourceLine), names));
            return false;
        }
        std::unordered_map<size_t, int64_t> valueAt;
        for (size_t at : order.order) {
            const int64_t value = evaluate(parsedLines_[at].assignValue(), false);
            symbols_.set(parsedLines_[at].assignName(), value);
            valueAt[at] = value;
        }
        // A sweep starts with each name at its last assignment's value, whichever order set it.
        for (size_t at : assignments) symbols_.set(parsedLines_[at].assignName(), valueAt[at]);
    }

    // Then sweeps in text order (a name assigned more than once takes its last value) until no
    // assignment gives another value than in the sweep before; a value that a further sweep
    // would still change is never used.
    std::vector<int64_t> previous(assignments.size());
    for (size_t i = 0; i < assignments.size(); ++i)
        previous[i] = symbols_.find(parsedLines_[assignments[i]].assignName()).value_or(0);
    std::optional<size_t> unsettled;
    std::vector<size_t> dividingByZero;
    for (size_t sweep = 0; sweep <= assignments.size(); ++sweep) {
        unsettled.reset();
        dividingByZero.clear();
        for (size_t i = 0; i < assignments.size(); ++i) {
            const QAParsedLine& record = parsedLines_[assignments[i]];
            // Reported once already, where pass 1 placed the line.
            const uint64_t divisionsBefore = divisionsByZero_;
            const int64_t value = evaluate(record.assignValue(), false);
            if (divisionsByZero_ != divisionsBefore) dividingByZero.push_back(i);
            symbols_.set(record.assignName(), value);
            if (value != previous[i] && !unsettled) unsettled = i;
            previous[i] = value;
        }
        if (!unsettled) {
            // The settled values are final: a division by zero among them is the text's.
            for (size_t i : dividingByZero) {
                const QAParsedLine& record = parsedLines_[assignments[i]];
                mutableErrors_.push_back(QZFormat("%@: division by zero in '%@'", locationOf(record.sourceLine),
                                                  trim(record.assignValue())));
            }
            return dividingByZero.empty();
        }
    }
    const QAParsedLine& record = parsedLines_[assignments[*unsettled]];
    mutableErrors_.push_back(QZFormat("%@: the value of '%@' does not settle after %lu sweeps of the assignments",
                                      locationOf(record.sourceLine), record.assignName(),
                                      static_cast<uint64_t>(assignments.size() + 1)));
    return false;
}

void QAAssembler::checkPlacementsSettled() {
    // An origin or a size is used while pass 1 places the lines, before the names further
    // down have their values; one that the settled names would change placed code where the
    // program does not say.
    // The .space lines whose guessed size was found wrong.
    std::unordered_set<uint64_t> wrongGuesses;
    for (const QAParsedLine& record : parsedLines_) {
        if (record.sizeReported) wrongGuesses.insert(record.sourceLine);
        const char* directive = nullptr;
        std::string_view operand = record.operand ? std::string_view(*record.operand) : std::string_view();
        bool changed = false;
        switch (record.type) {
            case QAParsedLineType::Org:
            case QAParsedLineType::CloakedSegment: {
                if (!record.placedOrigin) continue;
                if (record.type == QAParsedLineType::CloakedSegment) {
                    const auto words = splitBlanks(operand);
                    operand = words.empty() ? std::string_view() : words[0];
                }
                directive = record.type == QAParsedLineType::Org ? ".org" : ".cloaked_segment";
                changed = static_cast<uint16_t>(evaluate(operand, false)) != *record.placedOrigin;
                break;
            }
            case QAParsedLineType::Space: {
                if (record.sizeReported) continue;
                directive = ".space";
                const int64_t size = evaluate(operand, false);
                // A size out of range was reported where it was placed, unless a guess was
                // placed there.
                changed = size >= 0 && size <= 0x10000 ? static_cast<uint64_t>(size) != record.byteSize
                                                       : record.sizeIsGuessed;
                break;
            }
            default:
                continue;
        }
        if (!changed) continue;
        // A size is taken while the line is parsed, before the text defines any name.
        const char* reason = record.type == QAParsedLineType::Space ? "a .space size is taken before the text defines any name"
                                                                    : "it depends on lines further down";
        mutableErrors_.push_back(QZFormat("%@: the value of '%@' is not known yet where %s uses it: %s",
                                          locationOf(record.sourceLine), trim(operand), directive, reason));
        if (record.type == QAParsedLineType::Space) wrongGuesses.insert(record.sourceLine);
    }
    // A table placed by guessed sizes that were all right fits nowhere indeed.
    for (auto& [guessedLines, message] : fitsNowhereIfGuessesHold_)
        if (std::none_of(guessedLines.begin(), guessedLines.end(),
                         [&](uint64_t line) { return wrongGuesses.contains(line); }))
            mutableErrors_.push_back(std::move(message));
}

void QAAssembler::pruneResolvedWarnings() {
    if (mutableWarnings_.empty()) return;
    static constexpr std::string_view kMarker = "undefined symbol '";
    std::vector<std::string> kept;
    kept.reserve(mutableWarnings_.size());
    for (auto& warning : mutableWarnings_) {
        const size_t at = warning.find(kMarker);
        if (at != std::string::npos) {
            const size_t nameStart = at + kMarker.size();
            const size_t nameEnd = warning.find('\'', nameStart);
            if (nameEnd != std::string::npos) {
                const std::string_view name(warning.data() + nameStart, nameEnd - nameStart);
                // A reference made before its definition (also one that differs only in case,
                // which the evaluator resolves) is no problem once the name is known.
                if (symbols_.contains(name) || symbols_.findIgnoringCase(name)) continue;
            }
        }
        kept.push_back(std::move(warning));
    }
    mutableWarnings_ = std::move(kept);
}

void QAAssembler::syncCurrentRegionToPC() {
    insideCodeRegion_ = false;
    if (!codeRegions_) return;
    for (size_t i = 0; i < codeRegions_->size(); ++i) {
        if ((*codeRegions_)[i].contains(pc_)) {
            currentRegionIndex_ = i;
            insideCodeRegion_ = true;
            return;
        }
    }
}

std::optional<std::vector<QAAddressRange>> QAAssembler::parseRegionList(const std::optional<std::string>& text,
                                                                        const std::string& filename,
                                                                        uint64_t lineNumber) {
    (void)filename;  // the location comes from where the line stands
    if (!text || text->empty()) return std::nullopt;
    std::vector<QAAddressRange> ranges;
    size_t start = 0;
    while (start <= text->size()) {
        size_t comma = text->find(',', start);
        if (comma == std::string::npos) comma = text->size();
        const std::string_view item = trim(std::string_view(*text).substr(start, comma - start));
        start = comma + 1;
        if (item.empty()) continue;
        const size_t dash = item.find('-');
        if (dash == std::string_view::npos) {
            mutableErrors_.push_back(QZFormat("%@: malformed .code_regions entry '%@' (expected $START-$END)",
                                              locationOf(lineNumber), item));
            return std::nullopt;
        }
        const int64_t first = evaluateExpression(trim(item.substr(0, dash)));
        const int64_t last = evaluateExpression(trim(item.substr(dash + 1)));
        if (first < 0 || last < 0 || last < first) {
            mutableErrors_.push_back(
                QZFormat("%@: invalid .code_regions range '%@'", locationOf(lineNumber), item));
            return std::nullopt;
        }
        ranges.push_back({static_cast<uint16_t>(first), static_cast<uint16_t>(last)});
    }
    return ranges;
}

void QAAssembler::handleSpillPointAt(size_t index, const std::string& filename) {
    (void)filename;
    if (!codeRegions_ || currentRegionIndex_ + 1 >= codeRegions_->size()) return;
    const QAAddressRange region = (*codeRegions_)[currentRegionIndex_];
    uint64_t sum = 0;
    bool overflows = false;
    for (size_t i = index + 1; i < parsedLines_.size(); ++i) {
        const auto type = parsedLines_[i].type;
        if (type == QAParsedLineType::SpillPoint || type == QAParsedLineType::Org) break;
        sum += parsedLines_[i].byteSize;
        if (static_cast<uint64_t>(pc_) + sum > static_cast<uint64_t>(region.end) + 1) {
            overflows = true;
            break;
        }
    }
    if (!overflows) return;
    const uint16_t nextStart = (*codeRegions_)[currentRegionIndex_ + 1].start;
    QAParsedLine& record = parsedLines_[index];
    record.type = QAParsedLineType::Org;
    record.operand = QZFormat("$%04X", nextStart);
    pc_ = nextStart;
    ++currentRegionIndex_;
}
