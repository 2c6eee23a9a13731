#pragma once
// Path text operations on plain byte strings, shared by the path and file-system
// units of the core. Normalised texts use "/" as their only separator.

#include <string>
#include <vector>

#include <ox/string.h>

namespace ox::pathtext {

std::string str(const String& s);
String toString(const std::string& s);
bool isSep(char c);
std::string trim(const std::string& s);
bool isUnc(const std::string& text);
std::string normalize(const std::string& text);
bool hasDrive(const std::string& normalized);
std::string root(const std::string& normalized);
bool isRel(const std::string& text);
// Lexical: relative texts are taken under the current directory, "." and ".."
// are resolved, symlinks are not followed; "" for an empty text or on failure.
std::string canonical(const std::string& text);
std::string joinPair(const std::string& a, const std::string& b);
std::vector<std::string> splitNonEmpty(const std::string& s, char sep);
std::string joinList(const std::vector<std::string>& parts, const char* sep);

} // namespace ox::pathtext
