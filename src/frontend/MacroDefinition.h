// QZMacroDefinition: one entry of the preprocessor's macro table. Object-like macros have no
// parameter list; function-like ones have one (possibly empty), and a list whose last name is
// exactly "..." makes the macro variadic. Immutable once made.
#pragma once

#include <optional>
#include <string>
#include <vector>

class QZMacroDefinition {
public:
    QZMacroDefinition(std::string name, std::optional<std::vector<std::string>> parameters,
                      std::string body)
        : isFunctionLike_(parameters.has_value()),
          isVarArgs_(parameters && !parameters->empty() && parameters->back() == "..."),
          name_(std::move(name)),
          parameters_(std::move(parameters)),
          body_(std::move(body)) {}

    bool isFunctionLike() const { return isFunctionLike_; }
    bool isVarArgs() const { return isVarArgs_; }
    const std::string& name() const { return name_; }
    // The names as written and trimmed, "..." included; nullopt for an object-like macro.
    const std::optional<std::vector<std::string>>& parameters() const { return parameters_; }
    const std::string& body() const { return body_; }

private:
    bool isFunctionLike_;
    bool isVarArgs_;
    std::string name_;
    std::optional<std::vector<std::string>> parameters_;
    std::string body_;
};
