// QZClassTable: the program's classes by name, kept in declaration order.
//
// Lookups go by name; every pass that reports or decides something class by class walks the
// table in the order the classes were declared (a class added later, such as the supplied root
// "Object", comes last). A later declaration of a name replaces the earlier one in place.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frontend/DeclNodes.h"

class QZClassTable {
public:
    using ClassPtr = QZNodeRef<QZClassDeclNode>;

    void store(const std::string& name, ClassPtr decl) {
        auto [it, inserted] = byName_.try_emplace(name, decl);
        if (inserted) {
            ordered_.push_back(std::move(decl));
            return;
        }
        for (ClassPtr& slot : ordered_) {
            if (slot == it->second) slot = decl;
        }
        it->second = std::move(decl);
    }
    ClassPtr find(const std::string& name) const {
        auto it = byName_.find(name);
        return it == byName_.end() ? nullptr : it->second;
    }
    bool contains(const std::string& name) const { return byName_.count(name) != 0; }
    size_t size() const { return ordered_.size(); }
    bool empty() const { return ordered_.empty(); }

    // Declaration order.
    const std::vector<ClassPtr>& inOrder() const { return ordered_; }
    // Ascending ordinal order of the names.
    const std::map<std::string, ClassPtr>& byName() const { return byName_; }

private:
    std::vector<ClassPtr> ordered_;
    std::map<std::string, ClassPtr> byName_;
};
