// Pictures and templates: character checks, default pictures, editing inside
// a template, multiple choice, number texts, date and time checks.
#include "form/picture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "form/form.h"
#include "runtime/dates.h"
#include "runtime/dos.h"
#include "runtime/text.h"
#include "screen/dialogs.h"
#include "screen/texthelp.h"

namespace formpic {

// ---- Characters ----------------------------------------------------------------

bool IsLetter(uint8_t ch) {
  // Beyond ASCII, the accented letters of DOS code page 437 count; the gap from 0x9B to 0x9F,
  // currency signs there, does not.
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= 0x80 && ch <= 0x9A) ||
         (ch >= 0xA0 && ch <= 0xA7);
}

bool IsDigit(uint8_t ch) { return ch >= '0' && ch <= '9'; }

// The test is case-sensitive: both A and a are input characters, but l and y are literals, as is
// everything else not listed here.
bool IsTemplateChar(char t) {
  switch (t) {
    case '9':
    case '#':
    case 'A':
    case 'a':
    case 'L':
    case 'Y':
    case 'X':
    case 'x':
    case '!': return true;
    default: return false;
  }
}

bool IsLiteral(const std::string& tmpl, int pos) {
  // Positions outside the template count as input, so a field without a template, or one longer
  // than its template, stays editable there. In "99/99" only position 2 is a literal.
  if (tmpl.empty() || pos < 0 || pos >= static_cast<int>(tmpl.size())) return false;
  return !IsTemplateChar(tmpl[pos]);
}

// Case does not matter, but a blank passes only when the list holds one.
static bool InLetters(const std::string& letters, uint8_t ch) {
  char up = UpCase(static_cast<char>(ch));
  for (char c : letters)
    if (UpCase(c) == up) return true;
  return false;
}

// The decimal and logical letters are read at each call, so SetCountry takes effect at once. The
// letter classes refuse a blank while 9 and # take it; the other characters, literals included,
// accept everything.
bool TemplateAccepts(char t, uint8_t ch) {
  switch (t) {
    case '9': return IsDigit(ch) || ch == ' ';
    case '#': return IsDigit(ch) || ch == ' ' || ch == '-' || ch == static_cast<uint8_t>(DecimalChar);
    case 'A':
    case 'a': return IsLetter(ch);
    case 'L': return InLetters(LogicalInputLetters, ch);
    case 'Y': return InLetters(LogicalDisplay, ch);
    default: return true;
  }
}

// A and a accept the same letters and differ only here. This just reports the rule; the caller has
// to convert the character.
bool TemplateForcesUpper(char t) { return t == '!' || t == 'A' || t == 'Y'; }

// Judges one character without its place, so a minus in the middle of a number passes here. The
// unsigned types refuse the minus, and only reals take the decimal character.
bool TypeAccepts(uint8_t type, uint8_t ch) {
  switch (type) {
    case kGetLogical: return InLetters(LogicalInputLetters, ch);
    case kGetByte:
    case kGetWord: return IsDigit(ch) || ch == ' ';
    case kGetInteger:
    case kGetShortInt:
    case kGetLongInt: return IsDigit(ch) || ch == ' ' || ch == '-';
    case kGetReal: return IsDigit(ch) || ch == ' ' || ch == '-' || ch == static_cast<uint8_t>(DecimalChar);
    default: return true;
  }
}

// ---- Default pictures -------------------------------------------------------------

std::string DefaultDatePicture(int format, bool century) {
  // The digit groups must start where PartsOf looks for day, month and year, so a change here
  // needs the same change there.
  switch (format) {
    case 0:
    case 2: return century ? "99/99/9999" : "99/99/99";
    case 1: return century ? "9999.99.99" : "99.99.99";
    case 3: return century ? "99-99-9999" : "99-99-99";
    case 4:
    case 5:
    case 6: return century ? "99.99.9999" : "99.99.99";
    default: return "";
  }
}

std::string DefaultTimePicture(int width) { return width == 5 ? "99:99" : "99:99:99"; }

std::string DefaultRealPicture(int width, int decimals, char decimal_char) {
  std::string p(width > 0 ? width : 0, '#');
  // Width 8 with 2 decimals puts the point at index 5, giving "#####.##". When the decimals leave
  // no cell for the point, the picture stays all #.
  if (decimals > 0 && width - decimals >= 1) p[width - decimals - 1] = decimal_char;
  return p;
}

// ---- Cursor positions ----------------------------------------------------------------

int NextInput(const std::string& tmpl, int pos, int len) {
  // The search includes pos itself: in "99/99", 2 gives 3 and 3 stays 3. The result is -1 when
  // only literals remain before len.
  for (int p = pos < 0 ? 0 : pos; p < len; ++p)
    if (!IsLiteral(tmpl, p)) return p;
  return -1;
}

int PrevInput(const std::string& tmpl, int pos) {
  // No upper bound is checked: a pos past the template is returned as it is, so callers pass one
  // inside the buffer.
  for (int p = pos; p >= 0; --p)
    if (!IsLiteral(tmpl, p)) return p;
  return -1;
}

int EndPosition(const std::string& buf, const std::string& tmpl) {
  int len = static_cast<int>(buf.size());
  // Finds the cell after the last typed character, skipping literals: "12/  " in "99/99" gives 3.
  // A full field gives its last input cell, a template of literals only gives 0.
  int last = -1;
  for (int i = 0; i < len; ++i)
    if (buf[i] != ' ' && !IsLiteral(tmpl, i)) last = i;
  int p = NextInput(tmpl, last + 1, len);
  if (p < 0) p = PrevInput(tmpl, len - 1);
  return p < 0 ? 0 : p;
}

// A segment is a run of input cells between literals; inserting and deleting shift text only
// inside it, so the literals never move. pos itself is not tested.
int SegmentEnd(const std::string& tmpl, int pos, int len) {
  int e = pos;
  while (e + 1 < len && !IsLiteral(tmpl, e + 1)) ++e;
  return e;
}

// ---- Editing ----------------------------------------------------------------------------

void PutChar(std::string& buf, const std::string& tmpl, int pos, uint8_t ch, bool insert) {
  int len = static_cast<int>(buf.size());
  // Neither the character nor the cell is checked against the template, so callers test with
  // TemplateAccepts and pass an input position.
  if (pos < 0 || pos >= len) return;
  if (insert) {
    int end = SegmentEnd(tmpl, pos, len);
    // Runs from the right so that no cell is overwritten before it is copied. The segment's last
    // character drops out: 9 inserted at 0 in "12/34" gives "91/34".
    for (int i = end; i > pos; --i) buf[i] = buf[i - 1];
  }
  buf[pos] = static_cast<char>(ch);
}

void DeleteAt(std::string& buf, const std::string& tmpl, int pos) {
  int len = static_cast<int>(buf.size());
  if (pos < 0 || pos >= len || IsLiteral(tmpl, pos)) return;
  // The rest of the segment closes up and a blank enters at its end: deleting at 0 in "12/34"
  // gives "2 /34".
  int end = SegmentEnd(tmpl, pos, len);
  for (int i = pos; i < end; ++i) buf[i] = buf[i + 1];
  buf[end] = ' ';
}

void BlankFrom(std::string& buf, const std::string& tmpl, int pos) {
  // Literals are written back from the template, so a blanked date keeps its separators.
  for (int i = pos < 0 ? 0 : pos; i < static_cast<int>(buf.size()); ++i) buf[i] = IsLiteral(tmpl, i) ? tmpl[i] : ' ';
}

static bool IsWordChar(uint8_t ch) { return IsLetter(ch) || IsDigit(ch); }

bool DeleteWord(std::string& buf, const std::string& tmpl, int pos) {
  int len = static_cast<int>(buf.size());
  if (pos < 0 || pos >= len || IsLiteral(tmpl, pos)) return false;
  // Kept to tell the caller whether the text really changed.
  const std::string start = buf;
  uint8_t c = static_cast<uint8_t>(buf[pos]);
  if (c == ' ' || IsWordChar(c)) {
    bool blank = c == ' ';
    // Each deletion pulls the next character to pos, so the position stays put while the run
    // shrinks: "ab cd" at 0 becomes " cd  ". A run of blanks goes the same way; other characters
    // go singly, below.
    while (blank ? buf[pos] == ' ' : IsWordChar(static_cast<uint8_t>(buf[pos]))) {
      std::string before = buf;
      DeleteAt(buf, tmpl, pos);
      // When the rest of the segment is blank, deleting changes nothing; without this exit the
      // loop would never end.
      if (buf == before) break;
    }
  } else {
    DeleteAt(buf, tmpl, pos);
  }
  return buf != start;
}

int WordRight(const std::string& buf, const std::string& tmpl, int pos) {
  // Words are parted by blanks only, so literals such as the slash belong to the word around them.
  int len = static_cast<int>(buf.size());
  int p = pos;
  while (p < len && buf[p] != ' ') ++p;
  while (p < len && buf[p] == ' ') ++p;
  // Without a further word the cursor stays where it is.
  if (p >= len) return pos;
  int q = NextInput(tmpl, p, len);
  return q < 0 ? pos : q;
}

int WordLeft(const std::string& buf, const std::string& tmpl, int pos) {
  int len = static_cast<int>(buf.size());
  // Starting one cell to the left makes a cursor on a word's first character go to the previous
  // word, while one inside a word goes to its start.
  int p = pos - 1;
  while (p >= 0 && buf[p] == ' ') --p;
  if (p < 0) return pos;
  while (p > 0 && buf[p - 1] != ' ') --p;
  // A word that begins with a literal gives the first input cell after it.
  int q = NextInput(tmpl, p, len);
  return q < 0 ? pos : q;
}

void OverlayLiterals(std::string& buf, const std::string& tmpl) {
  for (int i = 0; i < static_cast<int>(buf.size()); ++i)
    if (IsLiteral(tmpl, i)) buf[i] = tmpl[i];
}

bool HasContent(const std::string& buf, const std::string& tmpl) {
  // Literals do not count, so an untouched "  /  /  " is empty.
  for (int i = 0; i < static_cast<int>(buf.size()); ++i)
    if (buf[i] != ' ' && !IsLiteral(tmpl, i)) return true;
  return false;
}

// ---- Multiple choice ------------------------------------------------------------------------

std::string NextChoice(const std::string& choices, const std::string& buf, int width) {
  std::string list = choices;
  // Without choices the text comes back as it was, neither padded nor cut.
  if (list.empty()) return buf;
  // The closing semicolon ends the last choice too, so the find below always succeeds.
  if (list.back() != ';') list += ';';
  // Choices are the texts between the semicolons; the text is matched whole.
  std::string text = TrimBlanks(buf);
  std::string first, next;
  bool found = false, take = false;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(';', start);
    std::string choice = list.substr(start, end - start);
    if (start == 0) first = choice;
    if (take) {
      next = choice;
      take = false;
      break;
    }
    // Only the first match counts: with "A;B;A;C" a text of A always leads to B.
    if (!found && choice == text) {
      found = true;
      take = true;
    }
    start = end + 1;
  }
  // take is still set when the match was the last choice, so the list wraps: "Red;Green;Blue" goes
  // from Blue to Red. A text that matches nothing also starts at the first.
  std::string result = (found && !take) ? next : first;
  result.resize(width > 0 ? width : 0, ' ');
  return result;
}

// ---- Real fields ------------------------------------------------------------------------------

int DecimalPointIndex(const std::string& tmpl, char decimal_char) {
  // The first occurrence counts; -1 means the template has no decimal point.
  size_t p = tmpl.find(decimal_char);
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int ReformatAtDecimal(std::string& buf, int width, int decimals, char decimal_char) {
  // Column of the decimal point. With width 8 and 2 decimals it is 5: a value of 12 becomes "
  // 12.00" and the returned cursor position is 6, the first decimal.
  int dp = width - decimals - 1;
  if (dp < 0) return 0;
  std::string before = buf.substr(0, dp);
  double v = TextToReal(before);
  v = std::trunc(v);
  std::string text = RealText(v, width, decimals, decimal_char);
  if (static_cast<int>(text.size()) > width) return dp + 1;  // cannot happen: dp digits fit
  std::string lead = TrimBlanks(before);
  // RealText shows zero without a sign, which would lose the minus of a number like -0.5 while it
  // is being typed. It is put back before the first digit when a cell is free: "    0.00" becomes
  // "   -0.00".
  if (v == 0 && !lead.empty() && lead[0] == '-') {
    size_t first = text.find_first_not_of(' ');
    if (first != std::string::npos && first > 0) text[first - 1] = '-';
  }
  buf = text;
  return dp + 1;
}

// ---- Numbers --------------------------------------------------------------------------------

// Unlike StrToReal and StrToLong, a field's number has no exponent: it ends at an "E".
double TextToReal(const std::string& text) { return StrToReal(text.substr(0, text.find_first_of("Ee"))); }
// Without an E the find gives npos and substr keeps the whole text.
int32_t TextToLong(const std::string& text) { return StrToLong(text.substr(0, text.find_first_of("Ee"))); }

// Unlike RealToStr, a value that rounds to zero shows without a minus sign.
std::string RealText(double value, int width, int decimals, char decimal_char) {
  if (value == 0) value = 0;  // no "-0"
  // The largest double needs 309 digits before the point; snprintf cuts what passes the buffer
  // instead of overrunning it.
  char out[400];
  // The width is a minimum: a number too long for it gives a longer text, so callers compare the
  // size.
  std::snprintf(out, sizeof out, "%*.*f", width < 0 ? 0 : width, decimals < 0 ? 0 : decimals, value);
  std::string s = out;
  for (char& c : s)
    if (c == '.') c = decimal_char;
  // A value that rounds to zero shows without a sign.
  if (s.find('-') != std::string::npos && std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) {
    size_t m = s.find('-');
    s[m] = ' ';
    // The sign alone may have pushed the text past the width: -0.001 in width 4 with 2 decimals
    // gives "-0.00", then "0.00".
    if (static_cast<int>(s.size()) > width && s[0] == ' ') s.erase(0, 1);
  }
  return s;
}

// ---- Dates -------------------------------------------------------------------------------

struct DateParts {
  int day, month, year;  // start index of each part
  int year_len;
};

static DateParts PartsOf(int format, bool century) {
  int yl = century ? 4 : 2;
  // Format 1 puts the year first, so a four-digit year moves month and day two cells to the right.
  if (format == 1) return century ? DateParts{8, 5, 0, 4} : DateParts{6, 3, 0, 2};
  // Format 0 is month first and the others day first; formats 0 and 2 share a picture but not this
  // order.
  if (format == 0 || format > 6) return DateParts{3, 0, 6, yl};
  return DateParts{0, 3, 6, yl};
}

static std::string Part(const std::string& buf, int at, int len) {
  std::string s;
  // Cells past the end read as blanks, so a short buffer counts as an unfilled part.
  for (int i = at; i < at + len; ++i) s += i < static_cast<int>(buf.size()) ? buf[i] : ' ';
  return s;
}

static bool AllBlank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

static bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!IsDigit(static_cast<uint8_t>(c))) return false;
  return true;
}

bool DateBlank(const std::string& buf, int format, bool century) {
  DateParts p = PartsOf(format, century);
  // Only the three parts are looked at, so separators do not make a date filled.
  return AllBlank(Part(buf, p.day, 2)) && AllBlank(Part(buf, p.month, 2)) && AllBlank(Part(buf, p.year, p.year_len));
}

// Reads day, month and year; rewrites a short year when asked. False when a
// part is missing or no number, or the date does not exist.
static bool ReadDate(std::string& buf, int format, bool century, int current_century, bool rewrite, int* day,
                     int* month, int* year) {
  DateParts p = PartsOf(format, century);
  std::string ds = Part(buf, p.day, 2), ms = Part(buf, p.month, 2);
  std::string ys = Part(buf, p.year, p.year_len);
  if (AllBlank(ds) || AllBlank(ms) || AllBlank(ys)) return false;
  // Day and month need both digits, so "5 " fails and "05" passes; the year is trimmed before its
  // own test.
  if (!AllDigits(ds) || !AllDigits(ms)) return false;
  std::string yt = TrimBlanks(ys);
  if (!AllDigits(yt)) return false;
  int y = std::atoi(yt.c_str());
  if (century) {
    // With current_century 2000, "24" in a four-digit year becomes 2024. "0024" is four characters
    // long and stays year 24, and zero is not expanded.
    if (y >= 1 && y <= 99 && yt.size() <= 2) {
      y += current_century;
      yt = std::to_string(y);
      if (rewrite && static_cast<int>(yt.size()) == 4)
        for (int i = 0; i < 4 && p.year + i < static_cast<int>(buf.size()); ++i) buf[p.year + i] = yt[i];
    }
    // Refuses what is still short here, such as "199" or "00".
    if (yt.size() < 4) return false;
  } else {
    y += current_century;
  }
  int m = std::atoi(ms.c_str()), d = std::atoi(ds.c_str());
  if (m < 1 || m > 12 || d < 1 || d > 31) return false;
  // Needs the full year, so it must come after the century has been added.
  if (m == 2 && (d > 29 || (d == 29 && !IsLeapYear(y)))) return false;
  if ((m == 4 || m == 6 || m == 9 || m == 11) && d > 30) return false;
  *day = d;
  *month = m;
  *year = y;
  return true;
}

bool DateValid(std::string& buf, int format, bool century, int current_century) {
  // An empty date passes here, though ReadDate refuses it. Otherwise the buffer may change, since
  // a short year is written back in full.
  if (DateBlank(buf, format, century)) return true;
  int d, m, y;
  return ReadDate(buf, format, century, current_century, true, &d, &m, &y);
}

bool DateDayNumber(const std::string& text, int format, bool century, int current_century, long* day_number) {
  // Works on a copy without rewriting, so the caller's text stays as it is. A blank date gives
  // false here, unlike in DateValid.
  std::string buf = text;
  int d, m, y;
  if (!ReadDate(buf, format, century, current_century, false, &d, &m, &y)) return false;
  // Days from 1 Jan 0001 (proleptic Gregorian), by the civil-days formula.
  long yy = y - (m <= 2 ? 1 : 0);
  // The calendar repeats every 400 years, which are 146097 days.
  long era = yy / 400;
  long yoe = yy - era * 400;
  // The year is counted from March so that the leap day comes last and shifts no other month: 1
  // March gives 0, 1 January 306.
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  *day_number = era * 146097 + doe;
  return true;
}

// ---- Times -------------------------------------------------------------------------------

static int Pair(const std::string& buf, int at) {
  int v = 0;
  for (int i = at; i < at + 2; ++i) {
    char c = i < static_cast<int>(buf.size()) ? buf[i] : ' ';
    // A blank counts as the digit 0 in its place: " 5" is 5 but "5 " is 50.
    v = v * 10 + (IsDigit(static_cast<uint8_t>(c)) ? c - '0' : 0);
  }
  return v;
}

bool TimeValid(const std::string& buf, bool hours_flag) {
  // In the short form hours_flag lifts the limit of 59 from the first pair. The long form never
  // limits its first pair.
  if (buf.size() <= 5) {
    if (Pair(buf, 3) > 59) return false;
    if (!hours_flag && Pair(buf, 0) > 59) return false;
    return true;
  }
  return Pair(buf, 3) <= 59 && Pair(buf, 6) <= 59;
}

bool TimeComplete(const std::string& buf) {
  for (int i = 0; i < static_cast<int>(buf.size()); ++i)
    if (i % 3 != 2 && buf[i] == ' ') return false;
  return true;
}

// Returns 0 or an error code: 239 too few colons, 240 a character that is no digit, 241 too many
// colons or a part too long or too large, 242 a minus in front. On an error the number stays 0.
int TimeNumber(const std::string& text, bool five_chars, bool hours_flag, long* number) {
  *number = 0;
  std::string t = TrimBlanks(text);
  if (!t.empty() && t[0] == '-') return 242;
  int colons = 0;
  for (char c : t) colons += c == ':';
  int want = five_chars ? 1 : 2;
  if (colons < want) return 239;
  if (colons > want) return 241;
  long parts[3] = {0, 0, 0};
  int k = 0;
  size_t start = 0;
  while (k <= want) {
    size_t end = t.find(':', start);
    std::string p = t.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Only the first part may be longer than two characters, so "100:00:00" gives 1000000.
    if (p.size() > 2 && k > 0) return 241;
    long v = 0;
    for (char c : p) {
      // Blanks are skipped and an empty part is 0, so "::" is a valid zero time.
      if (c == ' ') continue;
      if (!IsDigit(static_cast<uint8_t>(c))) return 240;
      v = v * 10 + (c - '0');
    }
    parts[k++] = v;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // With hours_flag "12:34" gives 123400, on the scale of the long form; without it the pairs are
  // the two lowest, 1234.
  if (five_chars) {
    if (parts[1] > 59 || (!hours_flag && parts[0] > 59)) return 241;
    *number = hours_flag ? parts[0] * 10000 + parts[1] * 100 : parts[0] * 100 + parts[1];
  } else {
    if (parts[1] > 59 || parts[2] > 59) return 241;
    *number = parts[0] * 10000 + parts[1] * 100 + parts[2];
  }
  return 0;
}

}  // namespace formpic
