// The entry of the lowering: one object per program, its passes in a fixed order.
//
// Every signature is made before any body is lowered, so a call finds its callee whatever the
// order of declaration. The module's lists grow in the order things are made: symbols of the
// pre-scans first (in declaration order), then those made on first use while bodies are
// lowered; functions in the order their bodies are lowered.
#include "common/Arena.h"
#include "common/Format.h"
#include "lowering/IRLowering.h"

QZIRModulePtr QZIRLowering::lowerProgram(const std::shared_ptr<QZProgramNode>& program, const std::string& moduleName,
                                         QZDiagnosticEngine& diagnostics) {
    // The module's objects are carved from an arena of its own (see ir/IRAllocation.h).
    QZArenaScope arena;
    QZIRLowering lowering;
    lowering.module = QZIRModule::initWithName(moduleName);
    lowering.diag = &diagnostics;
    const auto& declarations = program->declarations();

    for (const auto& decl : declarations) {
        if (auto cls = QZNodeCast<QZClassDeclNode>(decl)) lowering.classDeclsByName[cls->className()] = cls;
    }
    for (const auto& decl : declarations) {
        auto cls = QZNodeCast<QZClassDeclNode>(decl);
        // A parent is scanned with its first subclass; it is not scanned twice.
        if (cls && !lowering.classesByName.count(cls->className())) lowering.preScanClass(*cls);
    }
    // Each function declaration's symbol as its pre-scan left it, by declaration index.
    std::vector<std::optional<uint64_t>> functionSymbols(declarations.size());
    for (size_t i = 0; i < declarations.size(); ++i) {
        if (declarations[i]->nodeKind() == QZNodeKind::FunctionDecl)
            functionSymbols[i] = lowering.preScanFunction(static_cast<const QZFunctionDeclNode&>(*declarations[i]));
    }
    for (const auto& decl : declarations) {
        if (decl->nodeKind() == QZNodeKind::VariableDecl)
            lowering.preScanGlobalVariable(static_cast<const QZVariableDeclNode&>(*decl));
    }
    lowering.computeReturnsRetainedForProgram(*program);

    for (size_t i = 0; i < declarations.size(); ++i) {
        const auto& decl = declarations[i];
        switch (decl->nodeKind()) {
        case QZNodeKind::FunctionDecl:
            lowering.lowerFunction(static_cast<const QZFunctionDeclNode&>(*decl), functionSymbols[i]);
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
