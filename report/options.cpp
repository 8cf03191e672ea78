// The option text of ReportForm: form name, destinations and settings.
#include <cstdlib>

#include "platform/files.h"

#include "report/internal.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "screen/screen.h"
#include "table/table.h"

namespace rpt {

Settings settings;
Running run;

namespace {

// Blanks collapsed, no blank around "=", upper case outside double quotes,
// braces outside quotes taken as blanks (they only group options).
std::string Normalise(const std::string& text) {
  std::string out;
  bool quoted = false;
  for (char ch : text) {
    if (ch == '"') quoted = !quoted;
    if (!quoted && (ch == '{' || ch == '}')) ch = ' ';
    if (ch == ' ' && !out.empty() && out.back() == ' ') continue;
    if (ch == ' ' && !out.empty() && out.back() == '=') continue;
    if (ch == '=' && !out.empty() && out.back() == ' ') out.pop_back();
    out += quoted || ch == '"' ? ch : UpCase(ch);
  }
  return out;
}

// Finds key (e.g. "HEADING=") and takes its quoted value out of the text:
// the value runs from the character after the one behind "=" up to the next
// double quote. False when the key is not there.
bool TakeQuoted(std::string& text, const std::string& key, std::string& value) {
  size_t at = text.find(key);
  if (at == std::string::npos) return false;
  size_t start = at + key.size() + 1;
  if (start > text.size()) start = text.size();
  size_t end = text.find('"', start);
  if (end == std::string::npos) end = text.size();
  value = text.substr(start, end - start);
  text.erase(at, (end < text.size() ? end + 1 : end) - at);
  return true;
}

// Finds key and takes the word after it (up to the next blank) out of the text.
bool TakeWord(std::string& text, const std::string& key, std::string& value) {
  size_t at = text.find(key);
  if (at == std::string::npos) return false;
  size_t start = at + key.size();
  size_t end = text.find(' ', start);
  if (end == std::string::npos) end = text.size();
  value = text.substr(start, end - start);
  text.erase(at, end - at);
  return true;
}

bool TakeFlag(std::string& text, const std::string& key) {
  size_t at = text.find(key);
  if (at == std::string::npos) return false;
  text.erase(at, key.size());
  return true;
}

// True when name is the file of a table open in a work area, or its memo
// file: a report written there would destroy the data.
bool IsOpenTableFile(const std::string& name) {
  if (!pc::FileExists(name)) return false;
  for (int a = 1; a <= kWorkAreas; ++a) {
    const TableDescriptor* d = WorkArea[a];
    if (!d || d->is_virtual || d->file_name.empty()) continue;
    if (pc::SameFile(name, d->file_name)) return true;
    if (d->has_memo && pc::SameFile(name, ForceExtension(d->file_name, "DBT"))) return true;
  }
  return false;
}

int Count(const std::string& value) {
  int n = std::atoi(value.c_str());
  return n <= 0 ? 1 : n;
}

}  // namespace

bool ParseOptions(const std::string& options) {
  settings = Settings{};
  std::string text = LTrim(RTrim(options));
  if (text.empty()) {
    RaiseError(kErrInvalidParameter, "RPT file not specified. (ReportForm)");
    return false;
  }
  text = Normalise(text) + " ";
  size_t blank = text.find(' ');
  settings.form_name = DefaultExtension(text.substr(0, blank), "RPT");
  text = " " + text.substr(blank + 1);

  std::string value;
  if (TakeQuoted(text, "MESSAGE=", value)) settings.message = value.substr(0, 80);
  if (TakeQuoted(text, "HEADING=", value)) settings.heading = rptfmt::DecodeCodes(value).substr(0, 255);
  if (TakeQuoted(text, "PRECODE=", value)) settings.start_codes = rptfmt::DecodeCodes(value).substr(0, 255);
  if (TakeQuoted(text, "POSTCODE=", value)) settings.end_codes = rptfmt::DecodeCodes(value).substr(0, 255);

  settings.blink = TakeFlag(text, "BLINK");
  if (TakeWord(text, "PRINTER=", value) && value.compare(0, 3, "LPT") == 0) {
    int port = value.size() > 3 ? value[3] - '0' - 1 : -1;
    settings.port = port >= 0 && port <= 3 ? port : 0;
  }
  settings.to_print = TakeFlag(text, "TO PRINT");
  settings.to_screen = TakeFlag(text, "TO SCREEN");
  if (text.find("TO FILE") != std::string::npos) {
    TakeWord(text, "TO FILE ", value);
    std::string name = DefaultExtension(value, "TXT");
    if (value.empty() || !ValidFileName(value) || IsOpenTableFile(name)) {
      RaiseError(kErrInvalidParameter, value + " not a valid DOS filename (ReportForm)");
      return false;
    }
    settings.to_file = true;
    settings.file_name = name;
  }
  if (TakeWord(text, "PAGE=", value)) settings.page = Count(value);
  if (TakeWord(text, "COPIES=", value)) settings.copies = Count(value);
  settings.append = TakeFlag(text, " APPEND");
  if (!settings.to_print && !settings.to_file) settings.to_screen = true;
  return true;
}

}  // namespace rpt
