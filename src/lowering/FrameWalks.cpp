// The tree walks that feed the frame layout: which names have their address taken, are named in
// assembly text or serve as a variadic cursor, and which declarations ask for a frame slot.
//
// The walks keep their own stack instead of recursing, so a deeply nested body cannot exhaust
// the native stack; children are visited in source order, which the declaration walks need
// (a later declaration of a name replaces an earlier one).
#include <algorithm>

#include "frontend/PointerType.h"
#include "lowering/AsmIdentifiers.h"
#include "lowering/IRLowering.h"

namespace {

// A node to visit, and whether the declaration walk reaches it too.
struct PendingNode {
    const QZASTNode* node;
    bool declarationPath;
};

// The children of one node as two walks see them, appended in source order. The declaration
// walk enters every statement that holds statements (blocks, both arms of an if, the bodies of
// every loop and switch case, the init of a C-style for, a for-in variable, the targets of a tuple
// assignment); never conditions, increments or other expressions. The address walk enters those
// and the expressions below statements too, but not delete, slice, range, new or sizeof. A child
// the declaration walk enters is entered by the address walk as well, in the same order.
class ChildList {
public:
    ChildList(std::vector<PendingNode>& out, bool parentOnDeclarationPath)
        : out_(out), parentOnDeclarationPath_(parentOnDeclarationPath) {}

    // A child only the address walk enters.
    void expression(const QZNodePtr& child) {
        if (child) push({child.get(), false});
    }
    void expressions(const QZNodeList& children) {
        for (const auto& child : children) expression(child);
    }
    // A child both walks enter (the declaration walk only from a node on its own path).
    void statement(const QZNodePtr& child) {
        if (child) push({child.get(), parentOnDeclarationPath_});
    }
    void statements(const QZNodeList& children) {
        for (const auto& child : children) statement(child);
    }

private:
    // This walk is the first to reach a body's nodes after the analysis, so they are mostly out
    // of the cache: asking for each child as it is listed lets the siblings' loads overlap
    // instead of each waiting for the last.
    void push(PendingNode next) {
        __builtin_prefetch(next.node);
        out_.push_back(next);
    }

    std::vector<PendingNode>& out_;
    bool parentOnDeclarationPath_;
};

void listChildren(const QZASTNode& node, ChildList& children) {
    switch (node.nodeKind()) {
    case QZNodeKind::VariableDecl: children.expression(static_cast<const QZVariableDeclNode&>(node).initialiser()); break;
    case QZNodeKind::Block: children.statements(static_cast<const QZBlockNode&>(node).statements()); break;
    case QZNodeKind::If: {
        const auto& n = static_cast<const QZIfNode&>(node);
        children.expression(n.condition());
        children.statement(n.thenBlock());
        children.statement(n.elseBlock());
        break;
    }
    case QZNodeKind::While: {
        const auto& n = static_cast<const QZWhileNode&>(node);
        children.expression(n.condition());
        children.statement(n.body());
        break;
    }
    case QZNodeKind::ForCStyle: {
        const auto& n = static_cast<const QZForCStyleNode&>(node);
        children.statement(n.loopInit());
        children.expression(n.condition());
        children.expression(n.increment());
        children.statement(n.body());
        break;
    }
    case QZNodeKind::ForIn: {
        const auto& n = static_cast<const QZForInNode&>(node);
        // A loop variable is a local as any other: a struct one is a copy in the frame, whose
        // fields are reached by address, and any one's address may be taken.
        children.statement(n.loopVar());
        children.expression(n.collection());
        children.statement(n.body());
        break;
    }
    case QZNodeKind::TupleAssign: {
        // A target declared here is a local like any other (its address may be taken).
        const auto& n = static_cast<const QZTupleAssignNode&>(node);
        children.statements(n.targets());
        children.expression(n.sourceExpr());
        break;
    }
    case QZNodeKind::Switch: {
        const auto& n = static_cast<const QZSwitchNode&>(node);
        children.expression(n.subject());
        for (const auto& switchCase : n.cases()) children.statements(switchCase.body());
        break;
    }
    case QZNodeKind::Return: children.expressions(static_cast<const QZReturnNode&>(node).values()); break;
    case QZNodeKind::ExpressionStatement:
        children.expression(static_cast<const QZExpressionStatementNode&>(node).expression());
        break;
    case QZNodeKind::BinaryExpr: {
        const auto& n = static_cast<const QZBinaryExprNode&>(node);
        children.expression(n.left());
        children.expression(n.right());
        break;
    }
    case QZNodeKind::UnaryExpr: children.expression(static_cast<const QZUnaryExprNode&>(node).operand()); break;
    case QZNodeKind::PostfixExpr: children.expression(static_cast<const QZPostfixExprNode&>(node).operand()); break;
    case QZNodeKind::TernaryExpr: {
        const auto& n = static_cast<const QZTernaryExprNode&>(node);
        children.expression(n.condition());
        children.expression(n.thenExpr());
        children.expression(n.elseExpr());
        break;
    }
    case QZNodeKind::AssignExpr: {
        const auto& n = static_cast<const QZAssignExprNode&>(node);
        children.expression(n.lhs());
        children.expression(n.rhs());
        break;
    }
    case QZNodeKind::CallExpr: children.expressions(static_cast<const QZCallExprNode&>(node).arguments()); break;
    case QZNodeKind::MethodCallExpr: {
        const auto& n = static_cast<const QZMethodCallExprNode&>(node);
        children.expression(n.receiver());
        children.expressions(n.arguments());
        break;
    }
    case QZNodeKind::SubscriptExpr: {
        const auto& n = static_cast<const QZSubscriptExprNode&>(node);
        children.expression(n.base());
        children.expression(n.index());
        break;
    }
    case QZNodeKind::MemberAccess: children.expression(static_cast<const QZMemberAccessNode&>(node).base()); break;
    case QZNodeKind::CastExpr: children.expression(static_cast<const QZCastExprNode&>(node).operand()); break;
    default: break;
    }
}

// Visits the nodes the address walk reaches from root, parents before children, siblings in
// source order; `onDeclarationPath` tells whether the declaration walk reaches the node too.
// The nodes the declaration walk reaches thus come in its own order, so one pass serves both.
template <class Visit>
void walkBody(const QZASTNode& root, Visit visit) {
    std::vector<PendingNode> pending;
    // Room for the pending nodes of a typical body at once, instead of growing one by one.
    pending.reserve(32);
    pending.push_back({&root, true});
    while (!pending.empty()) {
        PendingNode next = pending.back();
        pending.pop_back();
        visit(*next.node, next.declarationPath);
        size_t firstChild = pending.size();
        ChildList children(pending, next.declarationPath);
        listChildren(*next.node, children);
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(firstChild), pending.end());
    }
}

// Calls `test` for every local declaration the declaration walk reaches, in source order.
template <class Test>
void forEachLocalDecl(const QZASTNode& root, Test test) {
    walkBody(root, [&](const QZASTNode& node, bool onDeclarationPath) {
        if (onDeclarationPath && node.nodeKind() == QZNodeKind::VariableDecl)
            test(static_cast<const QZVariableDeclNode&>(node));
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
        // ".loop" is a label, never the local "loop".
        if (start > 0 && line[start - 1] == '.') continue;
        set.insert(line.substr(start, i - start));
    }
}

void QZIRLowering::collectFrameCandidatesIn(const QZASTNode& root, FrameCandidates& into) {
    walkBody(root, [&](const QZASTNode& n, bool onDeclarationPath) {
        switch (n.nodeKind()) {
        case QZNodeKind::UnaryExpr: {
            const auto& unary = static_cast<const QZUnaryExprNode&>(n);
            if (unary.op() != QZUnaryOp::AddressOf) break;
            // &s.a.b takes the address of storage inside s; &p->f and &a[i] do not name a local.
            const QZASTNode* target = unary.operand().get();
            while (target && target->nodeKind() == QZNodeKind::MemberAccess) {
                const auto& member = static_cast<const QZMemberAccessNode&>(*target);
                target = member.isArrow() ? nullptr : member.base().get();
            }
            if (target && target->nodeKind() == QZNodeKind::Identifier) {
                const std::string& name = localKeyOf(static_cast<const QZIdentifierNode&>(*target));
                into.addressed.insert(name);
                preScanAmpTakenNames.insert(name);
            }
            break;
        }
        case QZNodeKind::AsmBlock: {
            const auto& block = static_cast<const QZAsmBlockNode&>(n);
            std::set<std::string> named;
            for (const auto& line : block.lines()) qzCollectAsmIdentifiers(line, named);
            // A name the analysis bound to a later declaration of it (a second loop's counter)
            // is that declaration's key.
            if (const auto& localNames = block.localNames())
                for (size_t k = 0; k < localNames->size() && k < block.localKeys().size(); ++k)
                    if (named.count((*localNames)[k])) named.insert(block.localKeys()[k]);
            into.addressed.insert(named.begin(), named.end());
            preScanAsmNamedNames.insert(named.begin(), named.end());
            break;
        }
        case QZNodeKind::CallExpr: {
            const auto& call = static_cast<const QZCallExprNode&>(n);
            const auto& mangled = call.resolvedMangledName();
            if (!mangled || mangled->rfind("__intrinsic_va_", 0) != 0 || call.arguments().empty()) break;
            if (auto cursor = QZNodeCast<QZIdentifierNode>(call.arguments()[0])) {
                preScanVarargCursorNames.insert(localKeyOf(*cursor));
            }
            break;
        }
        case QZNodeKind::VariableDecl:
            if (onDeclarationPath) noteFrameDeclaration(static_cast<const QZVariableDeclNode&>(n), into);
            break;
        default: break;
        }
    });
}

void QZIRLowering::noteFrameDeclaration(const QZVariableDeclNode& decl, FrameCandidates& into) const {
    const std::string& name = decl.localKey();
    const QZTypePtr& type = decl.declaredType();
    if (name.empty() || !type) return;
    // Structs and arrays; an open array's slot is as long as its list.
    bool isStruct = type->kind() == QZTypeKind::Struct && std::dynamic_pointer_cast<QZStructType>(type);
    bool isArray = type->kind() == QZTypeKind::Array && std::dynamic_pointer_cast<QZArrayType>(type);
    if (isStruct || isArray) into.structLocals[name] = typeSizedByInitialiser(type, decl.initialiser());
    // A weak place lives in memory: the runtime clears it there when its object dies.
    if (typeHoldsWeakPlaces(type)) into.weakPlaceDecls[name] = typeSizedByInitialiser(type, decl.initialiser());
    // Scalars filled from a byte list with non-constant entries.
    if (scalarByteListStorableType(type)) {
        auto list = QZNodeCast<QZBlockNode>(decl.initialiser());
        if (list && !byteListAllConstant(*list)) into.byteListLocals[name] = type;
    }
    // Class instances held by value, also those that start as a copy of another object.
    if (!QZNodeCast<QZBlockNode>(decl.initialiser()) && type->kind() == QZTypeKind::Class && !std::dynamic_pointer_cast<QZPointerType>(type) &&
        classesByName.count(type->displayName())) {
        into.valueClassDecls[name] = type;
    }
}

void QZIRLowering::collectVarDeclTypesIn(const QZASTNode& node, const std::set<std::string>& keys,
                                         DeclaredTypes& declared) {
    forEachLocalDecl(node, [&](const QZVariableDeclNode& decl) {
        if (decl.declaredType() && keys.count(decl.localKey())) declared[decl.localKey()] = decl.declaredType();
    });
}
