// Format strings of the library's printing calls ("Stdio.printf", "Stdio.printfAt"). A
// conversion is "%" and one character, or "%l" and one character; "%%" is a percent sign. The
// format is read twice: before the arguments are analysed, for the type each one is expected to
// have, and afterwards, to warn (category "printf-format") about a wrong count, a conversion
// printf does not know (which still uses its argument) or a value the conversion does not take.
#pragma once

#include <string>
#include <vector>

#include "frontend/ASTNode.h"

class QZDiagnosticEngine;

// One entry per argument-consuming conversion: the expected type, or null where the
// conversion expects none in particular.
std::vector<QZTypePtr> QZFormatArgTypes(const std::string& format);

// The specifiers of the format in order ("d", "ld", "l?" for a "%l" that ends the text).
std::vector<std::string> QZFormatSpecifiers(const std::string& format);

// How the messages describe what a specifier expects; "?" for an unknown specifier.
std::string QZFormatSpecDescription(const std::string& spec);

// Compares the arguments from index firstValueIndex on with the format and warns at location;
// every message begins with callName.
void QZCheckPrintfFormat(const std::string& format, const QZNodeList& arguments,
                         size_t firstValueIndex, const QZSourceLocation& location,
                         const std::string& callName, QZDiagnosticEngine& diagnostics);
