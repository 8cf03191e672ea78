// Loading a report form: parts A, B and C of the RPT file.
#include <cstring>

#include "platform/files.h"
#include "platform/heap.h"
#include "report/internal.h"
#include "runtime/errors.h"
#include "table/table.h"

namespace rpt {

// Part B stays here as raw bytes, read by offset. FreeForm leaves it alone, so it keeps its last
// contents until the next load.
uint8_t form_b[rptfmt::kPartBSize];
// One heap block of kColumnSize bytes per column, in form order. The list owns the blocks and
// FreeForm gives them back.
std::vector<uint8_t*> columns;

std::string FormText(uint32_t off, uint32_t size) { return rptfmt::CountedAt(form_b + off, size); }
std::string ColText(int col, uint32_t off, uint32_t size) { return rptfmt::CountedAt(columns[col] + off, size); }

// Clearing the list makes a second call harmless: ReportForm calls this at its end even when
// LoadForm has already done so after a failure.
void FreeForm() {
  for (uint8_t* block : columns) pc::HeapFree(block, rptfmt::kColumnSize);
  columns.clear();
}

namespace {

// Reads exactly n bytes; false (error raised with the DOS number, or 100 for
// a short read) otherwise.
bool ReadPart(pc::Handle h, void* buf, uint32_t n, const std::string& name) {
  int rc = pc::FileReadAll(h, buf, n);
  if (rc == 0) return true;
  RaiseError(uint16_t(rc), "Error reading report format file " + name + ". [ReportForm]");
  return false;
}

bool ReadForm(pc::Handle h, const std::string& name) {
  using namespace rptfmt;
  uint8_t part_a[kPartASize];
  if (!ReadPart(h, part_a, kPartASize, name)) return false;
  std::string signature = CountedAt(part_a + kSignatureOffset, kSignatureField);
  bool old_version = signature == kSignature250;
  if (!old_version && signature != kSignature280) {
    RaiseError(kErrInvalidParameter, name + " not a VANTO report file.");
    return false;
  }
  if (!ReadPart(h, form_b, kPartBSize, name)) return false;
  // A blank underline character makes SetUpHeadings build an all-blank underline, which
  // ColumnHeadings then leaves out.
  if (old_version) form_b[kUnderline] = ' ';
  // A form holds at most 128 columns; a larger count is no form of ours.
  if (form_b[kColumnCount] > kMaxColumns) {
    RaiseError(kErrInvalidParameter, name + " not a VANTO report file.");
    return false;
  }
  // With a bottom margin of 0, Report takes the full page length as the lines per page.
  if (settings.to_screen && !settings.to_print && !settings.to_file) {
    form_b[kTopMargin] = 0;
    form_b[kBottomMargin] = 0;
  }
  for (int i = 0; i < form_b[kColumnCount]; ++i) {
    // The free block must be larger than a column; one of exactly kColumnSize bytes is refused.
    if (pc::MaxAvail() <= int64_t(kColumnSize)) {
      RaiseError(kErrInsufficientMemory, "Insufficient Memory for Report Form (" + name + ").");
      return false;
    }
    auto* block = static_cast<uint8_t*>(pc::HeapAlloc(kColumnSize));
    if (!block) {
      RaiseError(kErrInsufficientMemory, "Insufficient Memory for Report Form (" + name + ").");
      return false;
    }
    // Listed before it is read, so that a failed read still leaves the block where FreeForm finds
    // it.
    columns.push_back(block);
    if (!ReadPart(h, block, kColumnSize, name)) return false;
    // From here on the kind byte holds the field's number in the current table, kNoSuchField when
    // no name matches exactly, or kExpressionColumn unchanged. DetailValue and SetUpColumns rely
    // on this.
    if (block[kColKind] != kExpressionColumn) {
      std::string field = CountedAt(block + kColField, kColFieldField);
      uint8_t number = kNoSuchField;
      for (uint8_t f = 1; f <= FieldCount(); ++f)
        if (Field(f) == field) {
          number = f;
          break;
        }
      block[kColKind] = number;
    }
  }
  return true;
}

}  // namespace

bool LoadForm() {
  const std::string& name = settings.form_name;
  pc::Handle h = -1;
  int rc = pc::FileOpen(name, pc::kRead, &h);
  if (rc != 0) {
    if (rc == kErrFileNotFound)
      RaiseError(uint16_t(rc), "Report form not found (" + name + "). [ReportForm]");
    else
      RaiseError(uint16_t(rc), "Error opening report format file " + name + ". [ReportForm]");
    return false;
  }
  bool ok = ReadForm(h, name);
  pc::FileClose(h);
  // A failure part-way through may leave some columns loaded; they are dropped here.
  if (!ok) FreeForm();
  return ok;
}

}  // namespace rpt

// Tries a load and returns the error text, or an empty string when the form loads. It works in the
// same form_b and columns as a report, so a form loaded earlier is lost.
std::string ReportFormFault(const std::string& form) {
  std::string name = form.find('.') == std::string::npos ? form + ".RPT" : form;
  const bool screen = ErrorScreenOn;
  ErrorScreenOn = false;
  std::string fault;
  pc::Handle h = -1;
  int rc = pc::FileOpen(name, pc::kRead, &h);
  if (rc != 0) {
    fault = ErrorText(uint16_t(rc));
  } else {
    const bool loaded = rpt::ReadForm(h, name);
    pc::FileClose(h);
    rpt::FreeForm();
    // The fuller context text is preferred, and must be copied before both error variables are
    // cleared below.
    if (!loaded) fault = ContextText.empty() ? ErrorText(ErrorNumber) : ContextText;
  }
  ErrorNumber = 0;
  ContextText.clear();
  ErrorScreenOn = screen;
  return fault;
}
