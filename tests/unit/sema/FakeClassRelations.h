// A class hierarchy written out by hand, for the tests of the type-level rules (conversion
// ranks, overload scoring) that only ask how classes relate.
#pragma once

#include <map>
#include <set>
#include <string>

#include "sema/ConversionRanks.h"

class FakeClassRelations : public QZClassRelations {
public:
    // Declares a class with its parent ("" for a root) and the protocols it lists itself.
    FakeClassRelations& add(const std::string& name, const std::string& parent = "",
                            std::set<std::string> protocols = {}) {
        parents_[name] = parent;
        protocols_[name] = std::move(protocols);
        return *this;
    }

    bool isDeclaredClass(const std::string& name) const override { return parents_.count(name) != 0; }

    bool classInheritsFromOrEquals(const std::string& sub, const std::string& base) const override {
        for (std::string c = sub; parents_.count(c); c = parents_.at(c)) {
            if (c == base) return true;
        }
        return false;
    }

    bool classConformsToProtocol(const std::string& cls, const std::string& protocol) const override {
        for (std::string c = cls; parents_.count(c); c = parents_.at(c)) {
            if (protocols_.at(c).count(protocol)) return true;
        }
        return false;
    }

private:
    std::map<std::string, std::string> parents_;
    std::map<std::string, std::set<std::string>> protocols_;
};
