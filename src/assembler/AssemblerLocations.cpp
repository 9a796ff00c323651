// Locations in messages: each line of the expanded text keeps where it stands in the files as
// written, and every message about a line names that file and line.
#include "assembler/Assembler.h"
#include "common/Format.h"

std::string QAAssembler::locationText(const QASourcePosition& position) const {
    auto fileName = [&](uint32_t index) {
        return index < sourceFiles_.size() ? sourceFiles_[index] : std::string();
    };
    // A body line stands at its call: "p.asm:20: in macro 'inc16' (p.asm:12)", once per call
    // that expanded it, each call a place of its own.
    if (position.macroName)
        return QZFormat("%@:%lu: in macro '%@' (%@:%lu)", fileName(position.callFile),
                        static_cast<uint64_t>(position.callLine), *position.macroName, fileName(position.file),
                        static_cast<uint64_t>(position.line));
    // A line of a file an asm block includes names the block's line too, where the compiler's
    // diagnostics find the block's qz line.
    if (position.blockIncludeLine)
        return QZFormat("%@:%lu (included at %@:%lu)", fileName(position.file), static_cast<uint64_t>(position.line),
                        fileName(0), static_cast<uint64_t>(position.blockIncludeLine));
    return QZFormat("%@:%lu", fileName(position.file), static_cast<uint64_t>(position.line));
}

std::string QAAssembler::writtenLocationOf(uint64_t expandedLine) const {
    if (expandedLine < 1 || expandedLine > passPositions_->size()) return locationOf(expandedLine);
    QASourcePosition written = (*passPositions_)[expandedLine - 1];
    written.macroName = nullptr;
    return locationText(written);
}

std::string QAAssembler::locationOf(uint64_t expandedLine) const {
    if (expandedLine >= 1 && expandedLine <= passPositions_->size())
        return locationText((*passPositions_)[expandedLine - 1]);
    return QZFormat("%@:%lu", sourceFiles_.empty() ? std::string() : sourceFiles_[0], expandedLine);
}

std::string QAAssembler::reportPrefix() const { return reportLine_ == 0 ? std::string() : locationOf(reportLine_) + ": "; }

std::string_view QAAssembler::writtenMnemonic(const QAParsedLine& line) const {
    if (line.sourceLine >= 1 && line.sourceLine <= passPositions_->size())
        if (const std::string_view* written = (*passPositions_)[line.sourceLine - 1].writtenMnemonic) return *written;
    return line.mnemonic.value_or(std::string_view());
}

void QAAssembler::ensureLinePositions(const std::vector<std::string>& lines, const std::string& filename) {
    if (!sourceFiles_.empty() && linePositions_->size() == lines.size()) return;
    // Lines that did not come from preprocessSource: they are the lines of the file named.
    const std::string name = !filename.empty() || sourceFiles_.empty() ? filename : sourceFiles_[0];
    sourceFiles_.assign(1, name);
    lookupNames_.assign(1, name);
    auto positions = std::make_shared<std::vector<QASourcePosition>>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) (*positions)[i] = {0, static_cast<uint32_t>(i + 1), nullptr};
    linePositions_ = std::move(positions);
}

QASourcePosition QAAssembler::mainTextPosition(uint32_t line) const {
    // The inputs after the first are files 1, 2, ... of the list (see preprocessSource).
    uint32_t first = 0;
    for (size_t input = 0; input + 1 < inputFiles_.size(); ++input) {
        if (line <= first + inputFiles_[input].second) return {static_cast<uint32_t>(input), line - first, nullptr};
        first += inputFiles_[input].second;
    }
    const uint32_t last = inputFiles_.empty() ? 0 : static_cast<uint32_t>(inputFiles_.size() - 1);
    return {last, line - first, nullptr};
}
