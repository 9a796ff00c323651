// The type of a conditional with an object among its arms.
//
// A conditional gives a value, and a value reaching an object is never weak: weakness belongs to
// the place that holds the pointer, so `c ? a.peer : a` reading a weak field is the same object
// pointer as `c ? a : a.peer`, and a strong place given either takes a reference of its own. The
// untyped `pointer` beside an object stands for that object, as the arm written first already
// made `c ? make() : raw` one: `c ? raw : new Item()` is an object pointer in either order, so the
// fresh object is owned by the statement until its place takes it, whichever arm runs.
//
// Two objects of different classes give the nearest class both descend from, in either order:
// `c ? dog : animal` may be an Animal that is no Dog, so it is read as an Animal; a protocol
// pointer beside a class that takes the protocol gives the protocol pointer, as do two classes
// apart that take that one protocol in common; objects with nothing nearer in common give the
// root class, which a cast makes what the program knows it to be.
#include "common/Format.h"
#include "frontend/PointerType.h"
#include "frontend/TypeTable.h"
#include "sema/ConversionRanks.h"
#include "sema/ErrorStandIn.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeQueries.h"

namespace {

bool reachesObject(const QZTypePtr& type) {
    auto pointee = type_queries::pointeeOf(type);
    return pointee && pointee->kind() == QZTypeKind::Class;
}

// The same object pointer as a value: its place's weakness left behind.
QZTypePtr asValue(const QZTypePtr& type) {
    auto pointer = QZTypeAs<QZPointerType>(type);
    if (!pointer || !pointer->isWeak()) return type;
    return QZPointerType::pointerToType(pointer->pointeeType(), pointer->placement());
}

// What no object pointer holds: a number, a truth, an enum's member, an instance held by value.
// The literal 0 is the null pointer, which stands beside an object as it stands for one alone.
bool holdsNoAddress(const QZNodePtr& arm) {
    const QZTypePtr& type = arm->resolvedType();
    if (!type) return false;
    auto literal = QZNodeCast<QZLiteralIntNode>(arm);
    if (literal && literal->intValue() == 0) return false;
    return type->isNumeric() || type->kind() == QZTypeKind::Bool || type->kind() == QZTypeKind::Enum ||
           type->kind() == QZTypeKind::Class;
}

}  // namespace

// `c ? item : 5` chooses between an object and something that is none: read by the width of the
// wider arm it would hold the address 5 on one backend and a number on another. It is the
// object's pointer, and the other arm is refused as it would be given alone where the
// conditional goes.
QZTypePtr QZSemanticAnalyzer::objectBesideNonObject(const QZTernaryExprNode& node) const {
    const QZTypePtr& a = node.thenExpr()->resolvedType();
    const QZTypePtr& b = node.elseExpr()->resolvedType();
    if (reachesObject(a) && holdsNoAddress(node.elseExpr())) return asValue(a);
    if (reachesObject(b) && holdsNoAddress(node.thenExpr())) return asValue(b);
    return nullptr;
}

void QZSemanticAnalyzer::noteArmsBesideObject(const QZTernaryExprNode& node) {
    const QZTypePtr& type = node.resolvedType();
    if (!reachesObject(type)) return;
    for (const QZNodePtr& arm : {node.thenExpr(), node.elseExpr()}) {
        if (holdsNoAddress(arm)) armsBesideObject_.push_back({&node, arm, type});
    }
}

// Where no place took the conditional (`auto`, a member read on it, a comparison) the arm is
// refused against the object beside it.
void QZSemanticAnalyzer::refuseArmsBesideObjectLeftUnplaced() {
    for (const ArmBesideObject& left : armsBesideObject_) {
        diagnostics_.emitError(QZFormat("conditional: cannot convert '%@' to '%@'",
                                        displayedTypeOf(left.arm, left.arm->resolvedType()),
                                        left.objectType->displayName()),
                               left.arm->location());
    }
    armsBesideObject_.clear();
}

// `Named@ n = c ? dog : robot` holds whichever arm runs, so each arm is what the place must take,
// not the class the two have in common (which need not take the protocol): each is checked as
// it would be written there alone, at the arm, and the conditional is then of the place's type,
// never a weak one, so a strong place takes its own reference whichever arm runs.
bool QZSemanticAnalyzer::checkConditionalArmsInto(const QZTypePtr& target, const QZNodePtr& value,
                                                  const std::string& site) {
    auto conditional = QZNodeCast<QZTernaryExprNode>(value);
    if (!conditional || !reachesObject(target) || !reachesObject(conditional->resolvedType())) return false;
    std::erase_if(armsBesideObject_,
                  [&](const ArmBesideObject& left) { return left.conditional == conditional.get(); });
    for (const QZNodePtr& arm : {conditional->thenExpr(), conditional->elseExpr()}) {
        const QZTypePtr type = arm ? arm->resolvedType() : nullptr;
        if (!type || QZIsErrorStandIn(type)) continue;
        if (!valueFitsTarget(type, target, arm)) {
            diagnostics_.emitError(QZFormat("%@: cannot convert '%@' to '%@'", site, displayedTypeOf(arm, type),
                                            target->displayName()),
                                   arm->location());
            continue;
        }
        checkClassPointerAssign(target, type, arm, site, arm->location());
    }
    conditional->setResolvedType(asValue(target));
    return true;
}

QZTypePtr QZSemanticAnalyzer::conditionalObjectType(const QZTypePtr& widened, const QZTypePtr& a,
                                                    const QZTypePtr& b) const {
    if (type_queries::isUntypedPointer(widened)) {
        if (reachesObject(a)) return asValue(a);
        if (reachesObject(b)) return asValue(b);
        return widened;
    }
    if (!reachesObject(widened)) return widened;
    if (!reachesObject(a) || !reachesObject(b)) return asValue(widened);
    return asValue(commonObjectType(a, b));
}

QZTypePtr QZSemanticAnalyzer::commonObjectType(const QZTypePtr& a, const QZTypePtr& b) const {
    const QZTypePtr pa = type_queries::pointeeOf(a), pb = type_queries::pointeeOf(b);
    if (pa->displayName() == pb->displayName()) return a;
    auto placed = [&](const QZTypePtr& pointee) {
        return QZPointerType::pointerToType(pointee, QZTypeAs<QZPointerType>(a)->placement());
    };
    const std::optional<std::string> protocolA = QZProtocolConstraintOf(pa), protocolB = QZProtocolConstraintOf(pb);
    auto takes = [&](const QZTypePtr& cls, const std::string& protocol) {
        auto declared = classNamed(cls->displayName());
        return declared && conformsToProtocol(declared.get(), protocol);
    };
    if (protocolA && !protocolB && takes(pb, *protocolA)) return a;
    if (protocolB && !protocolA && takes(pa, *protocolB)) return b;
    if (!protocolA && !protocolB) {
        auto other = classNamed(pb->displayName());
        QZNodeRef<QZClassDeclNode> next;
        for (const QZClassDeclNode* c = classNamed(pa->displayName()).get(); c && other;
             next = c->parentClass(), c = next.get()) {
            // Every class descends from the root: two met only there may share a protocol.
            if (c->className() == QZRootClassName) break;
            if (!inheritsFromOrEquals(other.get(), c)) continue;
            if (QZTypePtr ancestor = typeTable_->typeForName(c->className())) return placed(ancestor);
            break;
        }
    }
    // Classes apart that take one protocol in common (and no other) are objects of that protocol.
    if (!protocolA && !protocolB) {
        QZTypePtr shared;
        for (const auto& [name, protocol] : protocolsByName()) {
            if (!takes(pa, name) || !takes(pb, name)) continue;
            if (shared) {
                shared = nullptr;
                break;
            }
            // A protocol is named as a class constrained to it, as its written name is.
            auto constrained = std::make_shared<QZType>(QZTypeKind::Class, name);
            constrained->setProtocolConstraint(name);
            shared = constrained;
        }
        if (shared) return placed(shared);
    }
    QZTypePtr root = typeTable_->typeForName(QZRootClassName);
    return root ? placed(root) : a;
}
