// The entry of the lowering: one object per program, its passes in a fixed order.
//
// Every signature is made before any body is lowered, so a call finds its callee whatever the
// order of declaration. The module's lists grow in the order things are made: symbols of the
// pre-scans first (in declaration order), then those made on first use while bodies are
// lowered; functions in the order their bodies are lowered.
#include "common/Format.h"
#include "lowering/IRLowering.h"

QZIRModulePtr QZIRLowering::lowerProgram(const std::shared_ptr<QZProgramNode>& program, const std::string& moduleName,
                                         QZDiagnosticEngine& diagnostics) {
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
    for (const auto& decl : declarations) {
        if (auto fn = QZNodeCast<QZFunctionDeclNode>(decl)) lowering.preScanFunction(*fn);
    }
    for (const auto& decl : declarations) {
        if (auto var = QZNodeCast<QZVariableDeclNode>(decl)) lowering.preScanGlobalVariable(*var);
    }
    lowering.computeReturnsRetainedForProgram(*program);

    for (const auto& decl : declarations) {
        switch (decl->nodeKind()) {
        case QZNodeKind::FunctionDecl: lowering.lowerFunction(static_cast<const QZFunctionDeclNode&>(*decl)); break;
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
