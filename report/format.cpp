// Counted-string fields, code notation and the encoder of report-form files.
#include <cstring>

#include "report/report_format.h"

namespace rptfmt {

// Converts between the byte layout of report-form files and ordinary strings. A text field is a
// length byte followed by the characters, in a fixed number of bytes; CountedAt reads one and
// PutCounted writes one. EncodeReportForm builds a whole form file from these fields and single
// bytes, while DecodeCodes turns the bracketed code notation into raw bytes when a report is
// printed.
std::string CountedAt(const uint8_t* p, uint32_t size) {
  uint32_t len = p[0];
  // A length byte too large for the field is cut to what fits: in an 11-byte field, 200 yields 10
  // characters.
  if (len > size - 1) len = size - 1;
  return std::string(reinterpret_cast<const char*>(p + 1), len);
}

// Text that is too long is cut to size - 1 characters. The field is zeroed first, so the bytes
// behind a short text are 0.
void PutCounted(uint8_t* p, uint32_t size, const std::string& text) {
  std::memset(p, 0, size);
  size_t len = text.size() < size - 1 ? text.size() : size - 1;
  p[0] = static_cast<uint8_t>(len);
  std::memcpy(p + 1, text.data(), len);
}

// Turns "<27>E" into byte 27 followed by E. Anything that is not a number from 0 to 255 in
// brackets, such as "<>", "<x>" or "<300>", is copied unchanged.
std::string DecodeCodes(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      size_t close = text.find('>', i + 1);
      // One to three characters are accepted between the brackets, which keeps the number given to
      // stoi at 999 or less.
      bool digits = close != std::string::npos && close > i + 1 && close - i - 1 <= 3;
      for (size_t k = i + 1; digits && k < close; ++k) digits = text[k] >= '0' && text[k] <= '9';
      if (digits) {
        int code = std::stoi(text.substr(i + 1, close - i - 1));
        if (code <= 255) {
          out += static_cast<char>(code);
          i = close + 1;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

namespace {

// Values outside a byte are clamped, not wrapped: -5 becomes 0 and 300 becomes 255.
uint8_t Byte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

std::string EncodeReportForm(const FormSpec& form) {
  // Columns beyond kMaxColumns are left out, since ReadForm refuses a form with a larger count.
  size_t columns = form.columns.size() > size_t(kMaxColumns) ? size_t(kMaxColumns) : form.columns.size();
  std::string bytes(kHeaderSize + columns * kColumnSize, '\0');
  auto* a = reinterpret_cast<uint8_t*>(bytes.data());
  PutCounted(a + kSignatureOffset, kSignatureField, form.old_version ? kSignature250 : kSignature280);

  uint8_t* b = a + kPartASize;
  PutCounted(b + kHeading, kHeadingField, form.heading);
  PutCounted(b + kHeadingCodes, kHeadingCodesField, form.heading_codes);
  PutCounted(b + kAfterCodes, kAfterCodesField, form.after_codes);
  b[kPageWidth] = Byte(form.page_width);
  b[kLeftMargin] = Byte(form.left_margin);
  b[kRightMargin] = Byte(form.right_margin);
  b[kTopMargin] = Byte(form.top_margin);
  b[kBottomMargin] = Byte(form.bottom_margin);
  b[kPageLength] = Byte(form.page_length);
  b[kDoubleSpacing] = form.double_spacing;
  b[kEjectBefore] = form.eject_before;
  b[kEjectAfter] = form.eject_after;
  b[kNoPageHeader] = form.no_page_header;
  b[kColumnCount] = static_cast<uint8_t>(columns);
  b[kUnderline] = static_cast<uint8_t>(form.underline);
  PutCounted(b + kGroupField, kGroupFieldField, form.group_field);
  PutCounted(b + kGroupHeading, kGroupHeadingField, form.group_heading);
  b[kSummaryOnly] = form.summary_only;
  b[kEjectPerGroup] = form.eject_per_group;
  PutCounted(b + kSubgroupField, kSubgroupFieldField, form.subgroup_field);
  PutCounted(b + kSubgroupHeading, kSubgroupHeadingField, form.subgroup_heading);

  for (size_t i = 0; i < columns; ++i) {
    const ColumnSpec& c = form.columns[i];
    uint8_t* r = a + kHeaderSize + i * kColumnSize;
    // The 1 merely marks a field column; ReadForm looks the field up by name and overwrites it
    // with the real number.
    r[kColKind] = c.expression ? kExpressionColumn : 1;
    PutCounted(r + kColField, kColFieldField, c.expression ? "" : c.field);
    PutCounted(r + kColHeading, kColHeadingField, c.heading);
    PutCounted(r + kColCodesBefore, kColCodesBeforeField, c.codes_before);
    PutCounted(r + kColCodesAfter, kColCodesAfterField, c.codes_after);
    r[kColWidth] = Byte(c.width);
    r[kColDecimals] = Byte(c.decimals);
    r[kColSeparators] = c.separators;
    r[kColBlankWhenEmpty] = c.blank_when_empty;
    r[kColGap] = Byte(c.gap);
    r[kColTotal] = c.total;
  }
  return bytes;
}

}  // namespace rptfmt
