/*
 * Holds the eight conditional branches, each pair entered both ways, in one table built on the
 * first call.
 */
#include "assembler/InverseBranch.h"

const std::map<std::string, std::string>& QAInverseBranch() {
    static const std::map<std::string, std::string> table = {
        {"BCC", "BCS"}, {"BCS", "BCC"}, {"BEQ", "BNE"}, {"BNE", "BEQ"},
        {"BMI", "BPL"}, {"BPL", "BMI"}, {"BVC", "BVS"}, {"BVS", "BVC"},
    };
    return table;
}
