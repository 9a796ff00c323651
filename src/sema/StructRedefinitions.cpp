// A struct name declared twice at the top level, or used for a struct and a class. The parser
// lets the later struct's fields replace the earlier ones, so code written against the first
// layout would silently compile against the second; a struct and a class of one name make every
// member use fail with a message about the member. Each is one error at the later declaration.
#include "sema/SemanticAnalyzer.h"

void QZSemanticAnalyzer::noteTopLevelStruct(const QZStructDeclNode& node) {
    if (!node.structName()) return;
    const std::string& name = *node.structName();
    // One declaration read twice from the same place (a file included twice) is the same one.
    if (auto earlier = structDeclaredAt_.find(name); earlier != structDeclaredAt_.end()) {
        if (!sameSourcePosition(earlier->second, node.location())) {
            reportRedefinition(name, node.location(), earlier->second);
            redefinedClassNames_.insert(name);
        }
        return;
    }
    if (auto cls = classesByName_.find(name)) {
        reportRedefinition(name, node.location(), cls->location());
        redefinedClassNames_.insert(name);
    }
    structDeclaredAt_.emplace(name, node.location());
}

void QZSemanticAnalyzer::noteClassAgainstStructs(const QZClassDeclNode& cls) {
    auto earlier = structDeclaredAt_.find(cls.className());
    if (earlier == structDeclaredAt_.end()) return;
    reportRedefinition(cls.className(), cls.location(), earlier->second);
    redefinedClassNames_.insert(cls.className());
}
