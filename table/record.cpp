// Record conversions, record changes, Pack and the field functions.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "runtime/dates.h"
#include "runtime/errors.h"
#include "table/table_internal.h"

using namespace table_detail;

namespace table_detail {

// ---- Dates ---------------------------------------------------------------------------
static char DateSeparator() {
  switch (DateFormat) {
    case 3: return '-';
    case 1:
    case 4:
    case 5:
    case 6: return '.';
    default: return '/';
  }
}

// Eight characters, or ten with Century on, the same lengths as the texts RawDateToText makes.
std::string BlankDateTemplate() {
  char s = DateSeparator();
  std::string t = std::string("  ") + s + "  " + s + "  ";
  if (Century) t += "  ";
  return t;
}

// The raw date is YYYYMMDD. With format 0 and Century off, 19970315 becomes 03/15/97; with Century
// on, 03/15/1997.
std::string RawDateToText(const char* raw) {
  // Blanks (and the zeros some writers put into an empty date) mean no date.
  bool blank = true;
  for (int i = 0; i < 8; ++i)
    if (raw[i] != ' ' && raw[i] != '\0' && raw[i] != '0') blank = false;
  if (blank) return BlankDateTemplate();
  std::string yyyy(raw, 4), mm(raw + 4, 2), dd(raw + 6, 2);
  // A partly filled date may hold zero bytes; as blanks they keep the text printable and every
  // part in its place.
  for (std::string* part : {&yyyy, &mm, &dd})
    for (char& c : *part)
      if (c == '\0') c = ' ';
  std::string yy = Century ? yyyy : yyyy.substr(2);
  char s = DateSeparator();
  switch (DateFormat) {
    case 0: return mm + s + dd + s + yy;
    case 1: return yy + s + mm + s + dd;
    default: return dd + s + mm + s + yy;
  }
}

// The way back from RawDateToText: fills exactly eight bytes of raw, with no end mark. The parts
// are taken by position under the current DateFormat, so the text must have been made with that
// same format.
void DateTextToRaw(const std::string& text, char* raw) {
  bool blank = true;
  // A template with nothing but separators counts as no date and is stored as eight blanks.
  for (char c : text)
    if (c != ' ' && c != '/' && c != '-' && c != '.') blank = false;
  if (blank) {
    std::memset(raw, ' ', 8);
    return;
  }
  // The padding lets the fixed positions below be read even from a short text.
  std::string t = text + std::string(12, ' ');
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string year, month, day;
  if (DateFormat == 1) {
    // With the year first, its length moves the other parts: 1997.03.15 has digits at 2 and 3, so
    // the month is at 5 and the day at 8; 97.03.15 has a point at 2, so they are at 3 and 6.
    bool four = digit(t[2]) && digit(t[3]);
    int yl = four ? 4 : 2;
    year = t.substr(0, yl);
    month = t.substr(yl + 1, 2);
    day = t.substr(yl + 4, 2);
  } else {
    bool four = text.size() >= 10 && digit(t[8]) && digit(t[9]);
    // With Century on, the year takes four places even when the last two are blank: the text
    // "03/15/97  " gives "97  ", which is cut to 97 below.
    if (Century && text.size() >= 10) four = true;
    year = t.substr(6, four ? 4 : 2);
    if (DateFormat == 0) {
      month = t.substr(0, 2);
      day = t.substr(3, 2);
    } else {
      day = t.substr(0, 2);
      month = t.substr(3, 2);
    }
  }
  if (year.size() == 4 && year[2] == ' ' && year[3] == ' ') year = year.substr(0, 2);
  if (year.size() == 2) {
    char c[8];
    // A two-digit year gets the century of today's date, with no sliding window: 97 entered in
    // 2024 becomes 2097.
    int century = pc::GetDate().year / 100;
    std::snprintf(c, sizeof c, "%02d", century % 100);
    year = std::string(c) + year;
  }
  std::memcpy(raw, year.data(), 4);
  std::memcpy(raw + 4, month.data(), 2);
  std::memcpy(raw + 6, day.data(), 2);
}

// ---- Numbers --------------------------------------------------------------------------
std::string FixedText(double v, int dec) {
  // NaN and infinity have no digits to work on, so they are written as zero.
  if (!std::isfinite(v)) v = 0;
  bool negative = v < 0;
  double a = std::fabs(v);
  std::string ip = "0", fp;
  if (a != 0) {
    // Eleven significant digits: the precision of a 48-bit real.
    char buf[64];
    // The text is one digit, a point, ten digits and the exponent; the digits are joined and p
    // tells where the point belongs. 123.456 gives 12345600000 and p = 3, so ip is 123 and fp is
    // 45600000. For 0.05 the exponent is -2 and p is -1, so one zero goes before the digits in fp.
    std::snprintf(buf, sizeof buf, "%.10e", a);
    std::string digits(1, buf[0]);
    digits.append(buf + 2, 10);
    const char* e = std::strchr(buf, 'e');
    int p = (e ? std::atoi(e + 1) : 0) + 1;  // digits before the point
    if (p > 0) {
      ip = p >= 11 ? digits + std::string(p - 11, '0') : digits.substr(0, p);
      fp = p >= 11 ? "" : digits.substr(p);
    } else {
      ip = "0";
      fp = std::string(-p, '0') + digits;
    }
  }
  bool round_up = false;
  // Rounding is done on the decimal digits, half away from zero, and not on the binary value:
  // 2.675 with two decimals has a 5 as its third decimal and gives 2.68, although the double lies
  // slightly below 2.675.
  if (static_cast<int>(fp.size()) > dec) {
    round_up = fp[dec] >= '5';
    fp.resize(dec);
  } else {
    fp.append(dec - fp.size(), '0');
  }
  if (round_up) {
    std::string all = ip + fp;
    int i = static_cast<int>(all.size()) - 1;
    // The carry runs through the nines from right to left, across the place of the point. 9.99
    // with one decimal starts as 99, becomes 00, gets a 1 in front and is split again into 10 and
    // 0.
    while (i >= 0) {
      if (all[i] == '9') {
        all[i] = '0';
        --i;
      } else {
        ++all[i];
        break;
      }
    }
    if (i < 0) all.insert(all.begin(), '1');
    ip = all.substr(0, all.size() - dec);
    fp = all.substr(all.size() - dec);
  }
  size_t nz = ip.find_first_not_of('0');
  ip = nz == std::string::npos ? "0" : ip.substr(nz);
  // A negative value that rounds to nothing loses its sign: -0.004 with two decimals gives 0.00.
  bool zero = ip == "0" && fp.find_first_not_of('0') == std::string::npos;
  std::string out = (negative && !zero ? "-" : "") + ip;
  if (dec > 0) out += "." + fp;
  return out;
}

// A number that is too wide becomes asterisks and is never cut, since a cut number would look
// valid: 1234 in width 3 gives ***. ParseNumber reads that back as 0.
std::string FitRight(const std::string& text, int width) {
  if (static_cast<int>(text.size()) > width) return std::string(width, '*');
  return std::string(width - text.size(), ' ') + text;
}

double ParseNumber(const char* p, int n) {
  // Blanks and zero bytes are allowed on both sides of the number, but the rest of the field must
  // be one complete number; otherwise the result is 0.
  int i = 0;
  while (i < n && (p[i] == ' ' || p[i] == '\0')) ++i;
  if (i == n) return 0;
  bool negative = false;
  if (p[i] == '+' || p[i] == '-') {
    negative = p[i] == '-';
    ++i;
  }
  // The digits are gathered as a whole number and the point is kept as a power of ten: 12.50
  // becomes 1250 with exp10 = -2. That way rounding comes in only at the final scaling for
  // ordinary field lengths.
  long double mant = 0;
  int exp10 = 0, digits = 0;
  while (i < n && p[i] >= '0' && p[i] <= '9') {
    mant = mant * 10 + (p[i] - '0');
    ++i;
    ++digits;
  }
  if (i < n && p[i] == '.') {
    ++i;
    while (i < n && p[i] >= '0' && p[i] <= '9') {
      mant = mant * 10 + (p[i] - '0');
      --exp10;
      ++i;
      ++digits;
    }
  }
  if (digits == 0) return 0;
  if (i < n && (p[i] == 'e' || p[i] == 'E')) {
    int j = i + 1;
    bool eneg = false;
    if (j < n && (p[j] == '+' || p[j] == '-')) eneg = p[j++] == '-';
    int ev = 0, ed = 0;
    while (j < n && p[j] >= '0' && p[j] <= '9') {
      // The limit keeps a long run of exponent digits from overflowing the int.
      ev = std::min(ev * 10 + (p[j] - '0'), 9999);
      ++j;
      ++ed;
    }
    // An E without digits after it is not taken, so i stays on the E and the check for the end of
    // the field makes the result 0.
    if (ed > 0) {
      exp10 += eneg ? -ev : ev;
      i = j;
    }
  }
  while (i < n && (p[i] == ' ' || p[i] == '\0')) ++i;
  if (i != n) return 0;  // not a number
  // A whole number (a memo block, a count) needs no power of ten.
  long double v = exp10 == 0 ? mant : mant * std::pow(10.0L, exp10);
  return static_cast<double>(negative ? -v : v);
}

// Cuts towards zero (-2.9 gives -2) and holds values beyond the range at its ends, since casting
// such a double to an integer is undefined.
int32_t ToInt32(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::trunc(v);
  if (v > 2147483647.0) return 2147483647;
  if (v < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace table_detail

namespace {

// RecordVisible applies the same rule to virtual files, so the two must change together.
bool VirtualDeletedFlag(const TableDescriptor& d, const uint8_t* buf) {
  return d.record_length == 0 ? buf[2] != 0 : buf[0] != 0;
}

// Copies the n bytes of a short field: eight at a time, then the rest (a
// string move costs more to start than such a field takes to copy).
inline void CopyFieldBytes(uint8_t* dst, const char* src, size_t n) {
  if (n >= 8) {
    size_t i = 0;
    // For 20 bytes the loop copies 0 to 7 and 8 to 15, and the last move copies 12 to 19. The
    // overlap is harmless because source and target are different buffers.
    for (; i + 8 < n; i += 8) std::memcpy(dst + i, src + i, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);  // the last eight, overlapping
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(src[i]);
  }
}

void ShowErrorIfSet() {
  if (ErrorNumber != 0 && ErrorScreenOn) ShowErrorScreen();
}

}  // namespace

// ---- Conversions --------------------------------------------------------------------
namespace table_detail {

// Fills the user buffer from the raw record. The buffer is packed: the deletion flag in byte 0,
// then the fields in table order without gaps, which is why numbers are moved with memcpy.
// BufferToRecord, ClearRecord and FieldAddress walk the same layout, so a change of a field's size
// must reach all of them.
void DecodeRecord(const std::vector<bool>* only) {
  TableDescriptor* d = CurrentTable();
  if (!d || d->is_virtual || !d->user_buffer || !d->record_buffer) return;
  uint8_t* ub = static_cast<uint8_t*>(d->user_buffer);
  const uint8_t* raw = d->record_buffer;
  // The deletion flag is decoded even when only some fields are wanted.
  ub[0] = raw[0] == '*';
  size_t pos = 1;
  int end = d->field_count;
  if (only) {
    // The fields after the last one wanted are left alone.
    end = std::min(int(only->size()) - 1, int(d->field_count));
    while (end > 0 && !(*only)[size_t(end)]) --end;
  }
  for (int i = 0; i < end; ++i) {
    const FieldEntry& f = d->field_table[i];
    const char* src = reinterpret_cast<const char*>(raw) + f.offset;
    uint8_t* dst = ub + pos;
    if (f.type == 'C') {  // the common case first
      // The first field that does not fit ends the decoding; it and the fields after it keep their
      // old bytes.
      if (pos + f.length + 1 > d->user_buffer_size) break;
      if (!only || (*only)[size_t(i) + 1]) {
        // The length byte is the full field width, so trailing blanks stay part of the value.
        dst[0] = f.length;
        CopyFieldBytes(dst + 1, src, f.length);
      }
      pos += f.length + 1;
      continue;
    }
    size_t size = UserSizeOf(f);
    if (pos + size > d->user_buffer_size) break;
    if (only && !(*only)[size_t(i) + 1]) {
      // A field that is not wanted keeps its old value, but its place must still be passed over.
      pos += size;
      continue;
    }
    switch (f.type) {
      case 'D': {
        char raw8[8];
        // A date field shorter than eight bytes is filled up with blanks, so RawDateToText never
        // reads into the next field.
        std::memset(raw8, ' ', 8);
        std::memcpy(raw8, src, std::min<int>(8, f.length));
        std::string t = RawDateToText(raw8);
        dst[0] = static_cast<uint8_t>(std::min<size_t>(t.size(), 10));
        std::memcpy(dst + 1, t.data(), dst[0]);
        break;
      }
      case 'N':
      case 'F':
        // The decimals decide the form: with decimals a 6-byte real, without them a 4-byte
        // integer. BufferToRecord and FieldText make the same choice and must stay in step.
        if (f.decimals > 0) {
          Real48 r = Real48::FromDouble(ParseNumber(src, f.length));
          std::memcpy(dst, &r, 6);
        } else {
          int32_t v = ToInt32(ParseNumber(src, f.length));
          std::memcpy(dst, &v, 4);
        }
        break;
      case 'M': {
        int32_t v = ToInt32(ParseNumber(src, f.length));
        std::memcpy(dst, &v, 4);
        break;
      }
      case 'L': dst[0] = f.length > 0 && (src[0] == 'T' || src[0] == 'Y' || src[0] == 't' || src[0] == 'y'); break;
      default: break;
    }
    pos += size;
  }
}

}  // namespace table_detail

void RecordToBuffer() { DecodeRecord(nullptr); }

// The reverse of DecodeRecord: builds the raw record from the user buffer before Append and
// Replace write it. Virtual files are left out, as their records are not made up of text fields
// here.
void BufferToRecord() {
  TableDescriptor* d = CurrentTable();
  if (!d || d->is_virtual || !d->user_buffer || !d->record_buffer) return;
  const uint8_t* ub = static_cast<const uint8_t*>(d->user_buffer);
  uint8_t* raw = d->record_buffer;
  raw[0] = ub[0] ? '*' : ' ';
  size_t pos = 1;
  for (int i = 0; i < d->field_count; ++i) {
    const FieldEntry& f = d->field_table[i];
    size_t size = UserSizeOf(f);
    if (pos + size > d->user_buffer_size) break;
    char* dst = reinterpret_cast<char*>(raw) + f.offset;
    const uint8_t* src = ub + pos;
    switch (f.type) {
      case 'C': {
        // A text longer than the field is cut; a shorter one is filled with blanks, so nothing of
        // the old value remains.
        size_t n = std::min<size_t>(src[0], f.length);
        std::memcpy(dst, src + 1, n);
        std::memset(dst + n, ' ', f.length - n);
        break;
      }
      case 'D': {
        std::string t(reinterpret_cast<const char*>(src + 1), std::min<size_t>(src[0], 10));
        char raw8[8];
        DateTextToRaw(t, raw8);
        std::memcpy(dst, raw8, std::min<int>(8, f.length));
        if (f.length > 8) std::memset(dst + 8, ' ', f.length - 8);
        break;
      }
      case 'N':
      case 'F': {
        std::string text;
        if (f.decimals > 0) {
          Real48 r;
          std::memcpy(&r, src, 6);
          text = FixedText(r.ToDouble(), f.decimals);
        } else {
          int32_t v;
          std::memcpy(&v, src, 4);
          text = IntText(v);
        }
        // A value too wide for the field is stored as asterisks and no error is raised.
        std::string out = FitRight(text, f.length);
        std::memcpy(dst, out.data(), f.length);
        break;
      }
      case 'M': {
        int32_t v;
        std::memcpy(&v, src, 4);
        std::string out = FitRight(IntText(v), f.length);
        std::memcpy(dst, out.data(), f.length);
        break;
      }
      case 'L':
        // Only T or F is written. A Y in the file therefore becomes T, and a blank or other mark
        // becomes F, as soon as the record is replaced, even if the program did not touch the
        // field.
        if (f.length > 0) dst[0] = src[0] ? 'T' : 'F';
        break;
      // A field of another type is not converted; the raw record keeps the bytes it had.
      default: break;
    }
    pos += size;
  }
}

// Blanks the user buffer only; neither the raw record nor the file changes.
void ClearRecord() {
  if (NoDatabaseInUse("ClearRecord")) return;
  TableDescriptor& d = *CurrentTable();
  if (!d.user_buffer) return;
  uint8_t* ub = static_cast<uint8_t*>(d.user_buffer);
  // Without a field table the layout is unknown, so the whole buffer is set to zero.
  if (d.is_virtual && d.field_count == 0) {
    std::memset(ub, 0, d.user_buffer_size);
    return;
  }
  ub[0] = 0;
  size_t pos = 1;
  std::string blank_date = BlankDateTemplate();
  for (int i = 0; i < d.field_count; ++i) {
    const FieldEntry& f = d.field_table[i];
    size_t size = UserSizeOf(f);
    if (pos + size > d.user_buffer_size) break;
    uint8_t* dst = ub + pos;
    switch (f.type) {
      case 'C':
        dst[0] = f.length;
        std::memset(dst + 1, ' ', f.length);
        break;
      case 'D':
        dst[0] = static_cast<uint8_t>(blank_date.size());
        std::memcpy(dst + 1, blank_date.data(), blank_date.size());
        break;
      // Zero bytes are the empty value of the other types: 0 for integers and for the 6-byte real,
      // false for a logical, and block 0, no memo, for a memo field.
      default: std::memset(dst, 0, size); break;
    }
    pos += size;
  }
}

// ---- Record changes -------------------------------------------------------------------
void Append() {
  if (NoDatabaseInUse("Append")) return;
  ErrorNumber = 0;
  TableDescriptor& d = *CurrentTable();
  // The new record is whatever the user buffer holds, its deletion flag included, so a program
  // fills the buffer before the call.
  BufferToRecord();
  // Every open index follows the change, also when the controlling slot
  // is empty and only later slots hold indexes.
  bool indexed = AreaHasIndexes();
  PutDbfRecord(d, d.record_count + 1);
  if (ErrorNumber != 0) return;
  // Decoded back so that the program sees the values as stored: a text comes back with its full
  // width, and a number that did not fit comes back as 0.
  RecordToBuffer();
  if (indexed) {
    if (IndexHook.AddIndexKeys) IndexHook.AddIndexKeys();
    // A failed key upkeep keeps its own error; the saved keys stay as they were.
    if (ErrorNumber == 0 && IndexHook.SaveIndexKeys) IndexHook.SaveIndexKeys();
  }
  // A virtual file keeps the position its order gave the new record.
  if (!d.is_virtual) d.current_record = d.record_count;
  d.at_end = d.at_start = false;
  ShowErrorIfSet();
  RunRelation();
}

void Replace() {
  if (NoDatabaseInUse("Replace")) return;
  ErrorNumber = 0;
  TableDescriptor& d = *CurrentTable();
  // There must be a current record. Position 0 is what Pack leaves when no record remains, and one
  // past the count is the end position.
  if (d.current_record < 1) {
    RaiseError(kErrBeyondRange, "Database " + Quote(d.file_name) + " is empty." + " [REPLACE]");
    return;
  }
  if (d.current_record >= d.record_count + 1) {
    RaiseError(kErrBeyondRange, "Database " + Quote(d.file_name) + " is at EOF." + " [REPLACE]");
    return;
  }
  bool indexed = AreaHasIndexes();
  BufferToRecord();
  PutDbfRecord(d, d.current_record);
  // After a failed write the index keys are not touched, so they still describe the old record.
  if (ErrorNumber != 0) return;
  RecordToBuffer();
  if (indexed) {
    if (IndexHook.ReplaceIndexKeys) IndexHook.ReplaceIndexKeys();
    if (ErrorNumber == 0 && IndexHook.SaveIndexKeys) IndexHook.SaveIndexKeys();
  }
  ShowErrorIfSet();
  RunRelation();
}

// Changes the flag alone: the record stays current even if HideDeleted now hides it, and neither
// the index hooks nor the relation are run. Without a current record nothing happens and no error
// is raised.
static void MarkRecord(bool deleted, const char* routine) {
  if (NoDatabaseInUse(routine)) return;
  ErrorNumber = 0;
  TableDescriptor& d = *CurrentTable();
  if (d.current_record < 1 || d.current_record > d.record_count) return;
  if (d.is_virtual) {
    VirtualRequest(d, deleted ? kVfDelete : kVfRecall, d.current_record);
    return;
  }
  // Both copies of the flag are set, because Deleted reads the user buffer while RecordVisible
  // reads the raw record.
  if (d.user_buffer) static_cast<uint8_t*>(d.user_buffer)[0] = deleted;
  d.record_buffer[0] = deleted ? '*' : ' ';
  WriteDeletionFlag(d, d.current_record);
}

void DeleteRec() { MarkRecord(true, "DeleteRec"); }
void RecallRec() { MarkRecord(false, "RecallRec"); }

bool Deleted() {
  if (NoDatabaseInUse("Deleted")) return false;
  const TableDescriptor& d = *CurrentTable();
  if (d.is_virtual) return d.record_buffer && VirtualDeletedFlag(d, d.record_buffer);
  // The user buffer comes first, so a flag the program has set there counts even before it is
  // written.
  if (d.user_buffer) return static_cast<const uint8_t*>(d.user_buffer)[0] != 0;
  return d.record_buffer && d.record_buffer[0] == '*';
}

// ---- Field functions ----------------------------------------------------------------------
namespace {

// Reads the current table without a test, so callers must put NoDatabaseInUse before it in the
// condition.
bool BadField(uint8_t n, const char* routine) {
  const TableDescriptor& d = *CurrentTable();
  if (n == 0 || n > d.field_count) {
    RaiseError(kErrInvalidParameter, std::string("Invalid field number. [") + routine + "(" + IntText(n) + ")]");
    return true;
  }
  return false;
}

}  // namespace

uint8_t FieldCount() {
  if (NoDatabaseInUse("FieldCount()")) return 0;
  return CurrentTable()->field_count;
}

std::string Field(uint8_t n) {
  if (NoDatabaseInUse("Field()") || BadField(n, "Field")) return "";
  return CurrentTable()->field_table[n - 1].name.str();
}

uint8_t FieldNo(const std::string& name) {
  if (NoDatabaseInUse("FieldNo()")) return 0;
  // Case and trailing blanks do not matter, and only the first ten characters count. An unknown
  // name gives 0 without an error.
  std::string wanted = UpperAscii(TrimRight(name)).substr(0, 10);
  const TableDescriptor& d = *CurrentTable();
  for (int i = 0; i < d.field_count; ++i)
    if (d.field_table[i].name.str() == wanted) return static_cast<uint8_t>(i + 1);
  return 0;
}

char FieldType(uint8_t n) {
  if (NoDatabaseInUse("FieldType()") || BadField(n, "FieldType")) return ' ';
  return CurrentTable()->field_table[n - 1].type;
}

uint8_t FieldLen(uint8_t n) {
  if (NoDatabaseInUse("FieldLen()") || BadField(n, "FieldLen")) return 0;
  return CurrentTable()->field_table[n - 1].length;
}

uint8_t FieldDec(uint8_t n) {
  if (NoDatabaseInUse("FieldDec()") || BadField(n, "FieldDec")) return 0;
  return CurrentTable()->field_table[n - 1].decimals;
}

void* FieldAddress(uint8_t n) {
  if (NoDatabaseInUse("FieldAddress()")) return nullptr;
  const TableDescriptor& d = *CurrentTable();
  if (n > d.field_count) {
    RaiseError(kErrInvalidParameter, "Invalid field number. [FieldAddress(" + IntText(n) + ")]");
    return nullptr;
  }
  if (!d.user_buffer) return nullptr;
  uint8_t* p = static_cast<uint8_t*>(d.user_buffer);
  // Number 0 is allowed here, unlike in BadField: it is the address of the deletion flag.
  if (n == 0) return p;
  size_t pos = 1;
  // Adds up the sizes of the fields before it. After a C field of width 10 (11 bytes with its
  // length byte) and a whole number (4 bytes), field 3 starts at 1 + 11 + 4 = 16.
  for (int i = 0; i < n - 1; ++i) pos += UserSizeOf(d.field_table[i]);
  return p + pos;
}

std::string FieldText(uint8_t n) {
  TableDescriptor* d = CurrentTable();
  // Unlike the functions above, a missing table or a bad field number gives an empty text and
  // raises no error.
  if (!d || n == 0 || n > d->field_count || !d->user_buffer) return "";
  const FieldEntry& f = d->field_table[n - 1];
  const uint8_t* src = static_cast<const uint8_t*>(FieldAddress(n));
  if (!src) return "";
  switch (f.type) {
    case 'C':
    case 'D': return std::string(reinterpret_cast<const char*>(src + 1), src[0]);
    case 'N':
    case 'F': {
      std::string text;
      if (f.decimals > 0) {
        Real48 r;
        std::memcpy(&r, src, 6);
        text = FixedText(r.ToDouble(), f.decimals);
        // FixedText always writes a point; the character chosen for display replaces it here only,
        // never in the stored record.
        if (DisplayChars[2] != '.') std::replace(text.begin(), text.end(), '.', DisplayChars[2]);
      } else {
        int32_t v;
        std::memcpy(&v, src, 4);
        text = IntText(v);
      }
      // Only fills up on the left. A number wider than its field is shown in full and not as
      // asterisks, so the text may be longer than the field.
      if (static_cast<int>(text.size()) < f.length) text = std::string(f.length - text.size(), ' ') + text;
      return text;
    }
    case 'L': return std::string(1, src[0] ? DisplayChars[1] : DisplayChars[0]);
    case 'M': {
      int32_t v;
      std::memcpy(&v, src, 4);
      // Capitals show that the field holds a memo block; block 0 means there is none.
      return v != 0 ? "MEMO" : "memo";
    }
    default: return "";
  }
}
