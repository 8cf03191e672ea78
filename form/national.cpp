// National settings of the forms: logical letters, decimal and thousands
// characters and the date format, chosen by the national code.
#include "form/form.h"
#include "runtime/dates.h"
#include "runtime/dos.h"

uint8_t NationalCode = 0;
std::string TrueLetters = "TY";
std::string FalseLetters = " FN";
std::string LogicalInputLetters = "FNTY";
std::string LogicalDisplay = "NY";

namespace {

struct NationalRow {
  const char* true_letters;
  const char* false_letters;
  const char* input_letters;
  const char* display;  // false letter, true letter
  char decimal;
  char thousands;
};

// Rows by national code; code 1 leaves the tables as they are.
const NationalRow kRows[7] = {
    {"TY", " FN", "FNTY", "NY", '.', ','}, {nullptr, nullptr, nullptr, nullptr, 0, 0},
    {"TY", " FN", "FNTY", "NY", '.', ','}, {"SV", " IN", "INSV", "NS", ',', '.'},
    {"OV", " IN", "INOV", "NO", ',', '.'}, {"JR", " FN", "FJNR", "NJ", ',', '.'},
    {"SV", " FN", "FNSV", "NS", ',', '.'},
};

}  // namespace

void SetDateFormat(int code) { DateFormat = static_cast<uint8_t>(code >= 0 && code <= 6 ? code : 0); }

void SetCountry(int code) {
  if (code < 0 || code > 6) code = 0;
  NationalCode = static_cast<uint8_t>(code);
  SetDateFormat(code);
  const NationalRow& r = kRows[code];
  if (!r.true_letters) return;
  TrueLetters = r.true_letters;
  FalseLetters = r.false_letters;
  LogicalInputLetters = r.input_letters;
  LogicalDisplay = r.display;
  DecimalChar = r.decimal;
  ThousandsChar = r.thousands;
}
