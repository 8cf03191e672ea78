// paginor-rptc: compiles the plain-text description of a report form into
// the RPT file that ReportForm reads (layout in report/report_format.h).
//
//   paginor-rptc SOURCE.form OUTPUT.RPT
//
// The description is a list of "key = value" lines; "#" starts a comment
// line, blank lines are ignored. The lines before the first "[column]" set
// the form; each "[column]" starts the next column record. A value is the
// rest of the line with surrounding blanks removed, or the text between the
// first and the last double quote on the line (so it may keep blanks or hold
// quotes). Numbers are 0..255; switches are "yes" or "no". Texts longer than
// their field and unknown keys are errors. Exit code 0 when the file was
// written, 1 for a fault in the description or the output, 2 for a wrong
// command line.
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "platform/files.h"
#include "report/report_format.h"
#include "runtime/text.h"

namespace {

using rptfmt::ColumnSpec;
using rptfmt::FormSpec;

struct Fault {
  std::string text;
};

std::string Value(const std::string& raw) {
  size_t first = raw.find('"'), last = raw.rfind('"');
  if (first != std::string::npos && last > first) return raw.substr(first + 1, last - first - 1);
  return TrimAny(raw, " \t\r");
}

int Number(const std::string& v) {
  if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 3 || std::stoi(v) > 255)
    throw Fault{"'" + v + "' is not a number from 0 to 255"};
  return std::stoi(v);
}

bool Switch(const std::string& v) {
  if (v == "yes") return true;
  if (v == "no") return false;
  throw Fault{"'" + v + "' is neither yes nor no"};
}

std::string Text(const std::string& v, size_t field) {
  if (v.size() > field - 1)
    throw Fault{"text of " + std::to_string(v.size()) + " characters; the field holds " + std::to_string(field - 1)};
  return v;
}

void SetForm(FormSpec& f, const std::string& key, const std::string& v) {
  using namespace rptfmt;
  if (key == "version") {
    if (v != "2.80" && v != "2.50") throw Fault{"version is 2.80 or 2.50"};
    f.old_version = v == "2.50";
  } else if (key == "heading")
    f.heading = Text(v, kHeadingField);
  else if (key == "heading_codes")
    f.heading_codes = Text(v, kHeadingCodesField);
  else if (key == "after_codes")
    f.after_codes = Text(v, kAfterCodesField);
  else if (key == "page_width")
    f.page_width = Number(v);
  else if (key == "left_margin")
    f.left_margin = Number(v);
  else if (key == "right_margin")
    f.right_margin = Number(v);
  else if (key == "top_margin")
    f.top_margin = Number(v);
  else if (key == "bottom_margin")
    f.bottom_margin = Number(v);
  else if (key == "page_length")
    f.page_length = Number(v);
  else if (key == "double_spacing")
    f.double_spacing = Switch(v);
  else if (key == "eject_before")
    f.eject_before = Switch(v);
  else if (key == "eject_after")
    f.eject_after = Switch(v);
  else if (key == "no_page_header")
    f.no_page_header = Switch(v);
  else if (key == "underline") {
    if (v.size() != 1) throw Fault{"underline is one character"};
    f.underline = v[0];
  } else if (key == "group_field")
    f.group_field = Text(v, kGroupFieldField);
  else if (key == "group_heading")
    f.group_heading = Text(v, kGroupHeadingField);
  else if (key == "summary_only")
    f.summary_only = Switch(v);
  else if (key == "eject_per_group")
    f.eject_per_group = Switch(v);
  else if (key == "subgroup_field")
    f.subgroup_field = Text(v, kSubgroupFieldField);
  else if (key == "subgroup_heading")
    f.subgroup_heading = Text(v, kSubgroupHeadingField);
  else
    throw Fault{"unknown form key '" + key + "'"};
}

void SetColumn(ColumnSpec& c, const std::string& key, const std::string& v) {
  using namespace rptfmt;
  if (key == "field")
    c.field = Text(v, kColFieldField);
  else if (key == "expression")
    c.expression = Switch(v);
  else if (key == "heading") {
    c.heading = Text(v, kColHeadingField);
    int parts = 1;
    for (char ch : v) parts += ch == ';';
    if (parts > 3) throw Fault{"a column heading has at most three lines"};
  } else if (key == "codes_before")
    c.codes_before = Text(v, kColCodesBeforeField);
  else if (key == "codes_after")
    c.codes_after = Text(v, kColCodesAfterField);
  else if (key == "width")
    c.width = Number(v);
  else if (key == "decimals")
    c.decimals = Number(v);
  else if (key == "gap")
    c.gap = Number(v);
  else if (key == "separators")
    c.separators = Switch(v);
  else if (key == "blank_when_empty")
    c.blank_when_empty = Switch(v);
  else if (key == "total")
    c.total = Switch(v);
  else
    throw Fault{"unknown column key '" + key + "'"};
}

FormSpec Compile(std::istream& in, const std::string& source) {
  FormSpec form;
  std::string raw;
  int line_no = 0;
  bool in_column = false;
  while (std::getline(in, raw)) {
    ++line_no;
    std::string line = TrimAny(raw, " \t\r");
    try {
      if (line.empty() || line[0] == '#') continue;
      if (line == "[column]") {
        if (form.columns.size() >= size_t(rptfmt::kMaxColumns)) throw Fault{"more than 128 columns"};
        form.columns.emplace_back();
        in_column = true;
        continue;
      }
      size_t eq = line.find('=');
      if (eq == std::string::npos) throw Fault{"expected key = value"};
      std::string key = TrimAny(line.substr(0, eq), " \t\r"), value = Value(line.substr(eq + 1));
      if (in_column)
        SetColumn(form.columns.back(), key, value);
      else
        SetForm(form, key, value);
    } catch (const Fault& f) {
      throw Fault{source + ":" + std::to_string(line_no) + ": " + f.text};
    }
  }
  for (size_t i = 0; i < form.columns.size(); ++i) {
    const ColumnSpec& c = form.columns[i];
    if (!c.expression && c.field.empty()) throw Fault{source + ": column " + std::to_string(i + 1) + " names no field"};
    if (c.width == 0) throw Fault{source + ": column " + std::to_string(i + 1) + " has width 0"};
  }
  return form;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: paginor-rptc SOURCE.form OUTPUT.RPT\n";
    return 2;
  }
  std::string source;
  if (pc::ReadWholeFile(argv[1], &source) != 0) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  std::istringstream in(source);
  std::string bytes;
  try {
    bytes = rptfmt::EncodeReportForm(Compile(in, argv[1]));
  } catch (const Fault& f) {
    std::cerr << f.text << "\n";
    return 1;
  }
  if (pc::WriteWholeFile(argv[2], bytes) != 0) {
    std::cerr << argv[2] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
