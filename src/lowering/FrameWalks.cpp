// The tree walks that feed the frame layout: which names have their address taken, are named in
// assembly text or serve as a variadic cursor, and which declarations ask for a frame slot.
//
// The walks keep their own stack instead of recursing, so a deeply nested body cannot exhaust
// the native stack; children are visited in source order, which the declaration walks need
// (a later declaration of a name replaces an earlier one).
#include <functional>

#include "frontend/PointerType.h"
#include "lowering/AsmIdentifiers.h"
#include "lowering/IRLowering.h"

namespace {

using ChildLister = std::function<void(const QZNodePtr&, std::vector<QZNodePtr>&)>;

// Visits every node that `children` leads to from root, parents before children, siblings in
// the order listed.
void walkPreorder(const QZNodePtr& root, const ChildLister& children, const std::function<void(const QZNodePtr&)>& visit) {
    std::vector<QZNodePtr> pending;
    std::vector<QZNodePtr> listed;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
        QZNodePtr node = pending.back();
        pending.pop_back();
        visit(node);
        listed.clear();
        children(node, listed);
        for (auto child = listed.rbegin(); child != listed.rend(); ++child) {
            if (*child) pending.push_back(*child);
        }
    }
}

void appendAll(std::vector<QZNodePtr>& out, const QZNodeList& nodes) { out.insert(out.end(), nodes.begin(), nodes.end()); }

// The children the address walk enters; for-in, switch, tuple assignment, delete, postfix,
// slice, range, ternary, new and sizeof are not entered.
void addressWalkChildren(const QZNodePtr& node, std::vector<QZNodePtr>& out) {
    switch (node->nodeKind()) {
    case QZNodeKind::VariableDecl: out.push_back(static_cast<const QZVariableDeclNode&>(*node).initialiser()); break;
    case QZNodeKind::Block: appendAll(out, static_cast<const QZBlockNode&>(*node).statements()); break;
    case QZNodeKind::If: {
        const auto& n = static_cast<const QZIfNode&>(*node);
        out.insert(out.end(), {n.condition(), n.thenBlock(), n.elseBlock()});
        break;
    }
    case QZNodeKind::While: {
        const auto& n = static_cast<const QZWhileNode&>(*node);
        out.insert(out.end(), {n.condition(), n.body()});
        break;
    }
    case QZNodeKind::ForCStyle: {
        const auto& n = static_cast<const QZForCStyleNode&>(*node);
        out.insert(out.end(), {n.loopInit(), n.condition(), n.increment(), n.body()});
        break;
    }
    case QZNodeKind::Return: appendAll(out, static_cast<const QZReturnNode&>(*node).values()); break;
    case QZNodeKind::ExpressionStatement:
        out.push_back(static_cast<const QZExpressionStatementNode&>(*node).expression());
        break;
    case QZNodeKind::BinaryExpr: {
        const auto& n = static_cast<const QZBinaryExprNode&>(*node);
        out.insert(out.end(), {n.left(), n.right()});
        break;
    }
    case QZNodeKind::UnaryExpr: out.push_back(static_cast<const QZUnaryExprNode&>(*node).operand()); break;
    case QZNodeKind::AssignExpr: {
        const auto& n = static_cast<const QZAssignExprNode&>(*node);
        out.insert(out.end(), {n.lhs(), n.rhs()});
        break;
    }
    case QZNodeKind::CallExpr: appendAll(out, static_cast<const QZCallExprNode&>(*node).arguments()); break;
    case QZNodeKind::MethodCallExpr: {
        const auto& n = static_cast<const QZMethodCallExprNode&>(*node);
        out.push_back(n.receiver());
        appendAll(out, n.arguments());
        break;
    }
    case QZNodeKind::SubscriptExpr: {
        const auto& n = static_cast<const QZSubscriptExprNode&>(*node);
        out.insert(out.end(), {n.base(), n.index()});
        break;
    }
    case QZNodeKind::MemberAccess: out.push_back(static_cast<const QZMemberAccessNode&>(*node).base()); break;
    case QZNodeKind::CastExpr: out.push_back(static_cast<const QZCastExprNode&>(*node).operand()); break;
    default: break;
    }
}

// The children the declaration walks enter: blocks, both arms of an if, loop bodies and the
// init of a C-style for; never conditions, increments, for-in bodies or switch cases.
void declarationWalkChildren(const QZNodePtr& node, std::vector<QZNodePtr>& out) {
    switch (node->nodeKind()) {
    case QZNodeKind::Block: appendAll(out, static_cast<const QZBlockNode&>(*node).statements()); break;
    case QZNodeKind::If: {
        const auto& n = static_cast<const QZIfNode&>(*node);
        out.insert(out.end(), {n.thenBlock(), n.elseBlock()});
        break;
    }
    case QZNodeKind::While: out.push_back(static_cast<const QZWhileNode&>(*node).body()); break;
    case QZNodeKind::ForCStyle: {
        const auto& n = static_cast<const QZForCStyleNode&>(*node);
        out.insert(out.end(), {n.loopInit(), n.body()});
        break;
    }
    default: break;
    }
}

// Calls `test` for every local declaration the declaration walks reach, in source order.
void forEachLocalDecl(const QZNodePtr& root, const std::function<void(const QZVariableDeclNode&)>& test) {
    walkPreorder(root, declarationWalkChildren, [&](const QZNodePtr& node) {
        if (node->nodeKind() == QZNodeKind::VariableDecl) test(static_cast<const QZVariableDeclNode&>(*node));
    });
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void qzCollectAsmIdentifiers(const std::string& line, std::set<std::string>& set) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ';') return;
        if (!isAsciiLetter(c) && c != '_') {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < line.size() && (isAsciiLetter(line[i]) || isAsciiDigit(line[i]) || line[i] == '_')) ++i;
        set.insert(line.substr(start, i - start));
    }
}

void QZIRLowering::collectAddressTakenIn(const QZNodePtr& node, std::set<std::string>& into) {
    walkPreorder(node, addressWalkChildren, [&](const QZNodePtr& n) {
        switch (n->nodeKind()) {
        case QZNodeKind::UnaryExpr: {
            const auto& unary = static_cast<const QZUnaryExprNode&>(*n);
            if (unary.op() != QZUnaryOp::AddressOf) break;
            // &s.a.b takes the address of storage inside s; &p->f and &a[i] do not name a local.
            QZNodePtr target = unary.operand();
            while (auto member = QZNodeCast<QZMemberAccessNode>(target)) {
                if (member->isArrow()) {
                    target = nullptr;
                    break;
                }
                target = member->base();
            }
            if (auto identifier = QZNodeCast<QZIdentifierNode>(target)) {
                into.insert(identifier->identName());
                preScanAmpTakenNames.insert(identifier->identName());
            }
            break;
        }
        case QZNodeKind::AsmBlock:
            for (const auto& line : static_cast<const QZAsmBlockNode&>(*n).lines()) {
                qzCollectAsmIdentifiers(line, into);
                qzCollectAsmIdentifiers(line, preScanAsmNamedNames);
            }
            break;
        case QZNodeKind::CallExpr: {
            const auto& call = static_cast<const QZCallExprNode&>(*n);
            const auto& mangled = call.resolvedMangledName();
            if (!mangled || mangled->rfind("__intrinsic_va_", 0) != 0 || call.arguments().empty()) break;
            if (auto cursor = QZNodeCast<QZIdentifierNode>(call.arguments()[0])) {
                preScanVarargCursorNames.insert(cursor->identName());
            }
            break;
        }
        default: break;
        }
    });
}

void QZIRLowering::collectVarDeclTypesIn(const QZNodePtr& node, const std::set<std::string>& names,
                                         DeclaredTypes& into) {
    forEachLocalDecl(node, [&](const QZVariableDeclNode& decl) {
        if (decl.declaredType() && names.count(decl.varName())) into[decl.varName()] = decl.declaredType();
    });
}

void QZIRLowering::collectVarDeclTypeListsIn(const QZNodePtr& node, const std::set<std::string>& names,
                                             DeclaredTypeLists& into) {
    forEachLocalDecl(node, [&](const QZVariableDeclNode& decl) {
        if (decl.declaredType() && names.count(decl.varName())) into[decl.varName()].push_back(decl.declaredType());
    });
}

void QZIRLowering::collectStructLocalDeclsIn(const QZNodePtr& node, DeclaredTypes& into) {
    forEachLocalDecl(node, [&](const QZVariableDeclNode& decl) {
        const QZTypePtr& type = decl.declaredType();
        if (decl.varName().empty() || !type) return;
        bool isStruct = type->kind() == QZTypeKind::Struct && std::dynamic_pointer_cast<QZStructType>(type);
        bool isArray = type->kind() == QZTypeKind::Array && std::dynamic_pointer_cast<QZArrayType>(type);
        // An open array's slot is as long as its list.
        if (isStruct || isArray) into[decl.varName()] = typeSizedByInitialiser(type, decl.initialiser());
    });
}

void QZIRLowering::collectClassValueLocalDeclsIn(const QZNodePtr& node, DeclaredTypes& into) {
    forEachLocalDecl(node, [&](const QZVariableDeclNode& decl) {
        const QZTypePtr& type = decl.declaredType();
        if (decl.varName().empty() || !type || decl.initialiser()) return;
        if (type->kind() != QZTypeKind::Class || std::dynamic_pointer_cast<QZPointerType>(type)) return;
        if (classesByName.count(type->displayName())) into[decl.varName()] = type;
    });
}

void QZIRLowering::collectScalarByteListInitLocalsIn(const QZNodePtr& node, DeclaredTypes& into) {
    forEachLocalDecl(node, [&](const QZVariableDeclNode& decl) {
        if (decl.varName().empty() || !scalarByteListStorableType(decl.declaredType())) return;
        auto list = QZNodeCast<QZBlockNode>(decl.initialiser());
        if (list && !byteListAllConstant(*list)) into[decl.varName()] = decl.declaredType();
    });
}
