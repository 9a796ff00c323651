// The assembler labels of the program's symbols. A program symbol `name` is the label `_name`
// (inline assembly and the support libraries rely on that), and a data global also gets the
// plain alias `name`. The 6502 runtime assembled beside the program defines names of its own
// in both forms (`_tmp`, `_u8Mul`, `heap_end`, `qzrt_fail`), so a program symbol whose label
// the runtime defines takes `_name$0` instead (no qz name holds a '$'), and a global whose plain
// name the runtime defines gets no alias: the program's symbol and the runtime's each stay
// their own, never a duplicate label nor a silent redefinition.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "common/RuntimeLabels.h"

class QZIRModule;


// The names of the module's symbols that the program defines, gathered once, for looking up
// the labels of names that reach the generator as text (vtable slots, pointer initialisers).
class QZ6502DefinedNames {
public:
    explicit QZ6502DefinedNames(const QZIRModule& module);
    std::string labelOf(const std::string& name) const { return QZ6502ProgramLabel(name, names_.count(name) != 0); }
    // What the plain name of a data global means in inline assembly when it is not the global
    // (the global gets no alias): a runtime symbol, or another global's label; none otherwise.
    std::optional<std::string> plainNameMeaning(std::string_view plainName) const {
        auto it = shadowedGlobals_.find(std::string(plainName));
        return it == shadowedGlobals_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // True when the assembler name is the `_name` label of a name the program defines.
    bool labelsName(std::string_view asmName) const {
        return asmName.size() > 1 && asmName[0] == '_' && names_.count(std::string(asmName.substr(1))) != 0;
    }
    // The function whose inline assembly defines the label (one without '.'), or null.
    const std::string* blockLabelOwner(const std::string& label) const {
        auto it = blockLabelOwners_.find(label);
        return it == blockLabelOwners_.end() ? nullptr : &it->second;
    }
    // The function (one with a body) whose label this is, or null.
    const std::string* functionOfLabel(const std::string& label) const {
        auto it = functionsByLabel_.find(label);
        return it == functionsByLabel_.end() ? nullptr : &it->second;
    }
    // The label a name written in inline assembly reaches, as qza reaches it: the name itself
    // when a label of the program, of its blocks or of the runtime has it in its own case, else
    // the program's or a block's label that equals it ignoring case (`_ADDONE` is `_addOne`, `SQ`
    // is `sq`); the name as written when none does. Two labels that equal it ignoring case are
    // refused by qza, so either serves.
    std::string reachedLabel(const std::string& written) const;
    // Without the names (a function emitted on its own, for measuring), every label is `_name`.
    static std::string labelOf(const std::string& name, const QZ6502DefinedNames* names) {
        return names ? names->labelOf(name) : "_" + name;
    }

private:
    std::unordered_set<std::string> names_;
    std::unordered_map<std::string, std::string> shadowedGlobals_;
    std::unordered_map<std::string, std::string> blockLabelOwners_;
    std::unordered_map<std::string, std::string> functionsByLabel_;
    // The labels of the program's names and of its blocks, as written and lower-cased.
    std::unordered_set<std::string> labels_;
    std::unordered_map<std::string, std::string> labelsByLowerName_;
};

// The first name in inline-assembly text (comments after ';' aside) that is a data global's
// plain name meaning something else, with that meaning; or none.
std::optional<std::pair<std::string, std::string>> QZ6502ShadowedNameInAsm(const std::string& text, const QZ6502DefinedNames& names);
