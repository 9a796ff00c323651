// Inline assembly blocks: the text goes into the module as a constant, with placeholders for
// the storage it names.
//
// The addresses of frame-resident locals, of the receiver and of a static instance's variables
// are known only once the code generator has laid out the frame and the data, so the names are
// replaced here by "{{QZLOCAL:id}}" (a value of the function) and "{{QZIVAR:symbol:offset}}",
// which the code generator resolves. Comments are copied untouched.
#include <algorithm>

#include "common/AsmStatements.h"
#include "common/Format.h"
#include "lowering/IRLowering.h"

std::string QZIRLowering::asmTextWithPlaceholders(const std::string& text, const std::vector<std::string>* localNames,
                                                  const std::vector<std::string>* localKeys) {
    // The names are the ones the analysis read in the block's operands (the same reader), so a
    // name is replaced exactly where the analysis decided what it means.
    std::vector<std::string> lines;
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const std::vector<QZAsmStatement> statements = QZAsmStatementsOf(lines);

    std::string out;
    out.reserve(text.size());
    size_t next = 0;  // the first statement not yet copied
    for (size_t index = 0; index < lines.size(); ++index) {
        if (index) out += '\n';
        const std::string& line = lines[index];
        size_t copied = 0;
        for (; next < statements.size() && statements[next].line == index; ++next) {
            const QZAsmStatement& statement = statements[next];
            for (size_t k = 0; k < statement.names.size(); ++k) {
                const size_t at = statement.nameColumns[k];
                out.append(line, copied, at - copied);
                copied = at + statement.names[k].size();
                out += placeholderFor(statement.names[k], localNames, localKeys);
            }
        }
        out.append(line, copied);
    }
    return out;
}

namespace {

// The key of the local a name of a block means: the analysis's key for it, else its spelling.
const std::string& localKeyFor(const std::string& name, const std::vector<std::string>& localNames,
                               const std::vector<std::string>* localKeys) {
    const size_t index = static_cast<size_t>(std::find(localNames.begin(), localNames.end(), name) - localNames.begin());
    return localKeys && index < localKeys->size() ? (*localKeys)[index] : name;
}

}  // namespace

std::string QZIRLowering::placeholderFor(const std::string& name, const std::vector<std::string>* localNames,
                                         const std::vector<std::string>* localKeys) {
    if (name == "__self" && currentSelf)
        return QZFormat("{{QZLOCAL:%lu}}", static_cast<uint64_t>(currentSelf->valueId()));
    // A local declared after the block or in another scope does not hide a global there.
    const bool mayBeLocal =
        !localNames || std::find(localNames->begin(), localNames->end(), name) != localNames->end();
    const std::string& key = localNames ? localKeyFor(name, *localNames, localKeys) : name;
    if (auto pinned = pinnedLocals.find(key); mayBeLocal && pinned != pinnedLocals.end())
        return QZFormat("{{QZLOCAL:%lu}}", static_cast<uint64_t>(pinned->second->valueId()));
    if (staticSelfClassName && currentClassInfo && currentClassInfo->instanceLayout) {
        auto field = currentClassInfo->ivarFieldIndex.find(name);
        const auto& fields = currentClassInfo->instanceLayout->fields();
        if (field != currentClassInfo->ivarFieldIndex.end() && field->second < fields.size())
            return QZFormat("{{QZIVAR:%lu:%u}}", staticDataSymbolForClass(*currentClassInfo),
                            static_cast<uint32_t>(fields[field->second]->byteOffset()));
    }
    return name;
}

namespace {

// The block's lines laid out as they stand in the source: line k of the text is the k-th line
// from the block's `asm` keyword (blank lines kept), each indented to its source column, so that
// the code generator's text of the block shows where each of its lines was written.
std::string asmTextAsWritten(const QZAsmBlockNode& node) {
    const auto& lines = node.lines();
    const auto& starts = node.lineStarts();
    const bool positioned = starts.size() == lines.size();
    std::string text;
    uint64_t textLine = node.location().line();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) {
            text += '\n';
            ++textLine;
        }
        if (positioned) {
            for (; textLine < starts[i].line; ++textLine) text += '\n';
            if (textLine == starts[i].line && starts[i].column > 1) text.append(starts[i].column - 1, ' ');
        }
        text += lines[i];
    }
    return text;
}

}  // namespace

void QZIRLowering::lowerAsmBlockStmt(const QZAsmBlockNode& node) {
    std::string text = asmTextAsWritten(node);
    if (!pinnedLocals.empty() || currentSelf)
        text = asmTextWithPlaceholders(text, node.localNames() ? &*node.localNames() : nullptr, &node.localKeys());

    // Every block keeps its own constant, also when another block has the same text.
    auto bytes = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
    uint64_t constantId = module->addConstant(QZIRConstant::stringConstantWithBytes(bytes));
    std::vector<QZIROperand> operands{QZIROperand::constAggWithConstantId(constantId),
                                      QZIROperand::immIWithType(QZIRType::i16Type(), node.userClobbers()),
                                      QZIROperand::useWithValueId(memToken->valueId())};
    // The pointer whose bank the block needs selected, as the analysis chose it: a fourth operand,
    // the local's value, whose third byte the code generator puts into the data window.
    if (const auto& localNames = node.localNames(); !node.bankPointer().empty() && localNames &&
        std::find(localNames->begin(), localNames->end(), node.bankPointer()) != localNames->end())
        if (auto pinned = pinnedLocals.find(localKeyFor(node.bankPointer(), *localNames, &node.localKeys()));
            pinned != pinnedLocals.end())
            operands.push_back(QZIROperand::useWithValueId(pinned->second->valueId()));
    auto insn = QZIRInsn::make(QZIROpcode::Asm, nullptr, std::move(operands));
    insn->setDbgLoc(irSourcePoint(node.location()));
    insn->setMemoryResult(allocateValueOfType(QZIRType::memoryType(), currentBlock));
    currentBlock->appendInstruction(insn);
    memToken = insn->memoryResult();
}
