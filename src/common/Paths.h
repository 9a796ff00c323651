// Path helpers with plain string semantics: joining "dir" and "/abs" gives "dir/abs", the last
// component of "dir/" is "dir". No normalisation, no file-system access.
#pragma once

#include <string>
#include <string_view>

// "a" + "b" -> "a/b"; "a/" + "b" -> "a/b"; "a" + "/b" -> "a/b"; "" + "b" -> "b".
std::string QZPathJoin(std::string_view dir, std::string_view component);
// "a/b/c.qz" -> "c.qz"; "dir/" -> "dir"; "/" -> "/"; "" -> "".
std::string QZPathLastComponent(std::string_view path);
// "a/b/c.qz" -> "a/b"; "c.qz" -> ""; "/c" -> "/"; "a/b/" -> "a".
std::string QZPathDeletingLastComponent(std::string_view path);
// Extension of the last component without the dot: "a/b.tar.gz" -> "gz"; "a/.rc" -> "" ; "a" -> "".
std::string QZPathExtension(std::string_view path);
// "a/b.qz" -> "a/b"; "a/b" -> "a/b".
std::string QZPathDeletingExtension(std::string_view path);
// "a/b" + "xex" -> "a/b.xex".
std::string QZPathAppendingExtension(std::string_view path, std::string_view extension);
