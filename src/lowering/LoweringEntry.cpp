// The entry of the lowering: one object per program, its passes in a fixed order.
//
// Every signature is made before any body is lowered, so a call finds its callee whatever the
// order of declaration. The module's lists grow in the order things are made: symbols of the
// pre-scans first (in declaration order), then those made on first use while bodies are
// lowered; functions in the order their bodies are lowered.
#include <algorithm>

#include "common/Arena.h"
#include "common/Format.h"
#include "lowering/IRLowering.h"

QZIRModulePtr QZIRLowering::lowerProgram(const QZNodeRef<QZProgramNode>& program, const std::string& moduleName,
                                         QZDiagnosticEngine& diagnostics, const QZTargetWidths& widths) {
    // The module's objects are carved from an arena of its own (see ir/IRAllocation.h).
    QZArenaScope arena;
    QZIRLowering lowering;
    lowering.module = QZIRModule::initWithName(moduleName);
    lowering.diag = &diagnostics;
    lowering.targetWidths = widths;
    const auto& declarations = program->declarations();
    // Each declaration's kind, read once: every pass below picks its declarations by kind, and
    // would otherwise visit every node of the program again.
    std::vector<QZNodeKind> kinds;
    kinds.reserve(declarations.size());
    for (const auto& decl : declarations) kinds.push_back(decl->nodeKind());

    for (size_t i = 0; i < declarations.size(); ++i) {
        if (kinds[i] == QZNodeKind::EnumDecl) {
            for (const auto& member : static_cast<const QZEnumDeclNode&>(*declarations[i]).members()) {
                lowering.enumMemberValues.try_emplace(member->memberName(), member->resolvedValue());
            }
        }
        if (kinds[i] == QZNodeKind::ProtocolDecl) {
            auto protocol = QZStaticNodeCast<QZProtocolDeclNode>(declarations[i]);
            lowering.protocolDeclsByName[protocol->protocolName()] = protocol;
        }
        if (kinds[i] != QZNodeKind::ClassDecl) continue;
        auto cls = QZStaticNodeCast<QZClassDeclNode>(declarations[i]);
        lowering.classDeclsByName[cls->className()] = cls;
    }
    std::vector<const QZClassDeclNode*> classes;
    for (size_t i = 0; i < declarations.size(); ++i) {
        if (kinds[i] == QZNodeKind::ClassDecl) classes.push_back(&static_cast<const QZClassDeclNode&>(*declarations[i]));
    }
    // A parent is scanned with its first subclass; it is not scanned twice.
    lowering.preScanClasses(classes);
    // Each function declaration's symbol as its pre-scan left it, in declaration order.
    // Nearly every declaration makes a symbol.
    lowering.symbolIdsByName.reserve(declarations.size());
    std::vector<std::optional<uint64_t>> functionSymbols;
    functionSymbols.reserve(static_cast<size_t>(std::count(kinds.begin(), kinds.end(), QZNodeKind::FunctionDecl)));
    for (size_t i = 0; i < declarations.size(); ++i) {
        if (kinds[i] != QZNodeKind::FunctionDecl) continue;
        // As in the main pass below: the next declaration loads while this one is scanned.
        if (i + 1 < declarations.size()) __builtin_prefetch(declarations[i + 1].get());
        functionSymbols.push_back(lowering.preScanFunction(static_cast<const QZFunctionDeclNode&>(*declarations[i])));
    }
    for (size_t i = 0; i < declarations.size(); ++i) {
        if (kinds[i] == QZNodeKind::VariableDecl)
            lowering.preScanGlobalVariable(static_cast<const QZVariableDeclNode&>(*declarations[i]));
    }
    lowering.computeReturnsRetainedForProgram(*program);

    size_t nextFunction = 0;
    for (size_t i = 0; i < declarations.size(); ++i) {
        const auto& decl = declarations[i];
        // The next declaration was last read by the pre-scans, long out of the cache by now:
        // its load overlaps the lowering of this one.
        if (i + 1 < declarations.size()) __builtin_prefetch(declarations[i + 1].get());
        switch (kinds[i]) {
        case QZNodeKind::FunctionDecl:
            lowering.lowerFunction(static_cast<const QZFunctionDeclNode&>(*decl), functionSymbols[nextFunction++]);
            break;
        case QZNodeKind::ClassDecl: lowering.lowerClass(static_cast<const QZClassDeclNode&>(*decl)); break;
        case QZNodeKind::VariableDecl:
        case QZNodeKind::StructDecl:
        case QZNodeKind::Typedef:
        case QZNodeKind::EnumDecl:
        case QZNodeKind::ProtocolDecl:
        case QZNodeKind::UseDecl: break;
        default:
            diagnostics.emitError(QZFormat("lowering: unsupported top-level declaration kind %ld",
                                           static_cast<int64_t>(decl->nodeKind())),
                                  decl->location());
            break;
        }
    }
    if (diagnostics.hasFatalError()) return nullptr;
    return lowering.module;
}
