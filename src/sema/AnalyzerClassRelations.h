// The analyser's class table seen through QZClassRelations, so that the type-level rules
// (conversion ranks, autobox and unbox) can ask how the program's classes relate.
#pragma once

#include "sema/ConversionRanks.h"
#include "sema/SemanticAnalyzer.h"

class QZAnalyzerClassRelations : public QZClassRelations {
public:
    explicit QZAnalyzerClassRelations(const QZSemanticAnalyzer& analyzer) : analyzer_(analyzer) {}

    bool isDeclaredClass(const std::string& name) const override {
        return analyzer_.classNamed(name) != nullptr;
    }
    bool classInheritsFromOrEquals(const std::string& sub, const std::string& base) const override {
        auto s = analyzer_.classNamed(sub);
        auto b = analyzer_.classNamed(base);
        return s && b && QZSemanticAnalyzer::inheritsFromOrEquals(s.get(), b.get());
    }
    bool classConformsToProtocol(const std::string& cls, const std::string& protocol) const override {
        auto c = analyzer_.classNamed(cls);
        return c && QZSemanticAnalyzer::conformsToProtocol(c.get(), protocol);
    }

private:
    const QZSemanticAnalyzer& analyzer_;
};
