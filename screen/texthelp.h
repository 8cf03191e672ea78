// The screen kernel's text helpers: counted strings (at most 255
// characters), the national upper and lower case of the CP437 letters,
// number texts in the country's format, file tests and key prompts.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/text.h"

std::string Replicate(char ch, int n);    // n copies; n <= 0: ""; n > 255: 255
std::string Space(int n);                 // n blanks, same limits
std::string LTrim(const std::string& s);  // without leading blanks
std::string RTrim(const std::string& s);  // without trailing blanks
// UpCase, LowCase, Upper and Lower (the national letter case): runtime/text.h.
// n right-aligned in width characters (wider numbers are not cut).
std::string IntToStr(int32_t n, int width);
// 16-bit integer of a text: leading blanks and one "+" dropped, thousands
// separators and one "$" dropped, cut at the first blank and at the first
// character not a digit or "-"; clamped to -32768..32767; "" gives 0.
int16_t StrToInt(const std::string& s);
// The same cleaning for a real (the country's decimal character read as the
// decimal point; ".5" reads as 0.5); 0 when nothing converts.
double StrToReal(const std::string& s);
// 32-bit integer through StrToReal, clamped to -2147483648..2147483647.
int32_t StrToLong(const std::string& s);
// Fixed-point text of r in width columns with decimals places (as the
// runtime's Str(r:width:decimals)), the country's decimal character in place.
std::string RealToStr(double r, int width, int decimals);
// True when a directory search for name (read-only, hidden, system, archive
// entries) finds an entry.
bool FileExists(const std::string& name);
// How many times ch occurs in s.
int CharCount(char ch, const std::string& s);
// Position (from 1) of the k-th occurrence of ch in s; 0 when fewer.
int NthPos(char ch, const std::string& s, int k);
// Writes prompt (when not empty) at the cursor, waits for a key (input
// context 10), reads it and drops any further waiting keys.
void WaitForKey(const std::string& prompt);
// Writes prompt (when not empty) and reads one key into ch (0 for an
// extended key; its scan code stays for the next GetKey).
void GetKeyPrompt(const std::string& prompt, char& ch);
