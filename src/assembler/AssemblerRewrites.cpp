// Rewrites between iterations: far conditional branches become an inverted branch over a JMP,
// and calls into another bank go through the callee's staging entry.
#include "assembler/Assembler.h"
#include "assembler/InverseBranch.h"
#include "assembler/TextScan.h"
#include "common/Format.h"

#include <algorithm>
#include <cstdint>

using namespace qa_text;

uint64_t QAAssembler::rewriteLongBranches(std::vector<std::string>& lines) {
    // For each source line with a far branch: the replacement texts by the branch's ordinal
    // among the branch records of that line.
    std::map<size_t, std::map<size_t, std::vector<std::string>>> fixes;
    // The mnemonic each rewritten branch was written with, by the same keys.
    std::map<size_t, std::map<size_t, const std::string_view*>> written;
    size_t ordinalLine = SIZE_MAX;
    size_t ordinal = 0;

    uint16_t counter = 0;
    for (const auto& record : parsedLines_) {
        const uint16_t address = counter;
        switch (record.type) {
            case QAParsedLineType::Org:
                counter = record.placedOrigin.value_or(
                    static_cast<uint16_t>(evaluate(record.operand.value_or(""), false)));
                break;
            case QAParsedLineType::Bank:
                counter = bankWindowStart_;
                break;
            case QAParsedLineType::CloakedSegment: {
                if (record.placedOrigin) {
                    counter = *record.placedOrigin;
                    break;
                }
                const std::string operandText = record.operand.value_or("");
                const auto words = splitBlanks(operandText);
                counter = static_cast<uint16_t>(evaluate(words.empty() ? std::string_view() : words[0], false));
                break;
            }
            default:
                counter = static_cast<uint16_t>(counter + record.byteSize);
                break;
        }
        if (record.type != QAParsedLineType::Instruction || !record.mnemonic ||
            !cpu_->isBranchMnemonic(record.mnemonic))
            continue;
        if (record.sourceLine == 0 || record.sourceLine > lines.size()) continue;
        const size_t k = record.sourceLine - 1;
        if (k != ordinalLine) {
            ordinalLine = k;
            ordinal = 0;
        }
        const size_t branchOrdinal = ordinal++;
        if (!record.operand) continue;
        const int64_t target = evaluate(*record.operand, false);
        const auto displacement = static_cast<int16_t>(static_cast<uint16_t>(target - (address + 2)));
        if (displacement >= -128 && displacement <= 127) continue;
        std::vector<std::string> replacement;
        // A branch reads "($3000)" as the expression $3000; the JMP that stands in for it would
        // read it as its indirect form and jump through $3000 instead.
        const std::string jump = QZFormat(record.operand->front() == '(' ? "    JMP 0+%@" : "    JMP %@",
                                          *record.operand);
        if (*record.mnemonic == "BRA") {
            replacement.push_back(jump);
        } else {
            const auto& inverse = QAInverseBranch();
            const std::string label = QZFormat("_qlb_%lu", longBranchCounter_++);
            replacement.push_back(QZFormat("    %@ %@ ; longbr", inverse.at(std::string(*record.mnemonic)), label));
            replacement.push_back(jump);
            replacement.push_back(label + ":");
        }
        fixes[k][branchOrdinal] = std::move(replacement);
        written[k][branchOrdinal] = record.mnemonic.spelling();
    }

    uint64_t replaced = 0;
    // Re-parsing pieces below may evaluate ".space" sizes; the next pass 1 reports those.
    const size_t warningCount = mutableWarnings_.size();
    std::vector<std::pair<size_t, std::vector<std::string>>> edits;
    // Where each replacement line stands: where the line it replaces stood, and for the lines
    // that stand in for a branch, the branch's own mnemonic, which messages name.
    std::vector<std::vector<QASourcePosition>> editPositions;
    ensureLinePositions(lines, std::string());
    for (auto& [k, fix] : fixes) {
        // Rebuild the line piece by piece so that a label in front of the branch and the other
        // pieces of a compound line survive; only the far branch itself is replaced.
        std::vector<std::string> out;
        std::vector<QASourcePosition> outPositions;
        const QASourcePosition original = (*linePositions_)[k];
        size_t branchIndex = 0;
        for (auto& piece : splitCompoundLine(stripComment(lines[k]))) {
            QAParsedLine parsed = parseLine(piece, k + 1);
            const bool isBranch = parsed.type == QAParsedLineType::Instruction && parsed.mnemonic &&
                                  cpu_->isBranchMnemonic(parsed.mnemonic);
            auto replacement = isBranch ? fix.find(branchIndex) : fix.end();
            if (isBranch) ++branchIndex;
            if (replacement == fix.end()) {
                out.push_back(piece);
                outPositions.push_back(original);
                continue;
            }
            if (parsed.label()) {
                // The label exactly as written (">" locals keep their marker).
                const std::string stripped = stripComment(piece);
                out.push_back(std::string(trim(std::string_view(stripped).substr(0, findOutsideQuotes(stripped, ':') + 1))));
                outPositions.push_back(original);
            }
            QASourcePosition standIn = original;
            if (!standIn.writtenMnemonic) standIn.writtenMnemonic = written[k][replacement->first];
            for (auto& text : replacement->second) {
                out.push_back(std::move(text));
                outPositions.push_back(standIn);
            }
        }
        edits.emplace_back(k, std::move(out));
        editPositions.push_back(std::move(outPositions));
        ++replaced;
    }
    // Rebuild the list in one pass: inserting line by line would be quadratic in a long
    // program with many far branches.
    if (!edits.empty()) {
        std::vector<std::string> rebuilt;
        std::vector<QASourcePosition> positions;
        rebuilt.reserve(lines.size() + 3 * edits.size());
        positions.reserve(rebuilt.capacity());
        size_t next = 0;
        for (size_t e = 0; e < edits.size(); ++e) {  // ascending line order
            auto& [k, out] = edits[e];
            for (; next < k; ++next) {
                rebuilt.push_back(std::move(lines[next]));
                positions.push_back((*linePositions_)[next]);
            }
            if (out.empty()) {
                rebuilt.push_back(std::move(lines[k]));
                positions.push_back((*linePositions_)[k]);
            } else {
                for (auto& text : out) rebuilt.push_back(std::move(text));
                positions.insert(positions.end(), editPositions[e].begin(), editPositions[e].end());
            }
            next = k + 1;
        }
        for (; next < lines.size(); ++next) {
            rebuilt.push_back(std::move(lines[next]));
            positions.push_back((*linePositions_)[next]);
        }
        lines = std::move(rebuilt);
        linePositions_ = std::make_shared<std::vector<QASourcePosition>>(std::move(positions));
    }
    mutableWarnings_.resize(warningCount);
    return replaced;
}

uint64_t QAAssembler::rewriteCrossBankCalls(std::vector<std::string>& lines) {
    if (bankIds_.empty() || labelBank_.empty()) return 0;
    std::map<size_t, std::vector<std::pair<std::string, std::string>>> calls;
    int64_t currentBank = 0;
    for (const auto& record : parsedLines_) {
        if (record.type == QAParsedLineType::Bank) {
            auto it = bankIds_.find(record.operand.value_or(""));
            currentBank = it == bankIds_.end() ? 0 : it->second;
            continue;
        }
        if (record.type == QAParsedLineType::Org) {
            currentBank = 0;
            continue;
        }
        if (record.type != QAParsedLineType::Instruction || !record.mnemonic || !record.operand) continue;
        if (*record.mnemonic != "JSR" && *record.mnemonic != "JMP") continue;
        const std::string target(trim(*record.operand));
        auto bank = labelBank_.find(target);
        if (bank == labelBank_.end() || bank->second == currentBank) continue;
        if (record.sourceLine == 0 || record.sourceLine > lines.size()) continue;
        calls[record.sourceLine - 1].emplace_back(*record.mnemonic, target);
    }

    uint64_t count = 0;
    for (auto& [k, pairs] : calls) {
        // The comment is set aside first: a ":" inside it separates no pieces.
        const std::string_view code = withoutComment(lines[k]);
        const std::string comment = lines[k].substr(code.size());
        const std::string line(code);
        std::string rebuilt;
        size_t start = 0;
        bool first = true;
        while (true) {
            const size_t colon = line.find(':', start);
            const std::string_view piece =
                std::string_view(line).substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!first) rebuilt += ':';
            first = false;
            const std::string_view t = trim(piece);
            bool replacedPiece = false;
            for (const auto& [mnemonic, label] : pairs) {
                // Matched as written: the code generator writes upper-case mnemonics, and a call
                // written otherwise stays a direct call.
                if (t.size() <= mnemonic.size() || t.substr(0, mnemonic.size()) != mnemonic || t[mnemonic.size()] != ' ')
                    continue;
                std::string_view after = trim(t.substr(mnemonic.size() + 1));
                size_t cut = 0;
                while (cut < after.size() && !isBlank(after[cut]) && after[cut] != ';') ++cut;
                if (after.substr(0, cut) != label) continue;
                if (!symbols_.contains("_" + label)) {
                    // The call goes through the callee's staging entry, which the text must
                    // define; otherwise the rewritten call would name a label nobody wrote.
                    mutableErrors_.push_back(QZFormat("%@: %@ %@ calls into another bank: a cross-bank call needs a "
                                                      "staging entry '_%@'",
                                                      locationOf(k + 1), mnemonic, label, label));
                    break;
                }
                rebuilt += QZFormat(" %@ _%@", mnemonic, label);
                // Keep the blank before a following ":" so that " : " still separates pieces,
                // and the one before the comment.
                size_t tail = piece.size();
                while (tail > 0 && isBlank(piece[tail - 1])) --tail;
                rebuilt.append(piece.substr(tail));
                ++count;
                replacedPiece = true;
                break;
            }
            if (!replacedPiece) rebuilt.append(piece);
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
        lines[k] = std::move(rebuilt) + comment;
    }
    return count;
}
