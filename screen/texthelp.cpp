// The small string helpers every subsystem uses.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "runtime/dates.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "screen/dialogs.h"
#include "screen/internal.h"
#include "screen/texthelp.h"

namespace {

// Clamps a length to 0..255, the range of a counted string, so a negative count gives an empty
// string instead of a huge unsigned size.
int Limit(int n) { return n <= 0 ? 0 : (n > 255 ? 255 : n); }

// The cleaning shared by the number conversions; keep says which characters
// may follow (the text is cut at the first other one).
std::string CleanNumber(const std::string& s, bool real) {
  // The order of the steps matters: separators go before the decimal character becomes a point,
  // because with a comma as decimal character the separator is itself a point. In that setting
  // "+1.234,50 x" turns into "1234,50 x", then "1234,50", then "1234.50".
  std::string t = LTrim(s);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  // Trims again because blanks may stand between the plus sign and the digits, as in "+ 5".
  t = LTrim(t);
  const char thousands = DecimalChar == '.' ? ',' : '.';
  std::string u;
  for (char c : t)
    if (c != thousands) u += c;
  size_t dollar = u.find('$');
  if (dollar != std::string::npos) u.erase(dollar, 1);
  size_t blank = u.find(' ');
  if (blank != std::string::npos) u.resize(blank);
  if (real) {
    for (char& c : u)
      if (c == DecimalChar) c = '.';
  }
  size_t k = 0;
  while (k < u.size()) {
    char c = u[k];
    bool ok = (c >= '0' && c <= '9') || c == '-';
    // A plus sign passes only straight after E or e, so "1E+5" stays whole while "1+5" is cut to
    // "1". A minus passes anywhere here; the callers reject misplaced ones.
    if (real)
      ok = ok || c == '.' || c == 'E' || c == 'e' || (c == '+' && k > 0 && (u[k - 1] == 'E' || u[k - 1] == 'e'));
    if (!ok) break;
    ++k;
  }
  u.resize(k);
  if (real) {
    if (!u.empty() && u[0] == '.') u.insert(0, "0");
    if (u.size() >= 2 && u[0] == '-' && u[1] == '.') u.insert(1, "0");
  }
  return u;
}

}  // namespace

std::string Replicate(char ch, int n) { return std::string(Limit(n), ch); }
std::string Space(int n) { return Replicate(' ', n); }

std::string LTrim(const std::string& s) { return TrimLeft(s); }
std::string RTrim(const std::string& s) { return TrimRight(s); }

std::string IntToStr(int32_t n, int width) {
  std::string s = std::to_string(n);
  // The size is compared as a signed number, so a zero or negative width adds no padding.
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), ' ');
  return s;
}

int16_t StrToInt(const std::string& s) {
  std::string u = CleanNumber(s, false);
  if (u.empty()) return 0;
  // A minus sign is valid only in front; anything else does not convert.
  size_t digits = u[0] == '-' ? 1 : 0;
  // A lone "-" or a second minus, as in "12-3", gives 0 rather than the leading part.
  if (digits == u.size() || u.find('-', digits) != std::string::npos) return 0;
  long long v = 0;
  for (size_t i = digits; i < u.size(); ++i) {
    v = v * 10 + (u[i] - '0');
    // Capping inside the loop keeps v from overflowing on a long digit string, and the final clamp
    // still sees it as out of range: "40000" gives 32767.
    if (v > 100000) v = 100000;  // saturates well beyond the 16-bit range
  }
  if (digits) v = -v;
  if (v < -32768) v = -32768;
  if (v > 32767) v = 32767;
  return static_cast<int16_t>(v);
}

double StrToReal(const std::string& s) {
  std::string u = CleanNumber(s, true);
  if (u.empty()) return 0;
  char* end = nullptr;
  double v = std::strtod(u.c_str(), &end);
  // The whole text must convert: "1E" stops at the E and gives 0, as does a value too large for a
  // double.
  if (end == nullptr || *end != '\0' || !std::isfinite(v)) return 0;
  return v;
}

int32_t StrToLong(const std::string& s) {
  double v = std::trunc(StrToReal(s));
  // Both limits are tested before the cast, since converting an out-of-range double to an integer
  // is undefined. The fraction is dropped toward zero, so "-2.9" gives -2.
  if (v < -2147483648.0) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

std::string RealToStr(double r, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 40) decimals = 40;
  width = std::clamp(width, 0, 255);
  // The first call only measures the text; the second fills a string of that size, with one extra
  // byte counted for the terminator.
  int n = std::snprintf(nullptr, 0, "%*.*f", width, decimals, r);
  std::string s(n > 0 ? n : 0, ' ');
  if (n > 0) std::snprintf(s.data(), s.size() + 1, "%*.*f", width, decimals, r);
  for (char& c : s)
    if (c == '.') c = DecimalChar;
  return s;
}

bool FileExists(const std::string& name) {
  std::vector<pc::DirEntry> found;
  return !name.empty() && pc::FindFiles(name, 0x27, &found) == 0 && !found.empty();
}

int CharCount(char ch, const std::string& s) {
  int n = 0;
  for (char c : s)
    if (c == ch) ++n;
  return n;
}

int NthPos(char ch, const std::string& s, int k) {
  if (k < 1) return 0;
  // k drops only on a match, because the second test runs only when the first holds: the 2nd comma
  // of "a,b,c" gives 4.
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == ch && --k == 0) return static_cast<int>(i) + 1;
  return 0;
}

void WaitForKey(const std::string& prompt) {
  if (!prompt.empty()) pc::Write(prompt);
  // The caller's context is kept and put back after the queue is drained, so the change lasts only
  // for this wait.
  uint8_t context = InputContext;
  InputContext = 10;
  while (!KeyReady()) screen_internal::IdleWait();
  while (KeyReady()) GetKey();
  InputContext = context;
}

void GetKeyPrompt(const std::string& prompt, char& ch) {
  if (!prompt.empty()) pc::Write(prompt);
  while (!KeyReady()) screen_internal::IdleWait();
  ch = static_cast<char>(GetKey());
}
