// QAInverseBranch: each conditional branch mapped to the branch on the opposite condition.
#pragma once

#include <map>
#include <string>

const std::map<std::string, std::string>& QAInverseBranch();
