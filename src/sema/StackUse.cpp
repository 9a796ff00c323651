// Direct stack-use classification: whether a function's or method's own declaration or body
// uses the qzc software stack (and the one-line reason quoted by later notes), and whether its
// own inline assembly touches the extended-RAM (region C) registers $84 and $85.
//
// Both walks use an explicit work list, so expression chains of any depth cost no stack.
#include <algorithm>
#include <array>
#include <string_view>

#include "common/Format.h"
#include "sema/NodeChildren.h"
#include "sema/SemanticAnalyzer.h"

namespace {

// Zero-page addresses and assembler names through which inline asm reaches the stack pointer.
constexpr std::array<std::string_view, 7> kStackNeedles = {"$82", "$83", "$89", "$8A",
                                                            "QZC_SP_LO", "QZC_SP_HI", "QZC_SP"};
constexpr std::array<std::string_view, 2> kRegionCNeedles = {"$84", "$85"};

constexpr uint64_t kWidestZeroPageLocal = 16;

// True when some line, up to its first ";", contains a needle, ignoring letter case. The
// needles are written in upper case.
template <size_t N>
bool asmLinesMention(const QZAsmBlockNode& block, const std::array<std::string_view, N>& needles) {
    for (const std::string& line : block.lines()) {
        std::string code = line.substr(0, line.find(';'));
        std::transform(code.begin(), code.end(), code.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
        for (std::string_view needle : needles) {
            if (code.find(needle) != std::string::npos) return true;
        }
    }
    return false;
}

// The reason a struct result is passed through a buffer on the qzc stack, if it is.
std::optional<std::string> returnTypeReason(const std::vector<QZTypePtr>& returnTypes) {
    for (const QZTypePtr& type : returnTypes) {
        if (type && type->kind() == QZTypeKind::Struct && type->byteWidth() > 4) {
            return QZFormat("returns a %lu-byte struct by value (retbuf pointer pushed to qzc stack)",
                            type->byteWidth());
        }
    }
    return std::nullopt;
}

}  // namespace

bool QZSemanticAnalyzer::asmBlockTouchesQzcStack(const QZAsmBlockNode& block) {
    return asmLinesMention(block, kStackNeedles);
}

bool QZSemanticAnalyzer::asmBlockTouchesExtendedRamRegs(const QZAsmBlockNode& block) {
    return asmLinesMention(block, kRegionCNeedles);
}

std::optional<std::string> QZSemanticAnalyzer::bodyStackSignalReason(const QZNodePtr& root) {
    std::optional<std::string> reason;
    QZWalkTree(root, [](QZNodeKind) { return true; }, [&](const QZASTNode& node) {
        switch (node.nodeKind()) {
            case QZNodeKind::NewExpr:
                reason = "allocates with 'new' (heap helper pushes to qzc stack)";
                break;
            case QZNodeKind::Delete:
                reason = QZFormat("uses '%@' (refcount helper pushes to qzc stack)",
                                  QZRefStatementWord(static_cast<const QZDeleteNode&>(node).op()));
                break;
            case QZNodeKind::AsmBlock:
                if (asmBlockTouchesQzcStack(static_cast<const QZAsmBlockNode&>(node))) {
                    reason = "inline asm references the qzc software-stack pointer";
                }
                break;
            case QZNodeKind::VariableDecl: {
                const auto& var = static_cast<const QZVariableDeclNode&>(node);
                const QZTypePtr& type = var.declaredType();
                if (type && type->byteWidth() > kWidestZeroPageLocal) {
                    reason = QZFormat("declares local '%@' of %lu bytes (spills past the ZP budget)", var.varName(),
                                      type->byteWidth());
                }
                break;
            }
            default:
                break;
        }
        return reason.has_value();
    });
    return reason;
}

bool QZSemanticAnalyzer::bodyTouchesExtendedRamRegs(const QZNodePtr& root) {
    // Only statements hold asm; the expressions among their parts are met but not entered.
    return QZWalkTree(root, QZNodeHoldsStatements, [](const QZASTNode& node) {
        return node.nodeKind() == QZNodeKind::AsmBlock &&
               asmBlockTouchesExtendedRamRegs(static_cast<const QZAsmBlockNode&>(node));
    });
}

void QZSemanticAnalyzer::classifyStackUse(const QZCallableDecl& decl, const std::string& label,
                                          const std::string& displayName) {
    setDisplayName(label, displayName);
    std::optional<std::string> reason = returnTypeReason(decl.returnTypes());
    if (!reason && decl.body()) reason = bodyStackSignalReason(decl.body());
    if (reason) {
        stackUsingFunctions_.insert(label);
        stackUseReasons_[label] = *reason;
    }
    if (decl.body() && bodyTouchesExtendedRamRegs(decl.body())) regionCLocallyUsing_.insert(label);
}

void QZSemanticAnalyzer::setDisplayName(std::string label, std::string name) {
    displayNameLog_.emplace_back(std::move(label), std::move(name));
}

const std::unordered_map<std::string, std::string>& QZSemanticAnalyzer::labelDisplayNames() const {
    for (auto& [label, name] : displayNameLog_) labelDisplayNames_.insert_or_assign(std::move(label), std::move(name));
    displayNameLog_.clear();
    return labelDisplayNames_;
}

void QZSemanticAnalyzer::classifyFunctionStackUse(const QZFunctionDeclNode& fn, const std::optional<std::string>& label) {
    if (!label) return;
    classifyStackUse(fn, *label, fn.funcName().empty() ? *label : fn.funcName());
}

void QZSemanticAnalyzer::classifyMethodStackUse(const QZMethodDeclNode& method,
                                                const std::optional<std::string>& label) {
    if (!label) return;
    const bool named = currentClassNode_ && !currentClassNode_->className().empty();
    classifyStackUse(method, *label,
                     (named ? currentClassNode_->className() : std::string("?")) + "." +
                         (method.methodName().empty() ? std::string("?") : method.methodName()));
}
