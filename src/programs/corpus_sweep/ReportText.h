// Escaping of text that goes into a cell of the Markdown reports or a field of the tab-separated
// reason files. A message may hold any character; unescaped, a "|" splits a Markdown row and a
// tab or line break splits a reason-file line, so each is written as a visible escape instead.
#pragma once

#include <string>
#include <string_view>

// "|" becomes "\|"; a line feed, carriage return and tab become "\n", "\r" and "\t".
std::string QZMarkdownCell(std::string_view text);
// A tab, line feed and carriage return become "\t", "\n" and "\r"; everything else, a backslash
// included, stays as it is (the escapes keep a line whole; the message's own bytes stay).
std::string QZTabSeparatedField(std::string_view text);
// The text without the blanks, tabs and line breaks at both ends.
std::string QZTrimWhiteSpace(std::string_view text);
// The text without the blanks and tabs at both ends.
std::string_view QZTrimBlanksAndTabs(std::string_view text);
