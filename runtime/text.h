// Text helpers on blanks and ASCII letter case, the one set every folder
// uses (the national upper-casing of CP437 letters is the screen's Upper).
//
// "Blank" is the space character only; other characters (tabs, NULs) are
// kept. Nothing here limits the length of a text.
#pragma once
#include <cstddef>
#include <string>

// Without leading blanks.
std::string TrimLeft(const std::string& s);
// Without trailing blanks.
std::string TrimRight(const std::string& s);
// Without leading and trailing blanks.
std::string TrimBlanks(const std::string& s);
// a-z to A-Z; every other byte unchanged.
std::string UpperAscii(std::string s);
// s with blanks added on the right (PadRight) or the left (PadLeft) up to
// width characters; a longer s is returned unchanged.
std::string PadRight(const std::string& s, size_t width);
std::string PadLeft(const std::string& s, size_t width);
