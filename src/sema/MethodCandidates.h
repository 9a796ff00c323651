// What the call checkers share about methods: parameter types, the owner of a method name in
// a class chain (the first class from the given one up that declares the name; methods of
// further ancestors are never candidates), and result types.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/DeclNodes.h"

std::vector<QZTypePtr> QZParamTypesOf(const QZMethodDeclNode& method);

// The owning class and its methods of the name in declaration order; null and empty when no
// class of the chain declares the name.
std::pair<QZNodeRef<QZClassDeclNode>, QZMethodDeclList> QZMethodOwner(QZNodeRef<QZClassDeclNode> cls,
                                                                            const std::string& name);

// The static methods among the candidates, in their order.
QZMethodDeclList QZStaticMethodsOf(const QZMethodDeclList& candidates);

// The first of the types, or void when there is none.
QZTypePtr QZFirstTypeOrVoid(const std::vector<QZTypePtr>& types);

// A pointer to a function type (what a function's address may be stored in).
bool QZIsFunctionPointer(const QZTypePtr& type);
