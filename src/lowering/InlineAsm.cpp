// Inline assembly blocks: the text goes into the module as a constant, with placeholders for
// the storage it names.
//
// The addresses of frame-resident locals, of the receiver and of a static instance's variables
// are known only once the code generator has laid out the frame and the data, so the names are
// replaced here by "{{QZLOCAL:id}}" (a value of the function) and "{{QZIVAR:symbol:offset}}",
// which the code generator resolves. Comments are copied untouched.
#include <algorithm>

#include "common/Format.h"
#include "lowering/IRLowering.h"

namespace {

bool startsName(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool continuesName(char c) { return startsName(c) || (c >= '0' && c <= '9'); }

}  // namespace

std::string QZIRLowering::asmTextWithPlaceholders(const std::string& text,
                                                  const std::vector<std::string>* localNames) {
    // Bytes of multi-byte UTF-8 sequences are never ASCII, so scanning bytes finds exactly the
    // names and comment starts a scan of UTF-16 units would.
    // The first word of a line that is not a label ("loop:") is its mnemonic or directive: a
    // local may be named "LDA" or "sta", and only operands name storage.
    std::string out;
    out.reserve(text.size());
    bool atHead = true;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // A line break, or " : " between two statements of one line, starts a statement.
        if (c == '\n' || (c == ':' && i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t'))) atHead = true;
        if (c == ';') {
            atHead = true;
            size_t end = text.find('\n', i);
            end = end == std::string::npos ? text.size() : end + 1;
            out.append(text, i, end - i);
            i = end;
            continue;
        }
        if (!startsName(c)) {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t start = i;
        while (i < text.size() && continuesName(text[i])) ++i;
        const std::string name = text.substr(start, i - start);
        if (atHead) {
            size_t next = i;
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
            atHead = next < text.size() && text[next] == ':';
            out += name;
            continue;
        }
        // A name after '.' is a label (".loop"), whatever local shares its name.
        if (start > 0 && text[start - 1] == '.') {
            out += name;
            continue;
        }
        if (name == "__self" && currentSelf) {
            out += QZFormat("{{QZLOCAL:%lu}}", static_cast<uint64_t>(currentSelf->valueId()));
            continue;
        }
        // A local declared after the block or in another scope does not hide a global there.
        const bool mayBeLocal =
            !localNames || std::find(localNames->begin(), localNames->end(), name) != localNames->end();
        if (auto pinned = pinnedLocals.find(name); mayBeLocal && pinned != pinnedLocals.end()) {
            out += QZFormat("{{QZLOCAL:%lu}}", static_cast<uint64_t>(pinned->second->valueId()));
            continue;
        }
        if (staticSelfClassName && currentClassInfo && currentClassInfo->instanceLayout) {
            auto field = currentClassInfo->ivarFieldIndex.find(name);
            const auto& fields = currentClassInfo->instanceLayout->fields();
            if (field != currentClassInfo->ivarFieldIndex.end() && field->second < fields.size()) {
                out += QZFormat("{{QZIVAR:%lu:%u}}", staticDataSymbolForClass(*currentClassInfo),
                                static_cast<uint32_t>(fields[field->second]->byteOffset()));
                continue;
            }
        }
        out += name;
    }
    return out;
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
    if (!pinnedLocals.empty() || currentSelf) text = asmTextWithPlaceholders(text, node.localNames() ? &*node.localNames() : nullptr);

    // Every block keeps its own constant, also when another block has the same text.
    auto bytes = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
    uint64_t constantId = module->addConstant(QZIRConstant::stringConstantWithBytes(bytes));
    auto insn = QZIRInsn::make(QZIROpcode::Asm, nullptr,
                               std::vector<QZIROperand>{QZIROperand::constAggWithConstantId(constantId),
                                                        QZIROperand::immIWithType(QZIRType::i16Type(), node.userClobbers()),
                                                        QZIROperand::useWithValueId(memToken->valueId())});
    insn->setDbgLoc(irSourcePoint(node.location()));
    insn->setMemoryResult(allocateValueOfType(QZIRType::memoryType(), currentBlock));
    currentBlock->appendInstruction(insn);
    memToken = insn->memoryResult();
}
