// The identifier-shaped words of one inline-assembly line, up to its comment: mnemonics,
// labels and register names come along; they matter only where they name a local. A name
// after '.' is a label and is left out.
#pragma once

#include <set>
#include <string>

void qzCollectAsmIdentifiers(const std::string& line, std::set<std::string>& set);
