// Report-form file layout: the byte constants that the loader and the form
// compiler (tools/rptc) share, the in-memory description the compiler fills,
// and the encoder that lays it out.
//
// A report-form file (extension RPT) is three consecutive parts. Integers are
// single unsigned bytes; texts are counted strings (a length byte, then the
// characters; the rest of the field is unspecified, written as zeros here).
//
// Part A, signature block, 114 bytes:
//
//   | Offset | Size | Field                                                  |
//   |--------|------|--------------------------------------------------------|
//   | 0      | 16   | signature "VANTO RPT V2.80" or "VANTO RPT V2.50"       |
//   | 16     | 98   | reserved, not read                                     |
//
// Part B, form block, 1,848 bytes:
//
//   | Offset | Size | Field                                                  |
//   |--------|------|--------------------------------------------------------|
//   | 0      | 256  | report heading (";" starts a new line)                 |
//   | 256    | 256  | heading codes, sent before the report heading          |
//   | 512    | 256  | after-heading codes                                    |
//   | 768    | 1    | page width (centring of headings)                      |
//   | 769    | 1    | left margin (blanks before every line)                 |
//   | 770    | 1    | right margin (centring of headings)                    |
//   | 771    | 1    | top margin (blank lines at the top of a page)          |
//   | 772    | 1    | bottom margin (lines left free at the bottom)          |
//   | 773    | 1    | page length (lines per page; 0 = no paging)            |
//   | 774    | 1    | double spacing                                         |
//   | 775    | 1    | eject before the report                                |
//   | 776    | 1    | eject after the report                                 |
//   | 777    | 1    | no page header ("Page No." and date lines left out)    |
//   | 778    | 1    | column count (0..128)                                  |
//   | 779    | 1    | reserved                                               |
//   | 780    | 1    | heading underline character (V2.50: read as a blank)   |
//   | 781    | 19   | reserved                                               |
//   | 800    | 11   | group field name (empty = no group)                    |
//   | 811    | 256  | group heading                                          |
//   | 1067   | 1    | summary only (no detail lines)                         |
//   | 1068   | 1    | eject per group                                        |
//   | 1069   | 11   | subgroup field name (empty = no subgroup)              |
//   | 1080   | 256  | subgroup heading                                       |
//   | 1336   | 512  | reserved                                               |
//
// Part C, one 393-byte record per column, in print order:
//
//   | Offset | Size | Field                                                  |
//   |--------|------|--------------------------------------------------------|
//   | 0      | 1    | kind: 0 expression column, else field column; after    |
//   |        |      | loading the field's number (1..128) or 255 (no field)  |
//   | 1      | 11   | field name                                             |
//   | 12     | 133  | column heading (up to three lines split by ";")        |
//   | 145    | 81   | codes before the value                                 |
//   | 226    | 81   | codes after the value                                  |
//   | 307    | 1    | width                                                  |
//   | 308    | 1    | decimals                                               |
//   | 309    | 1    | thousands separators                                   |
//   | 310    | 1    | blank when empty                                       |
//   | 311    | 1    | gap (blanks after the column)                          |
//   | 312    | 80   | reserved                                               |
//   | 392    | 1    | total (numeric columns)                                |
//
// Code notation: in code fields and in the PRECODE, POSTCODE and HEADING
// options, a decimal number in angle brackets ("<15>") stands for the byte
// with that code; every other character stands for itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace rptfmt {

constexpr const char* kSignature280 = "VANTO RPT V2.80";
constexpr const char* kSignature250 = "VANTO RPT V2.50";

// Part sizes.
constexpr uint32_t kPartASize = 114;
constexpr uint32_t kPartBSize = 1848;
constexpr uint32_t kColumnSize = 393;
constexpr uint32_t kHeaderSize = kPartASize + kPartBSize;  // 1,962
constexpr int kMaxColumns = 128;

// Part A.
constexpr uint32_t kSignatureOffset = 0, kSignatureField = 16;

// Part B (offsets inside the block).
constexpr uint32_t kHeading = 0, kHeadingField = 256;
constexpr uint32_t kHeadingCodes = 256, kHeadingCodesField = 256;
constexpr uint32_t kAfterCodes = 512, kAfterCodesField = 256;
constexpr uint32_t kPageWidth = 768;
constexpr uint32_t kLeftMargin = 769;
constexpr uint32_t kRightMargin = 770;
constexpr uint32_t kTopMargin = 771;
constexpr uint32_t kBottomMargin = 772;
constexpr uint32_t kPageLength = 773;
constexpr uint32_t kDoubleSpacing = 774;
constexpr uint32_t kEjectBefore = 775;
constexpr uint32_t kEjectAfter = 776;
constexpr uint32_t kNoPageHeader = 777;
constexpr uint32_t kColumnCount = 778;
constexpr uint32_t kUnderline = 780;
constexpr uint32_t kGroupField = 800, kGroupFieldField = 11;
constexpr uint32_t kGroupHeading = 811, kGroupHeadingField = 256;
constexpr uint32_t kSummaryOnly = 1067;
constexpr uint32_t kEjectPerGroup = 1068;
constexpr uint32_t kSubgroupField = 1069, kSubgroupFieldField = 11;
constexpr uint32_t kSubgroupHeading = 1080, kSubgroupHeadingField = 256;

// Part C (offsets inside a column record).
constexpr uint32_t kColKind = 0;
constexpr uint32_t kColField = 1, kColFieldField = 11;
constexpr uint32_t kColHeading = 12, kColHeadingField = 133;
constexpr uint32_t kColCodesBefore = 145, kColCodesBeforeField = 81;
constexpr uint32_t kColCodesAfter = 226, kColCodesAfterField = 81;
constexpr uint32_t kColWidth = 307;
constexpr uint32_t kColDecimals = 308;
constexpr uint32_t kColSeparators = 309;
constexpr uint32_t kColBlankWhenEmpty = 310;
constexpr uint32_t kColGap = 311;
constexpr uint32_t kColTotal = 392;

constexpr uint8_t kExpressionColumn = 0;  // kind byte of an expression column
constexpr uint8_t kNoSuchField = 255;     // kind byte after loading: field missing

// The counted string of a field of `size` bytes at p (its length byte cut to
// size - 1).
std::string CountedAt(const uint8_t* p, uint32_t size);
// Stores text as a counted string in a field of `size` bytes at p (cut to
// size - 1 characters, the rest of the field zeroed).
void PutCounted(uint8_t* p, uint32_t size, const std::string& text);
// Code notation to bytes: "<n>" with n a decimal number 0..255 becomes that
// byte; anything else (an unclosed "<", a number above 255) stays as it is.
std::string DecodeCodes(const std::string& text);

// One column of a form description.
struct ColumnSpec {
  bool expression = false;                // true: kind 0, the field name is ignored
  std::string field;                      // up to 10 characters
  std::string heading;                    // up to 132, ";" between heading lines
  std::string codes_before, codes_after;  // up to 80 each
  int width = 10, decimals = 0, gap = 1;
  bool separators = false, blank_when_empty = false, total = false;
};

// A whole form description, as the compiler reads it from a text file.
struct FormSpec {
  bool old_version = false;  // V2.50 signature instead of V2.80
  std::string heading, heading_codes, after_codes;
  int page_width = 80, left_margin = 0, right_margin = 0, top_margin = 0, bottom_margin = 0;
  int page_length = 0;
  bool double_spacing = false, eject_before = false, eject_after = false, no_page_header = false;
  char underline = '-';
  std::string group_field, group_heading;
  bool summary_only = false, eject_per_group = false;
  std::string subgroup_field, subgroup_heading;
  std::vector<ColumnSpec> columns;  // at most kMaxColumns
};

// The file bytes of a form: parts A, B and C as laid out above, every
// reserved byte zero. Numbers are cut to a byte; texts to their fields.
std::string EncodeReportForm(const FormSpec& form);

}  // namespace rptfmt
