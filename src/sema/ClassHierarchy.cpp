// The class hierarchy: the root class, parent links, inheritance cycles, redeclared instance
// variables, class ids, and the queries the rest of the analysis asks of the hierarchy.
//
// After resolveClassHierarchy no cycle is left, so every later walk up `parentClass` ends.
// Every walk here is a loop, so a very deep hierarchy costs time, never stack.
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/EnumType.h"
#include "frontend/FunctionType.h"
#include "frontend/PointerType.h"
#include "frontend/StructType.h"
#include "sema/ConversionRanks.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

namespace {

// Links class objects to their parents, cuts links that loop, and answers questions about ancestry
// and type equality on the result. classesByName_ is the shared source: the root is added to it,
// parents are looked up in it, and ids are numbered from it. The queries that climb parentClass()
// have no loop guard of their own, so resolveClassHierarchy has to run before them. Type
// comparison is layered on top: sameTypeIdentity and sameTypeLists call each other for nested
// types, and returnTypesSubstitute turns to the ancestry and protocol queries where identity
// fails.
const char* const kRootClassName = QZRootClassName;

}  // namespace

void QZSemanticAnalyzer::supplyRootClass() {
    // A class already stored under the root's name serves as the root as it stands, and its type
    // is not registered here either.
    if (classesByName_.contains(kRootClassName)) return;
    auto root = QZMakeNode<QZClassDeclNode>(
        kRootClassName, std::nullopt, std::vector<std::string>{}, QZVariableDeclList{}, QZMethodDeclList{},
        QZSourceLocation::locationWithFilename("<builtin>", 0, 0));
    classesByName_.store(kRootClassName, root);
    if (typeTable_ && !typeTable_->typeForName(kRootClassName)) {
        typeTable_->registerType(std::make_shared<QZType>(QZTypeKind::Class, kRootClassName), kRootClassName);
    }
}

// The passes depend on their order: the root must exist before it is handed out as a parent, all
// links must be set before cycles can be seen, and the instance variable pass climbs without a
// guard, so cycles must be cut first. Errors do not stop the passes.
void QZSemanticAnalyzer::resolveClassHierarchy() {
    supplyRootClass();
    const auto& classes = classesByName_.inOrder();
    const auto root = classesByName_.find(kRootClassName);

    for (const auto& cls : classes) {
        if (!cls->parentName()) continue;
        // Comes before the lookup because parentName() is read again there, after this call has
        // had its chance to change it.
        nameClassBehindTypedef(*cls);
        if (auto parent = classesByName_.find(*cls->parentName())) {
            cls->setParentClass(parent);
        } else {
            // The class keeps its parentName() but gets no parent object. The next pass skips it
            // for that reason, so its chain ends at itself and not at the root.
            diagnostics_.emitError(QZFormat("Unknown parent class '%@' for class '%@'", *cls->parentName(),
                                            cls->className()),
                                   cls->location());
        }
    }
    for (const auto& cls : classes) {
        // The root is left out because it would otherwise become its own parent, a cycle of one.
        if (cls != root && !cls->parentName() && !cls->parentClass()) cls->setParentClass(root);
    }

    // A class whose chain is known to end cleanly stops any later walk that reaches it; only
    // clean walks mark classes, so the messages are those of full walks.
    std::set<const QZClassDeclNode*> endsCleanly;
    // With A under B and B under A, the walk from A notes A, then B, then meets A again: the error
    // says A inherits from itself via B, and A loses its parent. The walk from B then passes A and
    // ends, so the pair gives one error.
    for (const auto& cls : classes) {
        std::set<std::string> seen{cls->className()};
        std::vector<const QZClassDeclNode*> walked{cls.get()};
        bool clean = true;
        for (auto p = cls->parentClass(); p && !endsCleanly.count(p.get()); p = p->parentClass()) {
            if (!seen.insert(p->className()).second) {
                // The message names the class whose parent link closes the cycle.
                diagnostics_.emitError(QZFormat("Circular inheritance: '%@' eventually inherits from itself via '%@'",
                                                cls->className(), walked.back()->className()),
                                       cls->location());
                // Cutting the link here lets later walks through this class end. It is not
                // attached to the root afterwards.
                cls->setParentClass(nullptr);
                clean = false;
                break;
            }
            walked.push_back(p.get());
        }
        if (clean) endsCleanly.insert(walked.begin(), walked.end());
    }

    for (const auto& cls : classes) {
        for (const auto& ivar : cls->ivars()) {
            for (auto ancestor = cls->parentClass(); ancestor; ancestor = ancestor->parentClass()) {
                bool declared = false;
                for (const auto& inherited : ancestor->ivars()) {
                    if (inherited->varName() == ivar->varName()) declared = true;
                }
                if (!declared) continue;
                diagnostics_.emitError(QZFormat("Subclass '%@' redeclares ivar '%@' inherited from '%@'",
                                                cls->className(), ivar->varName(), ancestor->className()),
                                       ivar->location());
                // Only the nearest ancestor with the same name is reported, so a variable gives at
                // most one error however many ancestors declare it.
                break;
            }
        }
    }
}

// Ids follow the order of byName() and start at 1, so three classes get 1, 2 and 3, and 0 is never
// given out here. A class stored later has no id until this runs again.
void QZSemanticAnalyzer::assignClassIds() {
    uint64_t next = 1;
    for (const auto& [name, cls] : classesByName_.byName()) classIdsByName_[name] = next++;
}

// A class counts as its own ancestor, and an equal name is enough even if the objects differ. Null
// on either side gives false.
bool QZSemanticAnalyzer::inheritsFromOrEquals(const QZClassDeclNode* cls, const QZClassDeclNode* ancestor) {
    if (!ancestor) return false;
    // Holds a reference to the class that the raw pointer c points to; c moves on only after next
    // has taken the parent.
    QZNodeRef<QZClassDeclNode> next;
    for (const QZClassDeclNode* c = cls; c; next = c->parentClass(), c = next.get()) {
        if (c == ancestor || c->className() == ancestor->className()) return true;
    }
    return false;
}

// Climbs to the ancestors too, so a subclass conforms through a protocol that only its parent
// lists.
bool QZSemanticAnalyzer::conformsToProtocol(const QZClassDeclNode* cls, const std::string& protocolName) {
    QZNodeRef<QZClassDeclNode> next;
    for (const QZClassDeclNode* c = cls; c; next = c->parentClass(), c = next.get()) {
        for (const std::string& name : c->protocolNames()) {
            if (name == protocolName) return true;
        }
    }
    return false;
}

// The search starts at cls, so an override is found before the method it overrides. A method of
// that name that is static or takes arguments is passed over and the climb goes on. ownerOut is
// written only on success.
QZNodeRef<QZMethodDeclNode> QZSemanticAnalyzer::zeroArgMethodNamed(const std::string& name,
                                                                         const QZClassDeclNode* cls,
                                                                         std::string* ownerOut) {
    QZNodeRef<QZClassDeclNode> next;
    for (const QZClassDeclNode* c = cls; c; next = c->parentClass(), c = next.get()) {
        for (const auto& method : c->methods()) {
            if (method->methodName() == name && method->parameters().empty() && !method->isVarArgs() &&
                !method->isStatic()) {
                if (ownerOut) *ownerOut = c->className();
                return method;
            }
        }
    }
    return nullptr;
}

std::string QZSemanticAnalyzer::propertySetterNameFor(const std::string& name) {
    if (name.empty()) return "set";
    std::string setter = "set" + name;
    // Index 3 is the first letter after "set": "count" becomes "setCount". Only a to z are raised,
    // so "_x" gives "set_x".
    if (setter[3] >= 'a' && setter[3] <= 'z') setter[3] = static_cast<char>(setter[3] - 'a' + 'A');
    return setter;
}

bool QZSemanticAnalyzer::sameTypeIdentity(const QZTypePtr& a, const QZTypePtr& b) {
    // Two missing types are equal; a missing one never equals a present one. Nested calls rely on
    // this when a pointee or element type is null.
    if (!a || !b) return a == b;
    if (a == b) return true;
    if (a->kind() != b->kind()) return false;
    switch (a->kind()) {
        // Comparing names and not fields also ends the recursion for a struct that points to
        // itself.
        case QZTypeKind::Struct: {
            auto sa = QZTypeAs<QZStructType>(a), sb = QZTypeAs<QZStructType>(b);
            // Anonymous structs are told apart only by being the same type object.
            return sa && sb && !sa->structName().empty() && sa->structName() == sb->structName();
        }
        case QZTypeKind::Enum: {
            auto ea = QZTypeAs<QZEnumType>(a), eb = QZTypeAs<QZEnumType>(b);
            return ea && eb && !ea->enumName().empty() && ea->enumName() == eb->enumName();
        }
        case QZTypeKind::Class: return a->displayName() == b->displayName();
        case QZTypeKind::Pointer: {
            // Placement and weakness are not part of the identity.
            auto pa = QZTypeAs<QZPointerType>(a), pb = QZTypeAs<QZPointerType>(b);
            return pa && pb && sameTypeIdentity(pa->pointeeType(), pb->pointeeType());
        }
        case QZTypeKind::Array: {
            auto aa = QZTypeAs<QZArrayType>(a), ab = QZTypeAs<QZArrayType>(b);
            return aa && ab && sameTypeIdentity(aa->elementType(), ab->elementType());
        }
        case QZTypeKind::Function: {
            auto fa = QZTypeAs<QZFunctionType>(a), fb = QZTypeAs<QZFunctionType>(b);
            return fa && fb && fa->isVarArgs() == fb->isVarArgs() &&
                   sameTypeLists(fa->returnTypes(), fb->returnTypes()) &&
                   sameTypeLists(fa->paramTypes(), fb->paramTypes());
        }
        default: return true;  // the scalars: the kind is the type
    }
}

bool QZSemanticAnalyzer::sameTypeLists(const std::vector<QZTypePtr>& a, const std::vector<QZTypePtr>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!sameTypeIdentity(a[i], b[i])) return false;
    }
    return true;
}

// The test runs one way: where Dog inherits from Animal, a derived method returning a pointer to
// Dog may stand in for one returning a pointer to Animal, but not the reverse. Every position must
// pass, and the counts must be equal.
bool QZSemanticAnalyzer::returnTypesSubstitute(const std::vector<QZTypePtr>& derived,
                                               const std::vector<QZTypePtr>& base) const {
    if (derived.size() != base.size()) return false;
    for (size_t i = 0; i < derived.size(); ++i) {
        if (sameTypeIdentity(derived[i], base[i])) continue;
        // A pointer to a subclass, or to a class conforming to the protocol, is a pointer of the
        // same width that every caller through the base can use.
        auto pd = QZTypeAs<QZPointerType>(derived[i]), pb = QZTypeAs<QZPointerType>(base[i]);
        if (!pd || !pb || !pd->pointeeType() || !pb->pointeeType()) return false;
        QZNodeRef<QZClassDeclNode> derivedClass = classNamed(pd->pointeeType()->displayName());
        if (!derivedClass || pd->pointeeType()->kind() != QZTypeKind::Class) return false;
        const QZTypePtr& target = pb->pointeeType();
        if (target->kind() != QZTypeKind::Class) return false;
        // A protocol constraint on the base type is decided by conformance alone; ancestry is
        // asked only without one. A target class that classNamed does not find arrives as a null
        // ancestor and so fails.
        if (std::optional<std::string> protocol = QZProtocolConstraintOf(target)) {
            if (!conformsToProtocol(derivedClass.get(), *protocol)) return false;
        } else if (!inheritsFromOrEquals(derivedClass.get(), classNamed(target->displayName()).get())) {
            return false;
        }
    }
    return true;
}

// Name, parameter count and parameter types in order decide. Return types play no part, so two
// methods that differ only there still match; returnTypesSubstitute is the test for those.
bool QZSemanticAnalyzer::methodSignaturesMatch(const QZMethodDeclNode& a, const QZMethodDeclNode& b) {
    if (a.methodName() != b.methodName() || a.parameters().size() != b.parameters().size()) return false;
    for (size_t i = 0; i < a.parameters().size(); ++i) {
        if (!sameTypeIdentity(a.parameters()[i]->paramType(), b.parameters()[i]->paramType())) return false;
    }
    return true;
}
