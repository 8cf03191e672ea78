// Text helpers on blanks and letter case, the one set every folder uses:
// ASCII upper case (UpperAscii) and the national letter case of the CP437
// letters (UpCase, Upper, ...).
//
// "Blank" is the space character only; other characters (tabs, NULs) are
// kept. Nothing here limits the length of a text.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Without leading blanks.
std::string TrimLeft(const std::string& s);
// Without trailing blanks.
std::string TrimRight(const std::string& s);
// Without leading and trailing blanks.
std::string TrimBlanks(const std::string& s);
// Without the leading and trailing characters that are in chars (" \t" for
// blanks and tabs, " \t\r\n" for every white space of a text line).
std::string TrimAny(const std::string& s, std::string_view chars);
// TrimRight and TrimAny on a view of the text: the part of s they keep,
// without a copy.
std::string_view TrimRightView(std::string_view s);
std::string_view TrimAnyView(std::string_view s, std::string_view chars);
// a-z to A-Z; every other byte unchanged.
std::string UpperAscii(std::string s);
// A-Z to a-z; every other byte unchanged.
std::string LowerAscii(std::string s);
// s with blanks added on the right (PadRight) or the left (PadLeft) up to
// width characters; a longer s is returned unchanged.
std::string PadRight(const std::string& s, size_t width);
std::string PadLeft(const std::string& s, size_t width);
// s in exactly width characters: cut after width, or padded with blanks on
// the right (a column of fixed width).
std::string FitWidth(const std::string& s, size_t width);

// a-z to A-Z and the CP437 pairs 81h>9Ah, 82h>90h, 84h>8Eh, 86h>8Fh,
// 87h>80h, 91h>92h, 94h>99h, A4h>A5h; everything else unchanged.
char UpCase(char ch);
char LowCase(char ch);  // the reverse table
// UpCase of every character (cut to 255); with CountryCode 5 (date format
// 5) every E1h becomes "SS".
std::string Upper(const std::string& s);
// Appends Upper(s) to out, without a text of its own in between (for key
// makers, which call it for every field of every record they key).
void AppendUpper(std::string& out, std::string_view s);
std::string Lower(const std::string& s);
