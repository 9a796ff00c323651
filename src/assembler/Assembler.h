// QAAssembler: the 6502 assembler object. One instance takes one assembly text through
// assembleSource (macros and includes expanded once, up to eight iterations of pass 1 with the
// cross-bank and long-branch rewrites, then pass 2) and keeps the settings, symbols, parsed lines
// and messages that the image and listing writers read afterwards.
//
// Problems in the assembly text are never exceptions: they are texts in the error and warning
// lists. A message about a line begins "<file>:<line>: ", naming the file and line where the
// text stands as written (through includes, macro bodies and long-branch rewrites).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "assembler/6502.h"
#include "assembler/AddressRange.h"
#include "assembler/RegionParts.h"
#include "assembler/AddressingMode.h"
#include "assembler/Macro.h"
#include "assembler/ParsedLine.h"
#include "assembler/Segment.h"
#include "assembler/SourcePosition.h"
#include "assembler/SymbolTable.h"

struct QADataRun;

class QAAssembler {
public:
#include "AssemblerImageOps.inc"

    QAAssembler();
    static std::unique_ptr<QAAssembler> init() { return std::make_unique<QAAssembler>(); }

    // ---- Assembly (iterations) ----
    // The segments, or nullopt when any error was recorded.
    std::optional<std::vector<QASegment>> assembleSource(const std::string& source,
                                                         const std::string& filename);
    // The segments of the last successful assembleSource (empty otherwise).
    const std::vector<QASegment>& segments() const { return segments_; }

    // ---- Messages ----
    std::vector<std::string> errors() const { return mutableErrors_; }
    // The -D definitions' warnings come first: they stand before the text.
    std::vector<std::string> warnings() const {
        std::vector<std::string> all = definitionWarnings_;
        all.insert(all.end(), mutableWarnings_.begin(), mutableWarnings_.end());
        return all;
    }
    std::vector<std::string>& mutableErrors() { return mutableErrors_; }
    std::vector<std::string>& mutableWarnings() { return mutableWarnings_; }

    // ---- Symbols ----
    void defineSymbol(const std::string& name, const std::string& valueText);
    // The entries of a symbol file: one NAME = VALUE a line, the value "$" and hexadecimal
    // digits or decimal digits, ";" starting a comment. An unreadable file, and each line that
    // is no entry, add a message to `problems` when given and are otherwise left out.
    static std::map<std::string, int64_t> loadSymbolsFromFile(const std::string& path,
                                                              std::vector<std::string>* problems = nullptr);
    // Computed on the first call from the symbol files, else the built-in Atari table; cached.
    const QASymbolTable& platformSymbols();
    const QASymbolTable& symbols() const { return symbols_; }
    QASymbolTable& mutableSymbols() { return symbols_; }

    // ---- Settings ----
    bool verbose() const { return verbose_; }
    void setVerbose(bool v) { verbose_ = v; }
    bool bankedMode() const { return bankedMode_; }
    void setBankedMode(bool v) { bankedMode_ = v; }
    uint8_t xeBankMask() const { return xeBankMask_; }
    void setXeBankMask(uint8_t v) { xeBankMask_ = v; }
    uint16_t bankWindowStart() const { return bankWindowStart_; }
    void setBankWindowStart(uint16_t v) { bankWindowStart_ = v; }
    uint16_t bankWindowEnd() const { return bankWindowEnd_; }
    void setBankWindowEnd(uint16_t v) { bankWindowEnd_ = v; }
    bool hasSplitBanking() const { return hasSplitBanking_; }
    void setHasSplitBanking(bool v) { hasSplitBanking_ = v; }
    uint16_t dataWindowStart() const { return dataWindowStart_; }
    void setDataWindowStart(uint16_t v) { dataWindowStart_ = v; }
    uint16_t dataWindowEnd() const { return dataWindowEnd_; }
    void setDataWindowEnd(uint16_t v) { dataWindowEnd_ = v; }
    uint16_t codeBankReg() const { return codeBankReg_; }
    void setCodeBankReg(uint16_t v) { codeBankReg_ = v; }
    uint16_t dataBankReg() const { return dataBankReg_; }
    void setDataBankReg(uint16_t v) { dataBankReg_ = v; }
    uint16_t regCWindowStart() const { return regCWindowStart_; }
    void setRegCWindowStart(uint16_t v) { regCWindowStart_ = v; }
    uint16_t regCWindowEnd() const { return regCWindowEnd_; }
    void setRegCWindowEnd(uint16_t v) { regCWindowEnd_ = v; }
    uint16_t regCBankRegLo() const { return regCBankRegLo_; }
    void setRegCBankRegLo(uint16_t v) { regCBankRegLo_ = v; }
    uint16_t regCBankRegHi() const { return regCBankRegHi_; }
    void setRegCBankRegHi(uint16_t v) { regCBankRegHi_ = v; }
    uint16_t mainRegionStart() const { return mainRegionStart_; }
    void setMainRegionStart(uint16_t v) { mainRegionStart_ = v; }
    uint16_t mainRegionEnd() const { return mainRegionEnd_; }
    void setMainRegionEnd(uint16_t v) { mainRegionEnd_ = v; }
    const std::vector<std::string>& includePaths() const { return includePaths_; }
    void setIncludePaths(std::vector<std::string> v) { includePaths_ = std::move(v); }
    // When the source is several files joined (each followed by a line feed): their names and
    // line counts in order, so that locations name the file a line came from.
    void setInputFiles(std::vector<std::pair<std::string, uint32_t>> v) { inputFiles_ = std::move(v); }
    const std::optional<std::string>& symbolsFile() const { return symbolsFile_; }
    void setSymbolsFile(std::optional<std::string> v) { symbolsFile_ = std::move(v); }
    const std::optional<std::vector<std::string>>& symbolsFiles() const { return symbolsFiles_; }
    void setSymbolsFiles(std::optional<std::vector<std::string>> v) { symbolsFiles_ = std::move(v); }

    // ---- Working state ----
    const std::map<std::string, QAMacro>& macros() const { return macros_; }
    const std::vector<QAParsedLine>& parsedLines() const { return parsedLines_; }
    // "<file>:<line>" of a parsed line's sourceLine (a line of the expanded text of the last
    // pass 1), as the user wrote it.
    std::string locationOf(uint64_t expandedLine) const;
    // The same without the call a body line was expanded at: the line as written.
    std::string writtenLocationOf(uint64_t expandedLine) const;
    // The address pass 1 gave each parsed line (index for index): ".org", ".bank" and
    // ".cloaked_segment" move the counter, every other line advances it by its size. Records
    // no messages.
    std::vector<uint16_t> parsedLineAddresses();
    uint16_t pc() const { return pc_; }
    const QA6502& cpu() const { return *cpu_; }
    uint64_t longBranchCounter() const { return longBranchCounter_; }
    std::vector<std::string>& listingLines() { return listingLines_; }
    const std::optional<std::string>& lastGlobalLabel() const { return lastGlobalLabel_; }
    void setLastGlobalLabel(std::optional<std::string> v) { lastGlobalLabel_ = std::move(v); }
    const std::optional<std::vector<QAAddressRange>>& codeRegions() const { return codeRegions_; }
    uint64_t currentRegionIndex() const { return currentRegionIndex_; }
    const std::optional<std::vector<QAAddressRange>>& shadowRanges() const { return shadowRanges_; }
    uint16_t shadowStageBase() const { return shadowStageBase_; }
    const std::unordered_map<std::string, int64_t>& bankIds() const { return bankIds_; }
    const std::unordered_map<std::string, int64_t>& labelBank() const { return labelBank_; }

    // ---- Opcode table and addressing modes ----
    QAAddressingMode detectAddressingMode(const std::string& operand, bool isBranch) const;
    void parseInstructionInto(QAParsedLine& line, std::string_view text) const;

    // ---- Source lines ----
    static std::string stripComment(std::string_view text);
    QAParsedLine parseLine(const std::string& text, uint64_t lineNumber);
    // The same, taking over the text as the record's raw text instead of copying it.
    QAParsedLine parseLine(std::string&& text, uint64_t lineNumber);

    // ---- Macros and includes ----
    std::vector<std::string> preprocessSource(const std::string& source, const std::string& filename);
    std::vector<std::string> expandMacro(const std::string& name, const std::string& argumentText) const;
    std::optional<std::string> readIncludeFile(const std::string& name, const std::string& relativeTo);

    // ---- Pass 1 ----
    void pass1(const std::vector<std::string>& lines, const std::string& filename);
    std::optional<std::vector<QAAddressRange>> parseRegionList(const std::optional<std::string>& text,
                                                               const std::string& filename,
                                                               uint64_t lineNumber);
    void syncCurrentRegionToPC();
    void handleSpillPointAt(size_t index, const std::string& filename);

    // ---- Rewrites ----
    uint64_t rewriteLongBranches(std::vector<std::string>& lines);
    uint64_t rewriteCrossBankCalls(std::vector<std::string>& lines);

    // ---- Expressions and operand text ----
    static std::string extractExpression(const std::optional<std::string>& operand, QAAddressingMode mode);
    int64_t evaluateExpression(std::string_view expression);
    int64_t tryEvaluate(const std::optional<std::string>& expression) const;
    static bool isValidIdentifier(std::string_view name);
    // Whether the text before a ':' that starts like a name is a whole label name (not
    // "LDA #1" nor a mnemonic): text joined to the next statement without blanks is no label.
    bool isLabelName(std::string_view name) const;
    // A letter or "_", then letters, digits, "_" and "$": what "name = value" assigns.
    static bool isPlainName(std::string_view name);
    static std::vector<std::string> parseDataList(std::string_view text);
    static std::vector<std::string> splitCompoundLine(std::string_view line);
    std::optional<std::string> scopeLocalLabelsInOperand(const std::optional<std::string>& operand) const;
    // ".byte", ".end" and the like: names an operand leaves unqualified, so no "." label.
    static bool isDirectiveName(std::string_view name);

    // ---- Pass 2 ----
    std::vector<QASegment> pass2();
    void emitInstruction(QAParsedLine& line, QASegment& segment);
    // "<file>:<line>" of the line whose bytes hold the address in the segment (index in the
    // segments of the last successful assembly); empty when no line placed a byte there.
    std::string locationOfAddress(size_t segmentIndex, uint32_t address) const;
    // Whether the last image writer refused the segments (its messages are printed) rather than
    // failed to write the file.
    bool imageRefused() const { return imageRefused_; }
    // A warning at the first PHX, PHY, PLX or PLY the writer (not the compiler) gave, whose
    // opcode is the 65C02's own on that CPU.
    void warnIfReadAs65C02(const QAParsedLine& line, int opcode);
    // Why no opcode fits the line's mode.
    std::string invalidModeMessage(const QAParsedLine& line, std::string_view mnemonic);
    // For a branch, JMP or JSR to ">name" where the text defines the label ">name": that operand
    // is the high byte of name, so the error that says how the label is named ("" otherwise).
    std::string highByteOfGtLabel(const QAParsedLine& line, std::string_view operand) const;
    // Whether the line's operand is where it branches or jumps to (a branch, JMP or JSR).
    static bool isJumpTarget(const QAParsedLine& line);
    // A data item's value, with an error when it does not fit the directive's width.
    int64_t checkedDataValue(const QAParsedLine& line, const std::string& item, const char* directive, int64_t lowest,
                             int64_t highest);

    // Joins a "." label defined in a macro body to the number of the expansion it belongs to
    // (".skip~2"): no name the text writes can hold it.
    static constexpr char kExpansionMark = '~';
    // A label as the text wrote it: without the expansion's mark.
    static std::string_view writtenLabel(std::string_view label);
    // The label a line defines, as the text wrote it (">x", ".x", "x").
    static std::string_view writtenLabelOf(const QAParsedLine& record);

    // Why "*" reads as nothing.
    static constexpr std::string_view kNoProgramCounter =
        "qza has no '*' for the program counter: put a label at the place and use its name";
    // Rounds of pass 1 (each may rewrite far branches and stage cross-bank calls) before pass 2.
    static constexpr int kMaxIterations = 8;
    // Deepest nesting of ".include" files before the include is refused as a cycle.
    static constexpr int maxIncludeDepth = 32;
    // Most lines and bytes that includes and macro calls may add to the text: ten times the
    // largest program seen, so that a fan-out of includes or calls stops with a message long
    // before it exhausts time or memory.
    static constexpr size_t maxExpandedLines = 2'000'000;
    static constexpr size_t maxExpandedBytes = size_t{64} << 20;

private:
    void resetIterationState();
    // Whether a line of the expanded text is a line of a macro body as its definition wrote it.
    bool isMacroBodyLine(uint64_t expandedLine) const;
    // A warning when the text assigns a name that a -D definition gave a value.
    void warnIfReplacingDefinition(const QAParsedLine& record);
    // In the compiler's text, a name assigned in an asm block (or a file one includes) and
    // elsewhere with another value: qza gives it its last value everywhere, so the other
    // block's code, or the compiler's, would read the block's value. Refused at the block's line.
    void refuseAnotherValueInBlock(const QAParsedLine& record, uint64_t earlierLine, std::string_view earlierValue);
    // The value a -D definition gave the name, if one did.
    std::optional<int64_t> definedOnCommandLine(std::string_view name) const;
    void placeRecords(const std::string& filename);
    // Keeps the data run that starts at `index` in one region: one that does not fit what is
    // left of the current region starts the next, the rest of this one left unused. Returns
    // how many lines it put in front of the run, or nothing in the last region, where each line
    // is checked against the region's end.
    std::optional<size_t> placeDataRunWhole(size_t index, const QADataRun& run, bool flowRunsIn);
    // After the overflow error of the code regions: the parts that fill them, largest first.
    void reportWhatFillsTheRegions();
    // An ".org" or ".cloaked_segment" address, with an error when it is no 16-bit address.
    uint16_t checkedOrigin(const QAParsedLine& record, std::string_view operand, const char* directive);
    // Settles the assignments; false after an error (a circle, or a value that does not settle).
    bool fixUpAssignments();
    // Reports each ".org", ".cloaked_segment" and ".space" whose value the settled names change.
    void checkPlacementsSettled();
    void pruneResolvedWarnings();
    // The evaluator proper; messages go to the lists only when report is set.
    int64_t evaluate(std::string_view text, bool report);
    int64_t evaluateLeaf(std::string_view text, bool report);
    // What to write for another assembler's anonymous label ("+", "++", "-", "--") named as an
    // operand.
    static std::string anonymousLabelAdvice(std::string_view text);
    // The value of a run of digits; a run wider than 64 bits is an error (when reporting).
    int64_t number(std::string_view digits, int base, std::string_view text, bool report);
    // 0, with an error (when reporting) that the text's value is past the signed 64 bits.
    int64_t pastRange(std::string_view text, bool report);
    // A "$" (base 16) or "%" (base 2) number, which must be digits to its end.
    int64_t numberLeaf(std::string_view text, int base, bool report);
    // 0, with an error (when reporting) naming the text after the first readLength characters,
    // which no expression reads; base is that of the number read, 0 after a name.
    int64_t unreadText(std::string_view text, size_t readLength, int base, bool report);
    int64_t tryEvaluateView(std::string_view expression) const;
    // Set when a name (a platform symbol or a -D name, the only names known while lines are
    // read) chose a zero-page form in this pass.
    mutable bool zeroPageChosenByName_ = false;
    // Gives the absolute form back to every line whose zero-page form a platform symbol or -D
    // name chose where the text defines that name itself (in the case written, or in another
    // case the written name reaches): the text's own definition is the one the line means.
    void sizeAbsoluteWhereTheTextDefinesTheName();
    // For an undefined name whose "_" form is defined: the note that says to write that form.
    std::string underscoreHint(std::string_view name) const;
    // extractExpression without copying: a view into the operand, or into scratch when the
    // expression had to be rebuilt.
    static std::string_view expressionOf(std::string_view operand, QAAddressingMode mode, std::string& scratch);
    QAAddressingMode detectMode(std::string_view operand) const;
    // An error at the line for a parenthesised operand of a shape the 6502 has no form for.
    void reportMissingIndirectForm(const QAParsedLine& line);
    void parseSourceLine(const std::string& raw, uint64_t lineNumber);
    void reportUnrecognisedLine(const QAParsedLine& record);
    // The text before the "=" of a line (its label left out), empty when it holds none.
    static std::string_view nameBeforeEquals(const QAParsedLine& record);
    // Where each line of `lines` stands; a list that was not made with these lines (a caller
    // that passes its own) counts the lines of the file given.
    void ensureLinePositions(const std::vector<std::string>& lines, const std::string& filename);
    // Appends the lines of one file with includes and macro calls expanded, and where each
    // stands.
    void preprocessAtDepth(const std::string& source, uint32_t fileIndex, int depth, std::vector<std::string>& lines,
                           std::vector<QASourcePosition>& positions);
    // Counts lines that an include or macro call adds; false (after one error naming what was
    // being expanded, at `where`) once the text passes its bound.
    bool admitExpandedLines(size_t lines, size_t bytes, const char* what, const std::string& name,
                            const QASourcePosition& where);
    std::string locationText(const QASourcePosition& position) const;
    // Where line `line` of the main text stands: in the input file it came from.
    QASourcePosition mainTextPosition(uint32_t line) const;
    // The mnemonic a message names for a line: the one the user wrote.
    std::string_view writtenMnemonic(const QAParsedLine& line) const;
    // "<file>:<line>: " for the line being parsed, placed or encoded; empty outside them.
    std::string reportPrefix() const;
    // The "." labels that the lines define, as written.
    static std::set<std::string, std::less<>> localLabelsDefined(const std::vector<std::string>& lines);
    // The line with each of those labels followed by the expansion's mark (comments untouched).
    static std::string markLocalLabels(const std::string& line, const std::set<std::string, std::less<>>& locals,
                                       const std::string& mark);
    // A macro's parameters as one call looks them up: the first of each name, by name, and the
    // lengths the names come in, longest first (a body is scanned once per length, not once per
    // parameter, so a macro of thousands of parameters stays linear in its body).
    struct ParameterIndex {
        std::unordered_map<std::string_view, size_t> firstByName;
        std::vector<size_t> lengthsLongestFirst;
        ParameterIndex(const std::vector<std::string>& names, size_t bound);
    };
    static std::string substituteParameters(std::string_view body, const ParameterIndex& parameters,
                                            const std::vector<std::string>& arguments);
    // An include file as read for this assembly.
    struct IncludedFile {
        std::string canonicalPath;
        std::string text;
        size_t lineCount = 0;
        uint32_t fileIndex = 0;
    };
    // The file an include names, read on its first use in this assembly; nullptr when there
    // is none.
    // `firstDirectory`, when not empty, is looked in before all others: an asm block's
    // includes are looked up beside the qz file the block is written in.
    const IncludedFile* findIncludeOnce(const std::string& name, uint32_t includingFile,
                                        const std::string& firstDirectory = std::string());
    static std::string directoryOf(const std::string& path);
    // The file of that name in the directory (the working directory for ""), as (path, text).
    static std::optional<std::pair<std::string, std::string>> findIncludeIn(const std::string& name,
                                                                            const std::string& directory);
    // The first candidate file for an include, as (path read, text), or none.
    std::optional<std::pair<std::string, std::string>> findIncludeFile(const std::string& name,
                                                                       const std::string& relativeTo) const;

    // Settings.
    bool verbose_ = false;
    bool bankedMode_ = false;
    uint8_t xeBankMask_ = 0;
    uint16_t bankWindowStart_ = 0, bankWindowEnd_ = 0;
    bool hasSplitBanking_ = false;
    uint16_t dataWindowStart_ = 0, dataWindowEnd_ = 0;
    uint16_t codeBankReg_ = 0, dataBankReg_ = 0;
    uint16_t regCWindowStart_ = 0, regCWindowEnd_ = 0;
    uint16_t regCBankRegLo_ = 0, regCBankRegHi_ = 0;
    uint16_t mainRegionStart_ = 0, mainRegionEnd_ = 0;
    std::vector<std::string> includePaths_;
    // The files being included, outermost first, by their canonical paths: a file already on
    // it that is included again would expand without end.
    std::vector<std::string> includeStack_;
    // The names of the files the text came from, the main file first (QASourcePosition::file).
    std::vector<std::string> sourceFiles_;
    // The name each of those files is looked up against for the includes it holds: the main
    // file's name, else the include's name as written.
    std::vector<std::string> lookupNames_;
    std::vector<std::pair<std::string, uint32_t>> inputFiles_;
    // The include files read so far in this assembly, by the directory looked in and name.
    std::unordered_map<std::string, std::unique_ptr<IncludedFile>> includedFiles_;
    // Where each line of the expanded text stands, kept in step with the rewrites. A change
    // makes a new list rather than editing this one, so that pass 1 shares it instead of copying
    // it (a long program has one per line, and the copy was most of a huge page).
    std::shared_ptr<std::vector<QASourcePosition>> linePositions_ = std::make_shared<std::vector<QASourcePosition>>();
    // The same for the lines the last pass 1 parsed (what parsedLines' sourceLine counts).
    std::shared_ptr<const std::vector<QASourcePosition>> passPositions_ = linePositions_;
    // Where this text's ".macro" lines defined each macro: a second definition with another
    // body is refused there.
    std::map<std::string, QASourcePosition> macroDefinedAt_;
    // Expansions of macros whose bodies define "." labels, for their marks.
    mutable uint64_t macroExpansions_ = 0;
    size_t expandedLines_ = 0;
    size_t expandedBytes_ = 0;
    bool expansionStopped_ = false;
    // The main file's line of the .include in an asm block being read, or 0.
    uint32_t blockIncludeLine_ = 0;
    // The expanded line being parsed, placed or encoded (1-based; 0 for none): where an
    // undefined name is reported.
    uint64_t reportLine_ = 0;
    // Names the evaluator found undefined so far (reported or not).
    uint64_t undefinedLookups_ = 0;
    // Divisions by a divisor that is 0 with every name known, so far (reported or not); off
    // while pass 1 places assignments, whose values are final only once they are settled.
    uint64_t divisionsByZero_ = 0;
    bool reportDivisionByZero_ = true;
    // Whether an assignment of this pass 1 used a name not defined where it stands.
    bool assignmentUsesLaterName_ = false;
    std::optional<std::string> symbolsFile_;
    std::optional<std::vector<std::string>> symbolsFiles_;

    // Working state.
    QASymbolTable symbols_;
    std::map<std::string, QAMacro> macros_;
    std::vector<std::string> mutableErrors_;
    std::vector<std::string> mutableWarnings_;
    std::vector<QAParsedLine> parsedLines_;
    // The expanded text of the last assembly that succeeded, as the listing shows it.
    std::vector<std::string> expandedText_;
    // The lines that define macros (each ".macro" line and body line, as written), which the
    // expanded text leaves out and the listing shows where they stand: each with the index of
    // the expanded line it stands before, in text order.
    std::vector<std::pair<size_t, std::string>> definitionLines_;
    uint16_t pc_ = 0;
    const QA6502* cpu_;
    uint64_t longBranchCounter_ = 0;
    std::vector<std::string> listingLines_;
    std::optional<std::string> lastGlobalLabel_;
    std::unordered_set<std::string> ambiguousHexLabelsWarned_;
    std::optional<std::vector<QAAddressRange>> codeRegions_;
    uint64_t currentRegionIndex_ = 0;
    std::optional<std::vector<QAAddressRange>> shadowRanges_;
    uint16_t shadowStageBase_ = 0;
    std::unordered_map<std::string, int64_t> bankIds_;
    std::unordered_map<std::string, int64_t> labelBank_;
    std::vector<QASegment> segments_;
    // For each segment of pass 2, where each line's bytes begin in it (in order).
    struct SegmentLine {
        size_t offset;
        uint64_t sourceLine;
    };
    std::vector<std::vector<SegmentLine>> segmentLines_;
    // The labels written with a leading '>' (by name, without it), and the line of each: filled
    // at the start of pass 2.
    std::unordered_map<std::string, uint64_t> gtLabelLines_;
    bool imageRefused_ = false;
    // Of PHX, PHY, PLX and PLY (by opcode $44 to $74), whether pass 2 warned of the 65C02's.
    std::array<bool, 4> warnedAs65C02_{};

    // Internal.
    std::optional<QASymbolTable> platformSymbols_;
    std::vector<std::pair<std::string, int64_t>> predefinedSymbols_;
    // What working out the -D values said.
    std::vector<std::string> definitionErrors_;
    std::vector<std::string> definitionWarnings_;
    size_t iterationNoteCount_ = 0;
    bool lastRegionOverflowReported_ = false;
    // Tables that fit nowhere by sizes only guessed, each with the lines of those sizes: said
    // once the names are known, unless a guess proved wrong.
    std::vector<std::pair<std::vector<uint64_t>, std::string>> fitsNowhereIfGuessesHold_;
    // Where the overflow error of this pass 1 stands among the errors: what fills the regions
    // follows it.
    size_t regionOverflowErrorIndex_ = 0;
    uint64_t regionOverflowLine_ = 0;
    QARegionParts regionParts_;
    bool insideCloakedSegment_ = false;
    bool insideCodeRegion_ = false;
    // While pass 2 encodes, a name that is still undefined is an error, not a warning.
    bool undefinedIsError_ = false;
    // Whether the text is the 6502 code generator's output (it carries the generator's
    // heading), whose faults are the compiler's rather than the writer's.
    bool textIsGenerated_ = false;
    // Of generated text, the lines (by number, from 1) of inline-assembly blocks, which the
    // user wrote: their faults are the writer's, as in a file.
    std::vector<bool> inlineAsmLines_;
    // Whether a line's faults are the compiler's: generated text outside inline assembly.
    bool lineIsCompilers(uint64_t line) const {
        return textIsGenerated_ && !(line < inlineAsmLines_.size() && inlineAsmLines_[line]);
    }
    // Whether the last round still rewrote far branches, so some may remain out of reach.
    bool longBranchRoundsExhausted_ = false;
    static constexpr std::string_view kGeneratedTextMark = "; Generated by QZ6502Backend";
    static constexpr int kMaxEvaluationDepth = 200;
    int evaluationDepth_ = 0;
    bool evaluationTooDeepReported_ = false;
};
