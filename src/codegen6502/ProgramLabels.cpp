/*
 * Collects the names and assembler labels a module defines, then answers lookups from those
 * tables. The constructor fills them all from functions, symbols and inline-assembly blocks, and
 * the lookups only read them. The text scan at the end picks names out of an assembly block and
 * asks the finished tables whether each one means something other than the data global it spells.
 */
#include "codegen6502/ProgramLabels.h"

#include <cctype>

#include "codegen6502/FnCtx.h"
#include "codegen6502/InlineAsm.h"
#include "ir/IRModule.h"

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    // The cast matters: std::tolower is undefined for a negative char other than EOF.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// The order of steps matters: labelOf and labelsName consult names_, so it must be complete before
// any label is derived or any global is tested for shadowing.
QZ6502DefinedNames::QZ6502DefinedNames(const QZIRModule& module) {
    for (const auto& fn : module.functions())
        if (!fn->blocks().empty()) names_.insert(fn->name());
    for (const auto& symbol : module.symbols())
        if (symbol->kind == QZIRSymbolKind::DataGlobal || symbol->kind == QZIRSymbolKind::StringLit ||
            symbol->kind == QZIRSymbolKind::VTable)
            names_.insert(symbol->name);
    // ">name:" is the label "name" as well, with no '.' scope.
    QZ6502ForEachAsmBlock(module, [&](const QZIRFunction& fn, const QZIRInsn&, uint64_t, const std::string& text) {
        for (const QZAsmStatement& statement : QZ6502AsmStatementsOfText(text))
            if (!statement.label.empty() && statement.label[0] != '.')
                blockLabelOwners_.try_emplace(statement.label.substr(statement.label[0] == '>' ? 1 : 0), fn.name());
    });
    for (const auto& fn : module.functions())
        if (!fn->blocks().empty()) functionsByLabel_.emplace(labelOf(fn->name()), fn->name());
    for (const std::string& name : names_) labels_.insert(labelOf(name));
    for (const auto& [label, owner] : blockLabelOwners_) labels_.insert(label);
    // Of two labels that differ only in case, the first one the unordered set yields is kept.
    for (const std::string& label : labels_) labelsByLowerName_.try_emplace(lowered(label), label);
    for (const auto& symbol : module.symbols()) {
        if (symbol->kind != QZIRSymbolKind::DataGlobal) continue;
        // The runtime is tested first, so its explanation wins when both apply. In the other case,
        // a global `_foo` beside a defined `foo` is recorded as the label of 'foo'.
        if (QZ6502RuntimeDefines(symbol->name))
            shadowedGlobals_.emplace(symbol->name, "a name the 6502 runtime uses for its own symbol");
        else if (labelsName(symbol->name))
            shadowedGlobals_.emplace(symbol->name, "the label of '" + symbol->name.substr(1) + "'");
    }
}

std::string QZ6502DefinedNames::reachedLabel(const std::string& written) const {
    if (labels_.count(written) || QZ6502RuntimeDefines(written)) return written;
    auto it = labelsByLowerName_.find(lowered(written));
    return it == labelsByLowerName_.end() ? written : it->second;
}

std::optional<std::pair<std::string, std::string>> QZ6502ShadowedNameInAsm(const std::string& text, const QZ6502DefinedNames& names) {
    auto startsName = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
    auto inName = [&](char c) { return startsName(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$'; };
    size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == ';') {
            // Stops on the newline itself, which the next pass steps over.
            at = text.find('\n', at);
            if (at == std::string::npos) break;
            continue;
        }
        // Quoted text names nothing and may hold a ';' of its own.
        if (c == '"') {
            const size_t close = text.find_first_of("\"\n", at + 1);
            // An unclosed quote ends at its line break, so the following lines are still scanned.
            at = close == std::string::npos ? text.size() : close + (text[close] == '"');
            continue;
        }
        // Skips a character literal whole, so 'x' yields no name and ';' starts no comment.
        if (c == '\'' && at + 2 < text.size() && text[at + 2] == '\'') {
            at += 3;
            continue;
        }
        // A name starts after a character that cannot continue one ("$A0" and "#$1F" are numbers).
        if (!startsName(c) || (at > 0 && inName(text[at - 1]))) {
            ++at;
            continue;
        }
        const size_t begin = at;
        while (at < text.size() && inName(text[at])) ++at;
        const std::string_view name(text.data() + begin, at - begin);
        if (auto meaning = names.plainNameMeaning(name)) return std::make_pair(std::string(name), *meaning);
    }
    return std::nullopt;
}

std::string QZ6502FnCtx::labelOf(const std::string& name) const { return QZ6502DefinedNames::labelOf(name, definedNames); }
