// The 6502's parenthesised operands and what to write for a shape a mnemonic lacks.
#include "assembler/IndirectForms.h"

#include "assembler/6502.h"
#include "assembler/TextScan.h"
#include "common/Format.h"

using namespace qa_text;

namespace {

// Position of the ")" that closes the "(" at the start of the text, or npos.
size_t closingOfOpeningParenthesis(std::string_view text) {
    // Depth counting skips inner groups: in "((2)+1),Y" the ")" at index 3 only brings depth back
    // to 1, and the one at index 6 brings it to 0 and is returned.
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(') ++depth;
        else if (text[i] == ')' && --depth == 0) return i;
    }
    return std::string_view::npos;
}

// The length test turns the prefix test into equality, so ",Y+1" does not pass for ",Y".
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && startsWithIgnoringCase(a, b);
}

}  // namespace

// The result's inner expression is a view, not a copy, so the operand's text must outlive it.
QAParenthesisedOperand qaParenthesisedOperand(std::string_view operand) {
    const std::string_view text = trim(operand);
    if (text.empty() || text.front() != '(') return {};
    // Only a group that the opening parenthesis closes is read through: in "(2)*(3),Y" the
    // parentheses belong to the expression.
    const size_t close = closingOfOpeningParenthesis(text);
    if (close == std::string_view::npos) return {};
    const std::string_view group = trim(text.substr(1, close - 1));
    // This tail is not trimmed: a blank before or after its comma would match no index and give
    // shape None.
    const std::string_view after = text.substr(close + 1);
    if (equalsIgnoringCase(after, ",Y")) return {QAParenthesisedShape::ThenY, group};
    if (equalsIgnoringCase(after, ",X")) return {QAParenthesisedShape::ThenX, group};
    // Other text after the group makes it part of a larger expression: "(2)*(3),Y" leaves "*(3),Y"
    // here.
    if (!after.empty()) return {};
    // The index inside the group is its last two characters: "$10,X" is cut to "$10".
    if (endsWithIgnoringCase(group, ",X"))
        return {QAParenthesisedShape::IndexedX, trim(group.substr(0, group.size() - 2))};
    if (endsWithIgnoringCase(group, ",Y"))
        return {QAParenthesisedShape::IndexedY, trim(group.substr(0, group.size() - 2))};
    return {QAParenthesisedShape::Indirect, group};
}

std::string qaIndirectShapeMessage(const QA6502& cpu, QAMnemonicRef mnemonic, std::string_view name,
                                   const QAParenthesisedOperand& operand) {
    // No mnemonic has these two shapes, so their reason blames the 6502 rather than the mnemonic.
    const bool noSuchForm =
        operand.shape == QAParenthesisedShape::ThenX || operand.shape == QAParenthesisedShape::IndexedY;
    std::string reason;
    switch (operand.shape) {
        case QAParenthesisedShape::ThenX: reason = "the 6502 has no (address),X form"; break;
        case QAParenthesisedShape::IndexedY: reason = "the 6502 has no (address,Y) form"; break;
        case QAParenthesisedShape::Indirect: reason = QZFormat("%@ has no (address) form", name); break;
        case QAParenthesisedShape::IndexedX: reason = QZFormat("%@ has no (address,X) form", name); break;
        default: reason = QZFormat("%@ has no (address),Y form", name); break;
    }
    const std::string_view e = operand.inner;
    const struct {
        QAAddressingMode mode;
        std::string text;
    } forms[] = {
        {QAAddressingMode::IndexedIndirect, QZFormat("(%@,X) to use the address stored at %@+X", e, e)},
        {QAAddressingMode::IndirectIndexed, QZFormat("(%@),Y to add Y to the address stored at %@", e, e)},
        {QAAddressingMode::Indirect, QZFormat("(%@) to use the address stored at %@", e, e)},
    };
    std::string offered;
    for (const auto& form : forms) {
        // A negative opcode means the mnemonic lacks that mode. For LDA with "($10),X" the first
        // two forms remain, joined as "; write ($10,X) to use ..., or ($10),Y to add ...".
        if (cpu.opcodeForMnemonic(mnemonic, form.mode) < 0) continue;
        offered += offered.empty() ? "; write " : ", or ";
        offered += form.text;
    }
    if (!offered.empty()) return reason + offered;
    // With nothing to offer, a shape the 6502 lacks keeps its reason; for the others the reason
    // would only repeat that the mnemonic has no indirect form.
    return noSuchForm ? QZFormat("%@, and %@ has no indirect form", reason, name)
                      : QZFormat("%@ has no indirect form", name);
}
