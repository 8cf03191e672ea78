// Pictures and templates: the pure rules behind a GET's field.
//
// Everything here works on an edit buffer (std::string of the field's width)
// and a template (the GET's picture buffer; empty = no template). Positions
// are 0-based indexes into the buffer. A template position holds an input
// character (9 # A a L Y X x !) or a literal, which is shown in the field,
// skipped by the cursor and never typed over. Positions beyond the end of
// the template are input positions that accept anything.
//
// National letters and the decimal character are read from the national
// settings of form.h and runtime/dos.h at the moment of the call.
#pragma once
#include <cstdint>
#include <string>

namespace formpic {

// ---- Characters ----------------------------------------------------------------
// Letters of templates A and a: A-Z, a-z, 80h-9Ah, A0h-A7h.
bool IsLetter(uint8_t ch);
bool IsDigit(uint8_t ch);
// True for the input characters 9 # A a L Y X x !.
bool IsTemplateChar(char t);
// True when template position pos is a literal (never when tmpl is empty).
bool IsLiteral(const std::string& tmpl, int pos);
// Whether template character t lets ch in at its position.
bool TemplateAccepts(char t, uint8_t ch);
// Template characters that raise letters: ! A Y.
bool TemplateForcesUpper(char t);
// The type check of a typed key (logical letters, digits, signs, decimal).
bool TypeAccepts(uint8_t type, uint8_t ch);

// ---- Default pictures -----------------------------------------------------------
// Date picture for a date format (0..6; 7 and above: none) and the
// four-digit-year setting.
std::string DefaultDatePicture(int format, bool century);
// "99:99" for width 5, "99:99:99" otherwise.
std::string DefaultTimePicture(int width);
// "#" repeated width times, the decimal character at position
// width - decimals (from 1) when decimals > 0.
std::string DefaultRealPicture(int width, int decimals, char decimal_char);

// ---- Cursor positions -------------------------------------------------------------
// First input position at or after pos; -1 when there is none before len.
int NextInput(const std::string& tmpl, int pos, int len);
// Last input position at or before pos; -1 when there is none.
int PrevInput(const std::string& tmpl, int pos);
// Position just after the last non-blank, non-literal character, moved to
// an input position and kept inside the field (function E, the End key).
int EndPosition(const std::string& buf, const std::string& tmpl);
// End of the segment that starts at pos: the last position before the next
// literal, or the last of the field.
int SegmentEnd(const std::string& tmpl, int pos, int len);

// ---- Editing ----------------------------------------------------------------------
// Overwrite: buf[pos] := ch. Insert: the segment from pos moves one place
// right (its last character drops out) and ch goes in at pos.
void PutChar(std::string& buf, const std::string& tmpl, int pos, uint8_t ch, bool insert);
// The segment from pos moves one place left; a blank enters at its end.
void DeleteAt(std::string& buf, const std::string& tmpl, int pos);
// Blanks from pos to the end; literals are put back.
void BlankFrom(std::string& buf, const std::string& tmpl, int pos);
// Ctrl-T: at a blank delete while the cursor shows a blank; on a letter or
// digit while it shows one; on anything else one character; stops when a
// deletion changes nothing. Returns true when the buffer changed.
bool DeleteWord(std::string& buf, const std::string& tmpl, int pos);
// Word moves with blanks as separators; the result is an input position
// (the start of the next / previous word, or pos when there is none).
int WordRight(const std::string& buf, const std::string& tmpl, int pos);
int WordLeft(const std::string& buf, const std::string& tmpl, int pos);
// Puts the template's literals into buf (a buffer loaded from a variable).
void OverlayLiterals(std::string& buf, const std::string& tmpl);
// True when buf holds something other than blanks and literals.
bool HasContent(const std::string& buf, const std::string& tmpl);

// ---- Multiple choice (function M) ------------------------------------------------------
// choices: "Yes;No;" (each choice followed by ";"). The choice after the
// buffer's trimmed text (after the last comes the first; a text not in the
// list gives the first), padded with blanks / cut to width.
std::string NextChoice(const std::string& choices, const std::string& buf, int width);

// ---- Real fields ----------------------------------------------------------------------
// Index of the decimal point in a real template; -1 without decimals.
int DecimalPointIndex(const std::string& tmpl, char decimal_char);
// Typing the decimal character at pos: the part before the point becomes a
// number written right-aligned with its decimals in the width; a "-" before
// a zero value stays in front of the point. Returns the new cursor (just
// after the point).
int ReformatAtDecimal(std::string& buf, int width, int decimals, char decimal_char);

// ---- Numbers ----------------------------------------------------------------------------
// The number of a field's text: StrToReal and StrToLong of screen/dialogs.h
// (the same cleaning and clamping) with the text cut at its first "E" or "e",
// so a field's number never has an exponent. 16-bit fields use StrToInt.
double TextToReal(const std::string& text);
int32_t TextToLong(const std::string& text);  // clamped to 32 bits
// Real value right-aligned in width with decimals and the decimal character
// (may come out longer than width).
std::string RealText(double value, int width, int decimals, char decimal_char);

// ---- Dates and times ----------------------------------------------------------------------
// Whether every day, month and year position of a date text is blank.
bool DateBlank(const std::string& buf, int format, bool century);
// The date check of a field being left: a blank date is valid; with
// four-digit years a year 1..99 becomes current_century + year and buf is
// rewritten. False for an invalid date.
bool DateValid(std::string& buf, int format, bool century, int current_century);
// Day number of a complete date text (days since 1 Jan of year 1); false
// when the text is no valid date. Two-digit years take current_century.
bool DateDayNumber(const std::string& text, int format, bool century, int current_century, long* day_number);
// The time check: blanks count as 0; the pairs after the first must not
// exceed 59; the first too in a five-character time without the hours flag.
bool TimeValid(const std::string& buf, bool hours_flag);
// Whether every digit position of a time is filled.
bool TimeComplete(const std::string& buf);
// The time as the number HHMMSS (a five-character time is HH:MM with the
// hours flag, else MM:SS). Blanks count as 0. Returns 0 or the error of a
// malformed text: 239 missing colon, 240 non-digit, 241 minutes or seconds
// above 59, 242 negative.
int TimeNumber(const std::string& text, bool five_chars, bool hours_flag, long* number);

}  // namespace formpic
