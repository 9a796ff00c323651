// Overridden methods and the program-wide virtual slots.
//
// One slot numbering serves the whole program: the labels of overridden methods in ascending
// text order take slots 0, 1, ..., then every protocol (by name) one slot per method. Every
// class gets one entry text per slot ("" where it has no implementation), so a position means
// the same method family in every class. A protocol's slots are keyed as a class's methods are,
// so each overload a protocol declares has a slot of its own.
//
// A class's `vtableMethodSlots` is keyed by a method's mangled name where it has one, else by
// its written name: overloads of one name are different methods with different slots, and the
// lowering looks the slot up under the name the call resolved to. Each filled slot is entered
// under the key of the method that opened the slot (the overridden or protocol method) and under
// that of the implementation, which differ when only one of them is overloaded in its class.
//
// Where an overridden label came from is kept beside the label (overriddenMethodOwners_), so no
// label is ever taken apart again to find its class and method.
#include <algorithm>
#include <functional>

#include "common/Format.h"
#include "sema/EnumerableProtocol.h"
#include "sema/SemanticAnalyzer.h"

namespace {

using ClassPtr = QZNodeRef<QZClassDeclNode>;

// The instance methods of a class matching a method's signature. A class may declare a method
// without parameters twice, told apart by its result (`u8 size()` beside `u16 size()`), so the
// match is the one whose results fit: the same results, else the first whose results stand for
// the others' as `resultsFit` says. `first` is the first of the signature in declaration order,
// whose other results are reported where nothing fits. Static methods are called by name only:
// they neither override, nor are overridden, nor implement.
struct MethodMatch {
    const QZMethodDeclNode* fitting = nullptr;
    const QZMethodDeclNode* first = nullptr;
};

MethodMatch matchingMethodsIn(const QZClassDeclNode& cls, const QZMethodDeclNode& wanted,
                              const std::function<bool(const QZMethodDeclNode&)>& resultsFit) {
    MethodMatch match;
    for (const auto& method : cls.methods()) {
        if (method->isStatic() || !QZSemanticAnalyzer::methodSignaturesMatch(*method, wanted)) continue;
        if (QZSemanticAnalyzer::sameTypeLists(method->returnTypes(), wanted.returnTypes())) {
            match.fitting = method.get();
            break;
        }
        if (!match.fitting && resultsFit(*method)) match.fitting = method.get();
        if (!match.first) match.first = method.get();
    }
    if (!match.first) match.first = match.fitting;
    return match;
}

std::string describeReturnTypes(const std::vector<QZTypePtr>& types) {
    if (types.empty()) return "void";
    std::string text;
    for (size_t i = 0; i < types.size(); ++i) text += (i ? "," : "") + (types[i] ? types[i]->displayName() : "?");
    return text;
}

// Whether the protocol declares `required`'s name and parameters twice, told apart by results.
bool toldApartByResults(const QZProtocolDeclNode& protocol, const QZMethodDeclNode& required) {
    for (const auto& method : protocol.methods()) {
        if (method.get() != &required && QZSemanticAnalyzer::methodSignaturesMatch(*method, required)) return true;
    }
    return false;
}

// The protocol method a class lacks, by its name, and by its parameters too where the name alone
// does not say which one is meant: the protocol declares it twice, or the class has an instance
// method of the name with other parameters. One the protocol tells apart by its result is named
// with the result too ('u8 size()').
std::string describeRequiredMethod(const QZClassDeclNode& cls, const QZProtocolDeclNode& protocol,
                                   const QZMethodDeclNode& required) {
    const bool byResults = toldApartByResults(protocol, required);
    bool nameTaken = byResults || required.mangledName().has_value();
    ClassPtr next;
    for (const QZClassDeclNode* c = &cls; c && !nameTaken; next = c->parentClass(), c = next.get()) {
        for (const auto& method : c->methods())
            nameTaken = nameTaken || (!method->isStatic() && method->methodName() == required.methodName());
    }
    if (!nameTaken) return required.methodName();
    std::string text = byResults ? describeReturnTypes(required.returnTypes()) + " " : "";
    text += required.methodName() + "(";
    for (size_t i = 0; i < required.parameters().size(); ++i) {
        const QZTypePtr& type = required.parameters()[i]->paramType();
        text += (i ? ", " : "") + (type ? type->displayName() : std::string("?"));
    }
    return text + ")";
}

struct Implementation {
    const QZClassDeclNode* owner = nullptr;
    const QZMethodDeclNode* method = nullptr;
};

// The method implementing `wanted` for an object of class `from`: the nearest, walking from the
// class upwards, whose results a caller of `wanted` can read, so that a subclass's `u16 size()`
// does not stand for the `u8 size()` its parent declares beside one. Where none has such results,
// the nearest of the signature, whose results the caller reports. The walk ends after `last`
// when one is given.
Implementation findImplementation(const QZSemanticAnalyzer& analyzer, const QZClassDeclNode* from,
                                  const QZMethodDeclNode& wanted, const QZClassDeclNode* last = nullptr) {
    auto resultsFit = [&](const QZMethodDeclNode& method) {
        return analyzer.returnTypesSubstitute(method.returnTypes(), wanted.returnTypes());
    };
    Implementation nearest;
    ClassPtr next;
    for (const QZClassDeclNode* c = from; c; next = c->parentClass(), c = next.get()) {
        MethodMatch match = matchingMethodsIn(*c, wanted, resultsFit);
        if (match.fitting) return {c, match.fitting};
        if (match.first && !nearest.method) nearest = {c, match.first};
        if (c == last) break;
    }
    return nearest;
}

}  // namespace

void QZSemanticAnalyzer::computeOverriddenMethods() {
    for (const auto& cls : classesByName_.inOrder()) {
        for (const auto& method : cls->methods()) {
            // An init is never reached through the object's class: `new` names the class, and an
            // init that hands on to another of its class, or the parent's run for it, means that
            // class's init even while a subclass's object is being made.
            if (method->isStatic() || method->methodName() == "init") continue;
            for (auto ancestor = cls->parentClass(); ancestor; ancestor = ancestor->parentClass()) {
                MethodMatch match = matchingMethodsIn(*ancestor, *method, [&](const QZMethodDeclNode& inherited) {
                    return returnTypesSubstitute(method->returnTypes(), inherited.returnTypes());
                });
                const QZMethodDeclNode* overridden = match.fitting ? match.fitting : match.first;
                if (!overridden) continue;
                // Calls through the ancestor would read a result of the wrong width: this can be
                // neither an override nor a second method of the name.
                if (!returnTypesSubstitute(method->returnTypes(), overridden->returnTypes())) {
                    diagnostics_.emitError(
                        QZFormat("Method '%@.%@' returns '%@' but the inherited '%@.%@' with the same "
                                 "parameters returns '%@'",
                                 cls->className(), method->methodName(), describeReturnTypes(method->returnTypes()),
                                 ancestor->className(), overridden->methodName(),
                                 describeReturnTypes(overridden->returnTypes())),
                        method->location());
                    break;
                }
                const std::string label = methodLabel(ancestor->className(), *overridden);
                overriddenMethodLabels_.insert(label);
                overriddenMethodOwners_.try_emplace(label, MethodOwner{ancestor.get(), overridden});
                break;
            }
        }
    }
}

void QZSemanticAnalyzer::computeVirtualMethodTables() {
    assignClassIds();

    uint64_t nextSlot = 0;
    for (const std::string& label : overriddenMethodLabels_) virtualSlotByLabel_[label] = nextSlot++;
    for (const auto& [protocolName, protocol] : protocolsByName_) {
        auto& slots = protocolMethodSlots_[protocolName];
        for (const auto& method : protocol->methods()) slots[method->symbolName()] = nextSlot++;
    }
    totalVirtualSlots_ = nextSlot;

    // A protocol name nothing declares is refused, but for 'Enumerable', which names what a
    // for-in walks (a class defining enumLength and enumAt) and dispatches nothing.
    auto reportUndeclaredProtocol = [this](const QZClassDeclNode& cls, const std::string& protocolName) {
        if (protocolName != QZEnumerableProtocolName) {
            diagnostics_.emitError(QZFormat("Unknown protocol '%@' on class '%@'", protocolName, cls.className()),
                                   cls.location());
        } else if (auto problem = enumerableClassProblem(cls.className(), cls.className() + "@")) {
            diagnostics_.emitError(QZFormat("Class '%@' names the Enumerable protocol, but %@", cls.className(), *problem),
                                   cls.location());
        }
    };

    // Conformance: every protocol a class names must be declared and implemented, also in a
    // program where no call is dispatched.
    for (const auto& cls : classesByName_.inOrder()) {
        for (const std::string& protocolName : cls->protocolNames()) {
            auto protocol = protocolsByName_.find(protocolName);
            if (protocol == protocolsByName_.end()) {
                reportUndeclaredProtocol(*cls, protocolName);
                continue;
            }
            const auto& slots = protocolMethodSlots_[protocolName];
            for (const auto& required : protocol->second->methods()) {
                Implementation impl = findImplementation(*this, cls.get(), *required);
                // A class's method of the signature with other results implements the protocol's
                // other overload of it, if the protocol declares one: this one is missing.
                const bool resultsFit =
                    impl.method && returnTypesSubstitute(impl.method->returnTypes(), required->returnTypes());
                if (!impl.method || (!resultsFit && toldApartByResults(*protocol->second, *required))) {
                    diagnostics_.emitError(
                        QZFormat("Class '%@' claims conformance to protocol '%@' but doesn't implement '%@'",
                                 cls->className(), protocolName,
                                 describeRequiredMethod(*cls, *protocol->second, *required)),
                        cls->location());
                    continue;
                }
                // A call through the protocol reads a result of the protocol's width.
                if (!resultsFit) {
                    diagnostics_.emitError(
                        QZFormat("Method '%@.%@' returns '%@' but protocol '%@' declares it returning '%@'",
                                 impl.owner->className(), impl.method->methodName(),
                                 describeReturnTypes(impl.method->returnTypes()), protocolName,
                                 describeReturnTypes(required->returnTypes())),
                        impl.method->location());
                    continue;
                }
                auto slot = slots.find(required->symbolName());
                if (slot != slots.end()) virtualSlotByLabel_[methodLabel(impl.owner->className(), *impl.method)] = slot->second;
            }
        }
    }

    if (totalVirtualSlots_ == 0) return;

    // Each override family keeps the slot it has now: the per-class pass below also enters the
    // implementations' labels, which must not move the slot of a family opened by one of them.
    const std::map<std::string, uint64_t> familySlot = virtualSlotByLabel_;

    // The overridden labels by the class that declares the overridden method.
    std::map<const QZClassDeclNode*, std::vector<const std::string*>> labelsByOwner;
    for (const auto& [label, origin] : overriddenMethodOwners_) {
        // A class replaced by a later declaration of its name is no longer in the table.
        if (classesByName_.find(origin.owner->className()).get() != origin.owner) continue;
        labelsByOwner[origin.owner].push_back(&label);
    }

    for (const auto& [className, cls] : classesByName_.byName()) {
        auto& implBySlot = virtualImplByClassAndSlot_[className];
        std::map<uint64_t, std::string> entryBySlot;
        std::map<std::string, int64_t> slotByKey;

        // Override slots of every ancestor family this class belongs to, in label order.
        std::vector<const std::string*> labels;
        ClassPtr next;
        for (const QZClassDeclNode* c = cls.get(); c; next = c->parentClass(), c = next.get()) {
            auto owned = labelsByOwner.find(c);
            if (owned != labelsByOwner.end()) labels.insert(labels.end(), owned->second.begin(), owned->second.end());
        }
        std::sort(labels.begin(), labels.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
        for (const std::string* label : labels) {
            const MethodOwner& base = overriddenMethodOwners_.at(*label);
            Implementation impl = findImplementation(*this, cls.get(), *base.method, base.owner);
            if (!impl.method) continue;
            const uint64_t slot = familySlot.at(*label);
            const std::string implLabel = methodLabel(impl.owner->className(), *impl.method);
            implBySlot[slot] = implLabel;
            entryBySlot[slot] = methodEntryText(impl.owner->className(), *impl.method);
            slotByKey[base.method->symbolName()] = static_cast<int64_t>(slot);
            slotByKey[impl.method->symbolName()] = static_cast<int64_t>(slot);
            virtualSlotByLabel_[implLabel] = slot;
        }

        // Protocol slots of every protocol this class or an ancestor lists.
        for (const QZClassDeclNode* c = cls.get(); c; next = c->parentClass(), c = next.get()) {
            for (const std::string& protocolName : c->protocolNames()) {
                auto protocol = protocolsByName_.find(protocolName);
                if (protocol == protocolsByName_.end()) continue;
                const auto& slots = protocolMethodSlots_[protocolName];
                for (const auto& required : protocol->second->methods()) {
                    auto slot = slots.find(required->symbolName());
                    if (slot == slots.end() || implBySlot.count(slot->second)) continue;
                    Implementation impl = findImplementation(*this, cls.get(), *required);
                    if (!impl.method) continue;
                    implBySlot[slot->second] = methodLabel(impl.owner->className(), *impl.method);
                    entryBySlot[slot->second] = methodEntryText(impl.owner->className(), *impl.method);
                    slotByKey[required->symbolName()] = static_cast<int64_t>(slot->second);
                    slotByKey[impl.method->symbolName()] = static_cast<int64_t>(slot->second);
                }
            }
        }

        std::vector<std::string> entries(totalVirtualSlots_);
        for (auto& [slot, text] : entryBySlot) entries[slot] = std::move(text);
        cls->setVtableSlotSymbols(std::move(entries));
        cls->setVtableMethodSlots(std::move(slotByKey));
    }
}
