// Structs that contain themselves by value, directly or through other structs and arrays.
// Such a struct has no size; it is reported once the whole program is read, because a field
// may name a struct that is defined further down. The walk is iterative and visits every
// struct once, so long chains of structs cost neither stack nor quadratic time.
#include <unordered_map>

#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/Parser.h"
#include "frontend/StructType.h"

namespace {

// The struct a field of this type holds by value (through any arrays), or null.
QZStructType* structHeldByValue(QZTypePtr type) {
    while (type && type->kind() == QZTypeKind::Array) {
        type = static_cast<const QZArrayType&>(*type).elementType();
    }
    if (!type || type->kind() != QZTypeKind::Struct) return nullptr;
    return static_cast<QZStructType*>(type.get());
}

struct FieldAt {
    QZStructType* owner;
    size_t index;
};

}  // namespace

void QZParser::rememberStructDefinition(const std::shared_ptr<QZStructType>& type,
                                        const QZVariableDeclList& fields) {
    definedStructs_.emplace_back(type, fields);
}

void QZParser::reportStructsContainingThemselves() {
    // The latest definition of each struct is the one its fields came from.
    std::unordered_map<QZStructType*, const QZVariableDeclList*> declarations;
    for (const auto& [type, fields] : definedStructs_) declarations[type.get()] = &fields;

    enum class Mark { Unvisited, OnPath, Done };
    std::unordered_map<QZStructType*, Mark> marks;
    std::vector<FieldAt> closing;
    for (const auto& [root, unused] : definedStructs_) {
        if (marks[root.get()] != Mark::Unvisited) continue;
        std::vector<FieldAt> path{{root.get(), 0}};
        marks[root.get()] = Mark::OnPath;
        while (!path.empty()) {
            FieldAt& top = path.back();
            const auto& fields = top.owner->fields();
            if (top.index >= fields.size()) {
                marks[top.owner] = Mark::Done;
                path.pop_back();
                continue;
            }
            FieldAt at = top;
            ++top.index;
            QZStructType* held = structHeldByValue(fields[at.index]->fieldType());
            if (!held) continue;
            Mark& mark = marks[held];
            if (mark == Mark::OnPath) {
                closing.push_back(at);
            } else if (mark == Mark::Unvisited) {
                mark = Mark::OnPath;
                path.push_back({held, 0});
            }
        }
    }

    // Each closing field is reported and dropped: the struct would otherwise own itself.
    for (const FieldAt& at : closing) {
        const std::string& fieldName = at.owner->fields()[at.index]->fieldName();
        QZSourceLocation location = currentLocation();
        auto declared = declarations.find(at.owner);
        if (declared != declarations.end() && at.index < declared->second->size()) {
            location = (*declared->second)[at.index]->location();
        }
        error(QZFormat("struct '%@' contains itself by value through field '%@'",
                       at.owner->structName(), fieldName),
              location);
    }
    for (auto it = closing.rbegin(); it != closing.rend(); ++it) {
        std::vector<QZStructFieldPtr> kept = it->owner->fields();
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(it->index));
        it->owner->replaceFields(std::move(kept));
    }
    definedStructs_.clear();
}
