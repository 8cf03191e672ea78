// Import: the articles of a CSV or BibTeX file appended to the catalog of
// the data directory, checked whole first and written in one transaction.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "app/lookups.h"
#include "exchange/exchange.h"
#include "exchange/import_csv.h"
#include "exchange/undo_journal.h"
#include "index/index.h"
#include "memo/memo.h"
#include "platform/end_signals.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "screen/screen.h"
#include "table/table.h"

namespace {

constexpr const char* kStaging = "PAGINOR.IMP";
constexpr const char* kJournal = "PAGINOR.JNL";
constexpr const char* kJournalWork = "PAGINOR.JN$";
constexpr const char* kJournalHead = "PAGINOR IMPORT JOURNAL 1";
constexpr const char* kSortFile = "843~~567.$$$";  // the index builds' sort file

// The files of a catalog, as the program names them.
constexpr const char* kCatalogFiles[] = {"PAGNOR.DBF",  "PAGNOR.DBT",   "PAGNOR.IND",   "PAGNOR1.IND",  "PAGNOR2.IND",
                                         "PAGNOR3.IND", "CATEGORY.DBF", "CATEGORY.IND", "MAGAZINE.DBF", "MAGAZINE.IND",
                                         "CATALOG.DBF", "GRPCAT.IND",   "CATALOG.IND"};
constexpr int kMaxReported = 20;

std::string Staged(const std::string& name) { return std::string(kStaging) + "/" + name; }

int CopyBytes(const std::string& from, const std::string& to) {
  pc::Handle in, out;
  if (int rc = pc::FileOpen(from, pc::kRead, &in)) return rc;
  if (int rc = pc::FileCreate(to, &out)) {
    pc::FileClose(in);
    return rc;
  }
  std::vector<char> buf(1 << 20);
  int rc = 0;
  for (;;) {
    uint32_t got = 0, put = 0;
    if ((rc = pc::FileRead(in, buf.data(), static_cast<uint32_t>(buf.size()), &got)) || got == 0) break;
    if ((rc = pc::FileWrite(out, buf.data(), got, &put))) break;
    if (put != got) {
      rc = kErrDiskWrite;
      break;
    }
  }
  pc::FileClose(in);
  if (int c = pc::FileClose(out); rc == 0) rc = c;
  return rc;
}

int CommitFile(const std::string& name) {
  pc::Handle h;
  if (int rc = pc::FileOpen(name, pc::kReadWrite, &h)) return rc;
  int rc = pc::FileCommit(h);
  pc::FileClose(h);
  return rc;
}

bool StagingExists() {
  std::vector<pc::DirEntry> found;
  return pc::FindFiles(kStaging, 0x10, &found) == 0 && !found.empty();
}

void RemoveStaging() {
  std::vector<pc::DirEntry> files;
  if (pc::FindFiles(std::string(kStaging) + "/*", 0x27, &files) == 0)
    for (const pc::DirEntry& e : files) pc::FileDelete(Staged(e.name));
  pc::RemoveDir(kStaging);
}

// A catalog number as numbers compare: its digits without blanks and
// leading zeros (a text that is not a number stays as it is, trimmed).
std::string NumberKey(const std::string& number) {
  std::string n = TrimBlanksOnly(number);
  if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) return n;
  size_t nz = n.find_first_not_of('0');
  return nz == std::string::npos ? "0" : n.substr(nz);
}

// The memory of the articles held until they are written, charged to the
// engine's heap budget (PAGINOR_HEAP_KB) for the whole import: a budget too
// small for them is a shortage like any other (std::bad_alloc).
size_t g_held = 0;
void HoldMemory(size_t bytes) {
  if (!pc::HeapCharge(bytes)) throw std::bad_alloc();
  g_held += bytes;
}
void ReleaseHeldMemory() {
  pc::HeapRelease(g_held);
  g_held = 0;
}

// Threads for reading and fitting a long file.
size_t Workers() { return std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), 8); }
constexpr size_t kCsvPieceBytes = 512 * 1024;  // a CSV text is parsed in pieces of at least this
constexpr size_t kBatchBytes = 4 << 20;        // and checked and fitted in batches of at least this

// Calls work(from, to) on shares of [0, count) of at least per_worker each,
// on several threads. A shortage on any thread is raised here once every
// thread has ended.
// The size of the shares OnShares makes of count (share i starts at i times
// it; 0 for no work).
size_t ShareSize(size_t count, size_t per_worker) {
  size_t workers = std::min(Workers(), count / per_worker + 1);
  return (count + workers - 1) / workers;
}

template <class Work>
void OnShares(size_t count, size_t per_worker, const Work& work) {
  std::atomic<bool> short_of_memory{false};
  auto guarded = [&work, &short_of_memory](size_t from, size_t to) {
    try {
      work(from, to);
    } catch (const std::bad_alloc&) {
      short_of_memory = true;
    }
  };
  size_t workers = std::min(Workers(), count / per_worker + 1);
  size_t share = (count + workers - 1) / workers, from = share;
  std::vector<std::thread> threads;
  try {
    for (; from < count; from += share) threads.emplace_back(guarded, from, std::min(count, from + share));
  } catch (const std::system_error&) {
    guarded(from, count);  // no more threads to be had: this one does the rest
  }
  guarded(0, std::min(count, share));
  for (std::thread& t : threads) t.join();
  if (short_of_memory) throw std::bad_alloc();
}

// ---- Reading the input -----------------------------------------------------------

using Item = SourceArticle;

// What a reader met besides the articles, for the summary line.
struct ReadNotes {
  size_t empty_rows = 0;             // CSV rows with no value
  std::vector<std::string> columns;  // CSV header cells that are no column
  IgnoredFields fields;              // fields of other formats that have no place
  const char* unit_one = "entry";
  const char* unit_many = "entries";
  int ascii_forms = 0;  // typographic characters written as ASCII
};

// The summary line's notes ("; 2 empty rows skipped; ..."), "" when none.
std::string NotesText(const ReadNotes& n) {
  std::string out;
  if (n.empty_rows > 0)
    out += "; " + std::to_string(n.empty_rows) + (n.empty_rows == 1 ? " empty row" : " empty rows") + " skipped";
  if (!n.columns.empty()) {
    out += "; ignored column" + std::string(n.columns.size() == 1 ? ": " : "s: ");
    for (size_t i = 0; i < n.columns.size(); ++i) out += (i ? ", " : "") + Shown(n.columns[i]);
  }
  std::string fields = n.fields.Text(n.unit_one, n.unit_many);
  if (!fields.empty()) out += "; " + fields;
  if (n.ascii_forms > 0)
    out += "; " + std::to_string(n.ascii_forms) +
           (n.ascii_forms == 1 ? " typographic character" : " typographic characters") + " written as ASCII";
  return out;
}

// "FILE:LINE" (and the entry's key for BibTeX), for messages.
std::string Where(const std::string& file, int line, const std::string& entry) {
  std::string where = file + ":" + std::to_string(line);
  return entry.empty() ? where : where + ": entry " + entry;
}

// An article checked and fitted, as it is read back from the articles
// held until the write: its record, its summary lines joined by CR (a fitted
// line holds none), and where it stands in the file.
struct PendingArticle {
  ArticleRecord record;
  bool deleted = false;
  int line = 0;
  std::string_view entry;
  std::string_view summary;
};

// The articles held until they are written, each packed in a few bytes more
// than its texts: the line, the deletion flag, the entry's key and the
// summary with their lengths, then each counted string of the record as its
// length, the length without trailing blanks and those characters (the
// record's file bytes are those characters padded with blanks), and the
// memo field. The packs lie one after the other in large blocks, so that a
// long file's articles take about their own size and never one block of
// their whole size; the blocks go back whole when the articles are written.
class PendingArticles {
 public:
  PendingArticles() = default;
  PendingArticles(const PendingArticles&) = delete;
  PendingArticles& operator=(const PendingArticles&) = delete;

  // Appends the pack of one article to *out.
  static void Pack(const ArticleRecord& r, bool deleted, int line, const std::string& entry,
                   const std::vector<std::string>& summary_lines, std::string* out) {
    auto put = [out](const void* p, size_t n) { out->append(static_cast<const char*>(p), n); };
    int32_t line32 = line;
    uint8_t flag = deleted ? 1 : 0;
    uint16_t entry_len = static_cast<uint16_t>(std::min<size_t>(entry.size(), 0xFFFF));
    uint32_t summary_len = 0;
    if (!(summary_lines.size() == 1 && summary_lines[0].empty()))
      for (size_t k = 0; k < summary_lines.size(); ++k) summary_len += uint32_t(summary_lines[k].size() + (k > 0));
    put(&line32, 4);
    put(&flag, 1);
    put(&entry_len, 2);
    put(entry.data(), entry_len);
    put(&summary_len, 4);
    if (summary_len > 0)
      for (size_t k = 0; k < summary_lines.size(); ++k) {
        if (k > 0) out->push_back('\r');
        *out += summary_lines[k];
      }
    EachString(r, [out](const auto& f) {
      size_t n = f.size(), kept = n;
      while (kept > 0 && f.chars[kept - 1] == ' ') --kept;
      out->push_back(static_cast<char>(f.len));
      out->push_back(static_cast<char>(kept));
      out->append(f.chars, kept);
    });
    put(&r.article, 4);
  }
  // Appends count packs that lie one after the other in packs.
  void Add(const std::string& packs, size_t count) {
    if (count == 0) return;
    if (blocks_.empty() || room_ < packs.size()) {
      size_t size = std::max(kBlockBytes, packs.size());
      blocks_.emplace_back(new char[size]);
      block_sizes_.push_back(size);
      room_ = size;
    }
    char* at = blocks_.back().get() + (block_sizes_.back() - room_);
    std::memcpy(at, packs.data(), packs.size());
    room_ -= packs.size();
    if (starts_.capacity() < starts_.size() + count) starts_.reserve(std::max(starts_.size() + count, 2 * starts_.capacity()));
    for (size_t k = 0; k < count; ++k) {
      starts_.push_back(at);
      at += PackSize(at);
    }
    bytes_ += packs.size();
  }
  size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  // The memory they take.
  size_t Bytes() const { return bytes_ + starts_.capacity() * sizeof(const char*); }
  PendingArticle operator[](size_t i) const {
    PendingArticle a;
    const char* p = starts_[i];
    int32_t line32;
    uint16_t entry_len;
    uint32_t summary_len;
    std::memcpy(&line32, p, 4);
    a.line = line32;
    a.deleted = p[4] != 0;
    std::memcpy(&entry_len, p + 5, 2);
    a.entry = std::string_view(p + 7, entry_len);
    p += 7 + entry_len;
    std::memcpy(&summary_len, p, 4);
    a.summary = std::string_view(p + 4, summary_len);
    p += 4 + summary_len;
    std::memset(static_cast<void*>(&a.record), ' ', sizeof a.record);
    a.record.deleted = false;  // as the fitting leaves it: the flag is a.deleted
    EachString(a.record, [&p](auto& f) {
      size_t kept = static_cast<uint8_t>(p[1]);
      f.len = static_cast<uint8_t>(p[0]);
      std::memcpy(f.chars, p + 2, kept);
      p += 2 + kept;
    });
    std::memcpy(&a.record.article, p, 4);
    return a;
  }
  // The catalog id (its stored characters, without the trailing blanks) and
  // the line of article i, without taking the whole article out.
  std::string_view CatalogId(size_t i) const {
    const char* p = starts_[i];
    uint16_t entry_len;
    uint32_t summary_len;
    std::memcpy(&entry_len, p + 5, 2);
    p += 7 + entry_len;
    std::memcpy(&summary_len, p, 4);
    p += 4 + summary_len;  // the catalog id is the first counted string
    return std::string_view(p + 2, static_cast<uint8_t>(p[1]));
  }
  int Line(size_t i) const {
    int32_t line32;
    std::memcpy(&line32, starts_[i], 4);
    return line32;
  }
  // Keeps only the articles not marked in drop, in their order.
  void KeepOnly(const std::vector<bool>& drop) {
    size_t kept = 0;
    for (size_t i = 0; i < starts_.size(); ++i)
      if (!drop[i]) starts_[kept++] = starts_[i];
    starts_.resize(kept);
  }
  // Gives every block back.
  void Clear() {
    std::vector<const char*>().swap(starts_);
    blocks_.clear();
    block_sizes_.clear();
    room_ = bytes_ = 0;
  }

 private:
  // Blocks larger than the C library's largest threshold for blocks of
  // their own, so that they go back to the system when freed.
  static constexpr size_t kBlockBytes = size_t(40) << 20;
  template <class Record, class Each>
  static void EachString(Record& r, const Each& each) {
    each(r.catalog_id);
    each(r.magazine);
    each(r.date);
    each(r.art_title);
    each(r.page);
    each(r.author);
    each(r.art_cat);
    for (auto& k : r.qkkey) each(k);
  }
  static size_t PackSize(const char* p) {
    uint16_t entry_len;
    uint32_t summary_len;
    std::memcpy(&entry_len, p + 5, 2);
    const char* q = p + 7 + entry_len;
    std::memcpy(&summary_len, q, 4);
    q += 4 + summary_len;
    for (int f = 0; f < 12; ++f) q += 2 + static_cast<uint8_t>(q[1]);
    return size_t(q + 4 - p);
  }
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<size_t> block_sizes_;
  size_t room_ = 0, bytes_ = 0;
  std::vector<const char*> starts_;
};
std::string Where(const std::string& file, const PendingArticle& a) {
  return Where(file, a.line, std::string(a.entry));
}

// The summary lines of an article held (as WriteMemos takes them), into
// *lines (whose strings keep their room for the next article).
void SummaryLines(const PendingArticle& a, std::vector<std::string>* lines) {
  size_t n = 0;
  if (!a.summary.empty())
    for (size_t pos = 0;;) {
      size_t end = a.summary.find('\r', pos);
      std::string_view line = a.summary.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
      if (n < lines->size())
        (*lines)[n].assign(line);
      else
        lines->emplace_back(line);
      ++n;
      if (end == std::string_view::npos) break;
      pos = end + 1;
    }
  lines->resize(n);
}

// An input file read a batch at a time, each batch ending at a line end
// outside quotes (or at the file's end), checked as it comes: no NUL byte,
// UTF-8, the byte-order mark at the start left out. A failure prints its
// one line (with the file's line).
class CsvInput {
 public:
  // name for messages, path to read.
  CsvInput(const std::string& name, const std::string& path) : name_(name), path_(path) {}
  CsvInput(const CsvInput&) = delete;
  CsvInput& operator=(const CsvInput&) = delete;
  ~CsvInput() {
    if (handle_ >= 0) pc::FileClose(handle_);
  }
  bool Open() {
    int rc = pc::FileOpen(path_, pc::kRead, &handle_);
    return rc == 0 || Unreadable(rc);
  }
  // The next batch (empty at the end) and the lines before it.
  bool Next(std::string* batch, int* lines_before) {
    batch->clear();
    *lines_before = lines_;
    for (;;) {
      const char* text = held_.data();
      const size_t size = held_.size();
      while (scan_ < size) {
        const void* quote = std::memchr(text + scan_, '"', size - scan_);
        size_t q = quote ? size_t(static_cast<const char*>(quote) - text) : size;
        if (quoted_) {
          scan_ = q < size ? q + 1 : size;
          quoted_ = q >= size;
          continue;
        }
        // Outside quotes: the line ends before the next quote.
        size_t from = std::max(scan_, kBatchBytes > 0 ? kBatchBytes - 1 : 0);
        if (from < q) {
          const void* nl = std::memchr(text + from, '\n', q - from);
          if (nl) return Take(size_t(static_cast<const char*>(nl) - text) + 1, batch);
        }
        scan_ = q < size ? q + 1 : size;
        quoted_ = q < size;
      }
      if (ended_) return Take(held_.size(), batch);
      constexpr uint32_t kRead = 1u << 20;
      size_t at = held_.size();
      held_.resize(at + kRead);
      uint32_t got = 0;
      int rc = pc::FileRead(handle_, held_.data() + at, kRead, &got);
      held_.resize(at + got);
      if (rc != 0) return Unreadable(rc);
      ended_ = got == 0;
    }
  }
  bool AnyText() const { return any_text_; }

 private:
  bool Take(size_t n, std::string* batch) {
    batch->assign(held_, 0, n);
    held_.erase(0, n);
    scan_ = 0;
    quoted_ = false;
    if (first_ && batch->rfind("\xEF\xBB\xBF", 0) == 0) batch->erase(0, 3);
    first_ = false;
    if (size_t nul = batch->find('\0'); nul != std::string::npos) {
      int line = lines_ + 1 + int(std::count(batch->begin(), batch->begin() + long(nul), '\n'));
      std::fprintf(stderr, "paginor: %s:%d: not a text file (a NUL byte)\n", name_.c_str(), line);
      return false;
    }
    int bad_line = 0;
    if (!Ascii(*batch) && !IsUtf8(*batch, &bad_line)) {
      std::fprintf(stderr, "paginor: %s:%d: not UTF-8 text\n", name_.c_str(), lines_ + bad_line);
      return false;
    }
    any_text_ = any_text_ || batch->find_first_not_of(" \t\r\n") != std::string::npos;
    lines_ += int(std::count(batch->begin(), batch->end(), '\n'));
    return true;
  }
  // True when every byte is below 80h (and so UTF-8).
  static bool Ascii(const std::string& text) {
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, text.data() + i, 8);
      high |= w;
    }
    for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
    return (high & 0x8080808080808080ull) == 0;
  }
  bool Unreadable(int rc) {
    std::fprintf(stderr, "paginor: %s: cannot be read: %s\n", name_.c_str(), FileReason(rc).c_str());
    return false;
  }
  std::string name_, path_;
  pc::Handle handle_ = -1;
  std::string held_;
  size_t scan_ = 0;
  bool quoted_ = false, ended_ = false, first_ = true, any_text_ = false;
  int lines_ = 0;
};

// The fitting of one batch on threads, share by share (the shares of
// OnShares): each share's packs in item order, and the refusals by item.
// The packs' buffers are the caller's, kept from batch to batch.
struct FitShares {
  FitShares(size_t count, size_t per_worker, std::vector<std::string>& buffers)
      : share(std::max<size_t>(ShareSize(count, per_worker), 1)),
        packs(buffers),
        packed((count + share - 1) / share, 0),
        forms(packed.size(), 0),
        refusals(count) {
    packs.resize(packed.size());
    for (std::string& p : packs) p.clear();
  }
  // Fits item i into share s (a share that does the work of later ones when
  // no thread can be had packs theirs too, in order); its texts are given
  // back once it is fitted.
  void Fit(size_t s, size_t i, const std::string& file, Item& item, const FitOptions& fit) {
    FittedArticle fitted;
    std::string field, message;
    if (!FitArticle(item.text, fit, &fitted, &field, &message)) {
      refusals[i] = SourceWhere(file, item, field) + ": " + message;
    } else {
      PendingArticles::Pack(fitted.record, fitted.deleted, item.line, item.entry, fitted.summary_lines, &packs[s]);
      ++packed[s];
    }
    forms[s] += fitted.ascii_forms;
    item = Item();
  }
  // The refusals into *errors in item order; when there are none at all,
  // the articles fitted held.
  void Finish(PendingArticles* articles, std::vector<std::string>* errors, int* ascii_forms) {
    for (std::string& r : refusals)
      if (!r.empty()) errors->push_back(std::move(r));
    for (int f : forms) *ascii_forms += f;
    if (!errors->empty()) return;  // nothing is written: what fitted need not be held
    size_t bytes = 0, count = 0;
    for (size_t k = 0; k < packs.size(); ++k) bytes += packs[k].size(), count += packed[k];
    HoldMemory(bytes + count * sizeof(const char*));
    for (size_t k = 0; k < packs.size(); ++k) articles->Add(packs[k], packed[k]);
  }
  const size_t share;
  std::vector<std::string>& packs;
  std::vector<size_t> packed;
  std::vector<int> forms;
  std::vector<std::string> refusals;  // empty: fitted
};

void FitItems(const std::string& file, std::vector<Item>& items, const FitOptions& fit, PendingArticles* articles,
              std::vector<std::string>* errors, int* ascii_forms);

// A CSV file read, checked and fitted a batch at a time, so that what is
// held at once is the articles fitted so far and one batch. 0, or the exit
// code after a failure of the input (printed); refusals go to *errors.
int ReadCsv(const std::string& file, const std::string& path, char delimiter, const FitOptions& fit,
            PendingArticles* articles, std::vector<std::string>* errors, ReadNotes* notes) {
  CsvInput in(file, path);
  if (!in.Open()) return 1;
  // The next batch is read and checked on a thread of its own while this
  // one is taken apart and fitted.
  struct Ahead {
    explicit Ahead(CsvInput& input) : in(input) {}
    CsvInput& in;
    std::string batch;
    int lines_before = 0;
    bool ok = false, short_of_memory = false;
    std::thread reader;
    void Start() {
      auto read = [this] {
        try {
          ok = in.Next(&batch, &lines_before);
        } catch (const std::bad_alloc&) {
          short_of_memory = true;
        }
      };
      try {
        reader = std::thread(read);
      } catch (const std::system_error&) {
        read();  // no thread to be had: read here
      }
    }
    // The batch read ahead (false after a failure of the input).
    bool Take(std::string* out, int* lines) {
      if (reader.joinable()) reader.join();
      if (short_of_memory) throw std::bad_alloc();
      out->swap(batch);
      *lines = lines_before;
      return ok;
    }
    ~Ahead() {
      if (reader.joinable()) reader.join();
    }
  } ahead(in);
  ahead.Start();
  CsvColumns columns;
  bool header = false;
  std::vector<std::string> pack_buffers;  // kept from batch to batch
  for (;;) {
    std::string batch;
    int lines_before = 0;
    if (!ahead.Take(&batch, &lines_before)) return 1;
    if (batch.empty()) break;
    ahead.Start();
    if (!errors->empty()) continue;  // refused: the rest is only checked as text
    std::vector<CsvRecord> rows;
    std::string error;
    if (!ParseCsvInPieces(batch, kCsvPieceBytes, Workers(), &rows, &error, nullptr, delimiter)) {
      // "LINE: ...", LINE counted in the batch.
      size_t digits = error.find_first_not_of("0123456789");
      if (digits != 0 && digits != std::string::npos)
        error = std::to_string(std::stoi(error.substr(0, digits)) + lines_before) + error.substr(digits);
      errors->push_back(file + ":" + error);
      continue;
    }
    std::string().swap(batch);
    for (CsvRecord& r : rows)
      if (r.line != 0) r.line += lines_before;
    size_t first = 0;
    if (!header && !rows.empty()) {
      if (!CsvHeader(rows[0], delimiter, &columns, &error)) {
        errors->push_back(file + ":" + error);
        continue;
      }
      notes->columns = columns.ignored;
      header = true;
      first = 1;
    }
    // The rows taken apart and fitted on several threads, each row given
    // back once done; then the empty rows counted and the refusals taken in
    // row order (those of the rows, then those of the fitting).
    const size_t count = rows.size() - first;
    constexpr size_t kRowsPerWorker = 1024;
    std::vector<std::string> refusals(count);  // empty: an article or an empty row
    std::vector<char> empty(count, 0);
    FitShares shares(count, kRowsPerWorker, pack_buffers);
    OnShares(count, kRowsPerWorker, [&](size_t from, size_t to) {
      Item item;
      for (size_t i = from; i < to; ++i) {
        CsvRecord& row = rows[first + i];
        std::string field, message;
        if (CsvRowIsEmpty(row)) {
          empty[i] = 1;
        } else if (!CsvToArticle(columns, row, &item, &field, &message)) {
          refusals[i] =
              file + ":" + std::to_string(row.line) + ": " + (field.empty() ? "" : field + ": ") + message;
          item = Item();
        } else {
          shares.Fit(from / shares.share, i, file, item, fit);
        }
        std::vector<std::string>().swap(row.fields);
      }
    });
    for (size_t i = 0; i < count; ++i) {
      if (empty[i]) {
        ++notes->empty_rows;
      } else if (!refusals[i].empty()) {
        errors->push_back(std::move(refusals[i]));
      }
    }
    std::vector<CsvRecord>().swap(rows);
    shares.Finish(articles, errors, &notes->ascii_forms);
  }
  if (!in.AnyText()) {
    std::fprintf(stderr, "paginor: %s: the file is empty\n", file.c_str());
    return 1;
  }
  if (!header && errors->empty()) errors->push_back(file + ":1: the file holds no header row");
  return 0;
}

bool ReadBibtex(const std::string& file, const std::string& text, bool truncate, std::vector<Item>* items,
                std::vector<std::string>* errors, ReadNotes* notes) {
  std::vector<BibEntry> entries;
  std::string error;
  if (!ParseBibtex(text, &entries, &error)) {
    errors->push_back(file + ":" + error);
    return false;
  }
  if (entries.empty()) {
    errors->push_back(file + ":1: the file holds no BibTeX entry");
    return false;
  }
  for (const BibEntry& e : entries) {
    Item item;
    std::string field, message;
    if (!BibToArticle(e, truncate, &item, &field, &message, &notes->fields)) {
      errors->push_back(SourceWhere(file, item, field) + ": " + message);
      continue;
    }
    items->push_back(std::move(item));
  }
  return errors->empty();
}

bool ReadRis(const std::string& file, const std::string& text, bool truncate, std::vector<Item>* items,
             std::vector<std::string>* errors, ReadNotes* notes) {
  std::vector<RisEntry> records;
  std::string error;
  if (!ParseRis(text, &records, &error)) {
    errors->push_back(file + ":" + error);
    return false;
  }
  if (records.empty()) {
    errors->push_back(file + ":1: the file holds no RIS record");
    return false;
  }
  notes->unit_one = "record";
  notes->unit_many = "records";
  for (const RisEntry& e : records) {
    Item item;
    std::string field, message;
    if (!RisToArticle(e, truncate, &item, &field, &message, &notes->fields)) {
      errors->push_back(SourceWhere(file, item, field) + ": " + message);
      continue;
    }
    items->push_back(std::move(item));
  }
  return errors->empty();
}

// The program's JSON (csl false) or CSL-JSON.
bool ReadJson(const std::string& file, const std::string& text, bool csl, bool truncate, std::vector<Item>* items,
              std::vector<std::string>* errors, ReadNotes* notes) {
  std::vector<JsonItem> objects;
  std::string error;
  if (!ParseJsonArray(text, &objects, &error)) {
    errors->push_back(file + ":" + error);
    return false;
  }
  if (objects.empty()) {
    errors->push_back(file + ":1: the array holds no article");
    return false;
  }
  notes->unit_one = "item";
  notes->unit_many = "items";
  for (const JsonItem& o : objects) {
    Item item;
    std::string field, message;
    bool ok = csl ? CslToArticle(o, truncate, &item, &field, &message, &notes->fields)
                  : JsonToArticle(o, &item, &field, &message, &notes->fields);
    if (!ok) {
      errors->push_back(SourceWhere(file, item, field) + ": " + message);
      continue;
    }
    items->push_back(std::move(item));
  }
  return errors->empty();
}

// Fits every item as the entry form stores it, a long file on several
// threads (the fitting reads nothing but its item and the settings). When
// all fit, *articles holds them in item order; otherwise the refusals are
// added to *errors in item order. Each item's texts are given back once it
// is fitted.
void FitItems(const std::string& file, std::vector<Item>& items, const FitOptions& fit, PendingArticles* articles,
              std::vector<std::string>* errors, int* ascii_forms) {
  if (items.empty()) return;
  constexpr size_t kItemsPerWorker = 1024;
  std::vector<std::string> pack_buffers;
  FitShares shares(items.size(), kItemsPerWorker, pack_buffers);
  OnShares(items.size(), kItemsPerWorker, [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) shares.Fit(from / shares.share, i, file, items[i], fit);
  });
  shares.Finish(articles, errors, ascii_forms);
}

// ---- Lookup values -------------------------------------------------------------------

// Lookup entries, stored form without trailing blanks, in first-seen order;
// a catalog as its number (right-aligned digits trimmed), group, description.
struct Lookups {
  std::vector<std::string> magazines, categories;
  std::vector<std::array<std::string, 3>> catalogs;
};

// The entries that the articles refer to, each once (where it is first met).
Lookups WantedBy(const PendingArticles& articles) {
  if (articles.empty()) return {};
  // The values as they stand in the record, each share's in the order first
  // met there, on several threads; then the shares' in their order.
  struct Met {
    std::vector<std::string> magazines, categories, catalogs;
  };
  constexpr size_t kPerWorker = 4096;
  const size_t share = std::max<size_t>(ShareSize(articles.size(), kPerWorker), 1);
  std::vector<Met> met((articles.size() + share - 1) / share);
  OnShares(articles.size(), kPerWorker, [&](size_t from, size_t to) {
    Met& m = met[from / share];
    std::set<std::string, std::less<>> magazines, categories, catalogs;
    auto first_met = [](std::set<std::string, std::less<>>& seen, std::string_view value, std::vector<std::string>& in) {
      if (seen.find(value) != seen.end()) return;
      in.emplace_back(value);
      seen.emplace(value);
    };
    for (size_t i = from; i < to; ++i) {
      const PendingArticle a = articles[i];
      first_met(magazines, a.record.magazine.view(), m.magazines);
      first_met(categories, a.record.art_cat.view(), m.categories);
      first_met(catalogs, a.record.catalog_id.view(), m.catalogs);
    }
  });
  Lookups out;
  std::set<std::string, std::less<>> magazines, categories, catalogs;
  for (const Met& m : met) {
    for (const std::string& v : m.magazines)
      if (magazines.insert(v).second) out.magazines.push_back(TrimBlanksOnly(v));
    for (const std::string& v : m.categories)
      if (categories.insert(v).second) out.categories.push_back(TrimBlanksOnly(v));
    for (const std::string& id : m.catalogs)
      if (catalogs.insert(id).second)
        out.catalogs.push_back({TrimBlanksOnly(id.substr(20)), TrimBlanksOnly(id.substr(0, 20)), ""});
  }
  return out;
}

// Calls each() on every record of the table of the current work area (a
// table file, no index or filter), in the user buffer as GO puts it there;
// the records are read a megabyte at a time. False after a read error
// (raised, as GO raises it).
template <class Each>
bool ForEachRecord(const Each& each) {
  TableDescriptor* d = CurrentTable();
  const int32_t count = RecCount();
  if (!d || d->is_virtual || !d->record_buffer || d->record_length == 0) {
    for (int32_t r = 1; r <= count; ++r) {
      GO(r);
      if (ErrorNumber != 0) return false;
      each();
    }
    return true;
  }
  const uint32_t rl = d->record_length;
  const int32_t per_read = int32_t(std::max<uint32_t>(1, (1u << 20) / rl));
  std::vector<uint8_t> block;
  for (int32_t first = 1; first <= count; first += per_read) {
    const int32_t n = std::min(per_read, count - first + 1);
    block.resize(size_t(n) * rl);
    const int64_t at = int64_t(d->header_length) + int64_t(first - 1) * rl;
    if (int rc = pc::FileReadAllAt(d->file, at, block.data(), uint32_t(block.size()), kErrUnexpectedEof)) {
      RaiseError(static_cast<uint16_t>(rc), "File:  " + d->file_name + "  [GetDbfRecord]");
      return false;
    }
    for (int32_t i = 0; i < n; ++i) {
      std::memcpy(d->record_buffer, block.data() + size_t(i) * rl, rl);
      d->current_record = first + i;
      RecordToBuffer();
      each();
    }
  }
  return true;
}

// Of the wanted entries those that the lookup tables (in the current
// directory, when they exist) do not hold yet: magazines and categories by
// their text, catalogs by their number; empty values are never entries.
Lookups NewLookupValues(const Lookups& wanted, std::string* error_what) {
  std::set<std::string> magazines, categories, numbers;
  auto scan = [&](const char* file, void* buffer, uint16_t size, auto each) {
    if (!pc::FileExists(file)) return true;
    Select(0);
    USE(std::string(file).substr(0, std::string(file).find('.')), buffer, size);
    if (ErrorNumber != 0 || !ForEachRecord(each)) {
      *error_what = file;
      return false;
    }
    USE("", nullptr, 0);
    return true;
  };
  Lookups out;
  if (!scan("MAGAZINE.DBF", &Magazine, sizeof Magazine,
            [&] { magazines.insert(Upper(TrimBlanksOnly(Magazine.magazine.str()))); }) ||
      !scan("CATEGORY.DBF", &Category, sizeof Category,
            [&] { categories.insert(Upper(TrimBlanksOnly(Category.category.str()))); }) ||
      !scan("CATALOG.DBF", &Catalog, sizeof Catalog, [&] { numbers.insert(NumberKey(Catalog.catalog_id.str())); }))
    return out;
  for (const std::string& m : wanted.magazines)
    if (!m.empty() && magazines.insert(m).second) out.magazines.push_back(m);
  for (const std::string& c : wanted.categories)
    if (!c.empty() && categories.insert(c).second) out.categories.push_back(c);
  for (const auto& catalog : wanted.catalogs)
    if (!catalog[0].empty() && numbers.insert(NumberKey(catalog[0])).second) out.catalogs.push_back(catalog);
  return out;
}

// A lookup table's CSV (the columns its export writes), fitted as its form
// stores the entries: upper case, within the field, the catalog number as
// digits.
bool ReadTableCsv(const std::string& file, const std::string& table, const std::string& text, char delimiter,
                  const FitOptions& fit, Lookups* out, std::vector<std::string>* errors) {
  std::vector<CsvRecord> rows;
  std::string error;
  if (!ParseCsv(text, &rows, &error, delimiter)) {
    errors->push_back(file + ":" + error);
    return false;
  }
  std::vector<std::string> columns = table == "catalog"
                                         ? std::vector<std::string>{"catalog_number", "catalog_group", "description"}
                                         : std::vector<std::string>{table};
  if (rows.empty()) {
    errors->push_back(file + ":1: the file holds no header row");
    return false;
  }
  std::vector<int> map;
  for (const std::string& name : rows.front().fields) {
    std::string n;
    for (char c : TrimBlanksOnly(name)) n.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    auto it = std::find(columns.begin(), columns.end(), n);
    if (it == columns.end() || std::find(map.begin(), map.end(), int(it - columns.begin())) != map.end()) {
      errors->push_back(file + ":" + std::to_string(rows.front().line) + ": " + Shown(name) + ": not one of the " +
                        table + " columns, or comes twice");
      return false;
    }
    map.push_back(static_cast<int>(it - columns.begin()));
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    if (std::find(map.begin(), map.end(), int(i)) == map.end()) {
      errors->push_back(file + ":" + std::to_string(rows.front().line) + ": " + columns[i] + ": the column is missing");
      return false;
    }
  }
  static const size_t kWidths[] = {6, 20, 30};
  for (size_t r = 1; r < rows.size(); ++r) {
    std::string where = file + ":" + std::to_string(rows[r].line);
    if (CsvRowIsEmpty(rows[r])) continue;
    if (rows[r].fields.size() != map.size()) {
      errors->push_back(where + ": " + std::to_string(rows[r].fields.size()) + " fields; the header has " +
                        std::to_string(map.size()));
      continue;
    }
    std::vector<std::string> v(columns.size());
    for (size_t c = 0; c < map.size(); ++c) v[static_cast<size_t>(map[c])] = rows[r].fields[c];
    // Each value goes through the article fitting of the field it matches.
    ArticleText a;
    if (table == "magazine") a.magazine = v[0];
    if (table == "category") a.category = v[0];
    if (table == "catalog") a.catalog_number = v[0], a.catalog_group = v[1];
    FittedArticle f;
    std::string field, message;
    if (!FitArticle(a, fit, &f, &field, &message)) {
      errors->push_back(where + ": " + (table == "catalog" ? field : table) + ": " + message);
      continue;
    }
    if (table == "magazine") {
      out->magazines.push_back(TrimBlanksOnly(f.record.magazine.str()));
    } else if (table == "category") {
      out->categories.push_back(TrimBlanksOnly(f.record.art_cat.str()));
    } else {
      std::string id = f.record.catalog_id.str();
      if (TrimBlanksOnly(id.substr(20)).empty()) {
        errors->push_back(where + ": catalog_number: a catalog needs its number");
        continue;
      }
      ArticleText d;
      d.title = v[2];
      FitOptions wide = fit;
      wide.truncate = true;  // the 30 of the description is checked below
      std::string desc;
      if (!FitArticle(d, wide, &f, &field, &message)) {
        errors->push_back(where + ": description: " + message);
        continue;
      }
      desc = TrimBlanksOnly(f.record.art_title.str());
      if (desc.size() > kWidths[2]) {
        if (!fit.truncate) {
          errors->push_back(where + ": description: \"" + Shown(v[2]) + "\" is " +
                            std::to_string(Utf8Length(TrimBlanksOnly(v[2]))) +
                            " characters long; the field holds 30 (--truncate cuts it)");
          continue;
        }
        desc = TrimBlanksOnly(desc.substr(0, kWidths[2]));
      }
      out->catalogs.push_back({TrimBlanksOnly(id.substr(20)), TrimBlanksOnly(id.substr(0, 20)), desc});
    }
  }
  return errors->empty();
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string LookupSummary(const Lookups& l) {
  return Plural(l.magazines.size(), "magazine", "magazines") + ", " +
         Plural(l.categories.size(), "category", "categories") + " and " +
         Plural(l.catalogs.size(), "catalog", "catalogs");
}

// ---- The write, in the staging folder --------------------------------------------------

std::string Padded(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// Opens the article table (created when missing) with the article record;
// a few articles into a large catalog (*upkeep) open its four indexes too,
// which then take each key. False after an engine error (reported).
bool OpenArticlesForWrite(size_t count, bool* upkeep) {
  if (!pc::FileExists(kArticleTable)) CreateArticleTable(kArticleTable);
  if (EngineFailed(kArticleTable)) return false;
  Select(0);
  USE(kArticleAlias, nullptr, 0);
  if (EngineFailed(kArticleTable)) return false;
  if (RecSize() < kArticleRecordLength) {
    std::fprintf(stderr,
                 "paginor: %s is of the earlier layout; start paginor in the data "
                 "directory once to update it\n",
                 kArticleTable);
    return false;
  }
  USE("", nullptr, 0);
  USE(kArticleAlias, &Article, sizeof Article);
  if (EngineFailed(kArticleTable)) return false;
  static const char* const kIndexFiles[] = {"PAGNOR.IND", "PAGNOR1.IND", "PAGNOR2.IND", "PAGNOR3.IND"};
  bool all_indexes = true;
  for (const char* f : kIndexFiles) all_indexes = all_indexes && pc::FileExists(f);
  // A few articles into a large catalog: the open indexes take each key;
  // otherwise the four indexes are built anew afterwards.
  int32_t existing = RecCount();
  *upkeep = all_indexes && (count == 0 || (existing > 0 && static_cast<int64_t>(count) * 8 < existing));
  if (*upkeep) {
    for (int o = 1; o <= kOrderCount; ++o) Set_Index_To(kIndexFiles[o - 1], static_cast<uint8_t>(o), OrderKeyMaker(o));
    if (EngineFailed("the article indexes")) return false;
  }
  return true;
}

// Writes the articles: a batch of summaries into the memo file at a time,
// then their records, appended one by one into the open indexes (upkeep),
// or written as the table's records a megabyte at a time (the indexes are
// built anew afterwards). False after an engine error (reported) or a signal.
bool WriteArticles(const PendingArticles& articles, bool upkeep) {
  constexpr size_t kWriteBatch = 16384;
  TableDescriptor* table = CurrentTable();
  const int32_t old_count = RecCount();
  int64_t at = int64_t(table->header_length) + int64_t(old_count) * table->record_length;
  std::string raw;
  auto write_raw = [&] {
    int64_t pos = 0;
    uint32_t put = 0;
    int rc = pc::FileSeek(table->file, at, pc::kFromStart, &pos);
    if (rc == 0) rc = pc::FileWrite(table->file, raw.data(), uint32_t(raw.size()), &put);
    if (rc == 0 && put != raw.size()) rc = kErrDiskWrite;
    if (rc != 0) RaiseError(static_cast<uint16_t>(rc), "File:  " + table->file_name + " [Replace/Append/PutDbfRecord]");
    at += int64_t(raw.size());
    raw.clear();
    return rc == 0;
  };
  std::vector<std::vector<std::string>> texts;
  std::vector<const std::vector<std::string>*> summaries;
  std::vector<ArticleRecord> records;
  std::vector<char> deleted;
  std::vector<int32_t> blocks;
  for (size_t from = 0; from < articles.size(); from += kWriteBatch) {
    if (pc::EndSignal() != 0) return false;
    size_t to = std::min(articles.size(), from + kWriteBatch);
    // The summaries' lines and the records taken out of their packs on
    // several threads.
    texts.resize(to - from);
    records.resize(to - from);
    deleted.resize(to - from);
    OnShares(to - from, 512, [&](size_t a, size_t b) {
      for (size_t i = a; i < b; ++i) {
        PendingArticle held = articles[from + i];
        SummaryLines(held, &texts[i]);
        records[i] = held.record;
        deleted[i] = held.deleted;
      }
    });
    summaries.clear();
    for (const auto& t : texts) summaries.push_back(&t);
    blocks.assign(texts.size(), 0);
    WriteMemos(summaries, blocks);
    if (EngineFailed(kArticleTable)) return false;
    for (size_t i = from; i < to; ++i) {
      Article = records[i - from];
      Article.article = blocks[i - from];
      if (!upkeep) {
        Article.deleted = deleted[i - from];
        BufferToRecord();
        raw.append(reinterpret_cast<const char*>(table->record_buffer), table->record_length);
        if (raw.size() >= (1u << 20) && !write_raw()) break;
        continue;
      }
      Append();
      if (ErrorNumber != 0) break;
      if (deleted[i - from]) {
        DeleteRec();
        if (ErrorNumber != 0) break;
      }
    }
    if (EngineFailed(kArticleTable)) return false;
  }
  if (!upkeep && !articles.empty()) {
    // The end mark and the count, then the table opened again on them; a
    // rewrite of the last record has the header dated at its close.
    raw.push_back('\x1A');
    if (!write_raw()) return !EngineFailed(kArticleTable);
    int32_t count = old_count + int32_t(articles.size());
    uint8_t le[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
    int64_t pos = 0;
    uint32_t put = 0;
    int rc = pc::FileSeek(table->file, 4, pc::kFromStart, &pos);
    if (rc == 0) rc = pc::FileWrite(table->file, le, 4, &put);
    if (rc == 0 && put != 4) rc = kErrDiskWrite;
    if (rc != 0) {
      RaiseError(static_cast<uint16_t>(rc), "File:  " + table->file_name + " [Replace/Append/PutDbfRecord]");
      return !EngineFailed(kArticleTable);
    }
    // The records and memos in place: their commit starts, to run while
    // the indexes are built.
    pc::FileStartWriteback(table->file);
    pc::Handle memo = -1;
    if (pc::FileOpen(MemoFileName(), pc::kRead, &memo) == 0) {
      pc::FileStartWriteback(memo);
      pc::FileClose(memo);
    }
    USE("", nullptr, 0);
    USE(kArticleAlias, &Article, sizeof Article);
    if (EngineFailed(kArticleTable)) return false;
    GO(RecCount());
    Replace();
    if (EngineFailed(kArticleTable)) return false;
  }
  return true;
}

// Appends the new lookup entries. False after an engine error (reported).
bool AddLookupEntries(const Lookups& fresh) {
  Select(MagazineArea);
  for (const std::string& m : fresh.magazines) {
    ClearRecord();
    Magazine.magazine.assign(Padded(m, 30));
    Append();
    if (EngineFailed("MAGAZINE.DBF")) return false;
  }
  Select(CategoryArea);
  for (const std::string& c : fresh.categories) {
    ClearRecord();
    Category.category.assign(Padded(c, 20));
    Append();
    if (EngineFailed("CATEGORY.DBF")) return false;
  }
  Select(CatalogArea);
  for (const auto& [number, group, description] : fresh.catalogs) {
    ClearRecord();
    Catalog.catalog_id.assign(std::string(6 - number.size(), ' ') + number);
    Catalog.group.assign(Padded(group, 20));
    Catalog.catlg_desc.assign(Padded(description, 30));
    Append();
    if (EngineFailed("CATALOG.DBF")) return false;
  }
  return true;
}

// Appends the articles and the new lookup entries to the catalog in the
// current directory (the staging folder, or the data directory under the
// undo journal). False after an engine error. The articles written are
// given back before the indexes are built anew.
bool WriteCatalog(PendingArticles& articles, const Lookups& wanted) {
  std::string what;
  Lookups fresh = NewLookupValues(wanted, &what);
  if (!what.empty()) return !EngineFailed(what);
  InitCategories();
  if (EngineFailed("CATEGORY.DBF")) return false;
  InitMagazines();
  if (EngineFailed("MAGAZINE.DBF")) return false;
  InitCatalogs();
  if (EngineFailed("CATALOG.DBF")) return false;
  bool upkeep = false;
  if (!OpenArticlesForWrite(articles.size(), &upkeep) || !WriteArticles(articles, upkeep)) return false;
  if (!upkeep) {
    articles.Clear();
    ReleaseHeldMemory();
    Index_On_All({{"PAGNOR", MagazineIssueKey},
                  {"PAGNOR1", TitleKey},
                  {"PAGNOR2.IND", CategoryTitleKey},
                  {"PAGNOR3.IND", CatalogKey}});
    if (EngineFailed("the article indexes")) return false;
  }
  if (!AddLookupEntries(fresh)) return false;
  CloseAllWorkAreas();
  return !EngineFailed("closing the catalog");
}

// The switch: the journal, the renames, the clean-up. A DOS code, or 0;
// *committed tells whether the journal was in place (the import then stands,
// and what is left of the switch is finished by the next run).
int SwitchIn(const std::vector<std::pair<std::string, std::string>>& moves, bool* committed) {
  *committed = false;
  std::string journal = std::string(kJournalHead) + "\n";
  for (auto& [staged, final_name] : moves) journal += staged + "\t" + final_name + "\n";
  journal += "END\n";
  pc::Handle h;
  if (int rc = pc::FileCreate(kJournalWork, &h)) return rc;
  uint32_t put = 0;
  int rc = pc::FileWrite(h, journal.data(), static_cast<uint32_t>(journal.size()), &put);
  if (rc == 0 && put != journal.size()) rc = kErrDiskWrite;
  if (rc == 0) rc = pc::FileCommit(h);
  pc::FileClose(h);
  if (rc == 0) rc = pc::FileRename(kJournalWork, kJournal);
  if (rc != 0) {
    pc::FileDelete(kJournalWork);
    RemoveStaging();
    return rc;
  }
  *committed = true;
  return RecoverImport();
}

// ---- Checks against the catalog ------------------------------------------------------------

std::string CatalogGroupText(const std::string& group) { return "\"" + Cp437ToUtf8(group) + "\""; }

// Refuses the rows whose catalog number the catalog table (or an earlier row)
// files under another group. Numbers are compared as numbers.
bool CheckCatalogGroups(const std::string& file, const PendingArticles& articles, std::vector<std::string>* errors) {
  std::map<std::string, std::string> table;  // number -> group
  if (pc::FileExists("CATALOG.DBF")) {
    Select(0);
    USE("CATALOG", &Catalog, sizeof Catalog);
    if (EngineFailed("CATALOG.DBF")) return false;
    bool read = ForEachRecord([&] {
      if (!Deleted()) table.emplace(NumberKey(Catalog.catalog_id.str()), Upper(TrimBlanksOnly(Catalog.group.str())));
    });
    if (!read && EngineFailed("CATALOG.DBF")) return false;
    USE("", nullptr, 0);
  }
  std::map<std::string, std::pair<std::string, int>> rows;  // number -> group, line
  for (size_t i = 0; i < articles.size(); ++i) {
    std::string id(articles.CatalogId(i));
    id.resize(26, ' ');
    std::string number = NumberKey(id.substr(20)), group = TrimBlanksOnly(id.substr(0, 20));
    if (number.empty()) continue;
    // The start of a refusal, made only for one.
    auto where = [&] { return Where(file, articles[i]) + ": catalog_number: catalog " + number + " is "; };
    auto t = table.find(number);
    if (t != table.end() && t->second != group) {
      errors->push_back(where() + "under " + CatalogGroupText(t->second) + " in the catalog table; this row names " +
                        CatalogGroupText(group));
      continue;
    }
    auto [r, fresh] = rows.emplace(number, std::make_pair(group, articles.Line(i)));
    if (!fresh && r->second.first != group)
      errors->push_back(where() + "under " + CatalogGroupText(r->second.first) + " on line " +
                        std::to_string(r->second.second) + " and under " + CatalogGroupText(group) + " on line " +
                        std::to_string(articles.Line(i)));
  }
  return errors->empty();
}

// True when the article table is missing or of the current layout;
// otherwise says so (or reports the engine error).
bool CurrentLayout() {
  if (!pc::FileExists(kArticleTable)) return true;
  Select(0);
  USE(kArticleAlias, nullptr, 0);
  if (EngineFailed(kArticleTable)) return false;
  bool current = RecSize() >= kArticleRecordLength;
  USE("", nullptr, 0);
  if (!current)
    std::fprintf(stderr,
                 "paginor: %s is of the earlier layout; start paginor in the data "
                 "directory once to update it\n",
                 kArticleTable);
  return current;
}

// What makes two articles the same: magazine, issue, title and page, letter
// case ignored.
// (*key is cleared first: one buffer serves many keys.)
void MakeDuplicateKey(const ArticleRecord& r, std::string* key) {
  key->clear();
  // Each value upper-cased without its trailing blanks, straight into the key.
  auto add = [key](std::string_view value) {
    AppendUpper(*key, TrimRightView(value));
    *key += '\x01';
  };
  add(r.magazine.view());
  add(r.date.view());
  add(r.art_title.view());
  key->append(TrimAnyView(r.page.view(), " "));
}

std::string DuplicateKey(const ArticleRecord& r) {
  std::string key;
  MakeDuplicateKey(r, &key);
  return key;
}

uint64_t KeyHash(std::string_view s) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// KeyHash(DuplicateKey(a)) of every article, a long list on several threads.
std::vector<uint64_t> DuplicateHashes(const PendingArticles& articles) {
  std::vector<uint64_t> hashes(articles.size());
  OnShares(articles.size(), 4096, [&articles, &hashes](size_t from, size_t to) {
    std::string key;
    for (size_t i = from; i < to; ++i) {
      MakeDuplicateKey(articles[i].record, &key);
      hashes[i] = KeyHash(key);
    }
  });
  return hashes;
}

// Marks the articles equal to a live article of the catalog: a few looked up
// in the magazine order's index, many against every article read once.
bool MarkCatalogDuplicates(const PendingArticles& articles, std::vector<bool>* dup) {
  if (!pc::FileExists(kArticleTable) || articles.empty()) return true;
  Select(0);
  USE(kArticleAlias, &Article, sizeof Article);
  if (EngineFailed(kArticleTable)) return false;
  const int32_t count = RecCount();
  if (pc::FileExists("PAGNOR.IND") && int64_t(articles.size()) * 8 < count) {
    Set_Index_To("PAGNOR.IND", 1, MagazineIssueKey);
    for (size_t i = 0; i < articles.size() && ErrorNumber == 0; ++i) {
      const ArticleRecord& a = articles[i].record;
      std::string prefix = Upper(a.magazine.str()) + Upper(a.date.str()), key = DuplicateKey(a);
      FIND(prefix);
      for (; Found && !dEOF() && ErrorNumber == 0; SKIP(1)) {
        if (Upper(Article.magazine.str()) + Upper(Article.date.str()) != prefix) break;
        if (!Article.deleted && DuplicateKey(Article) == key) {
          (*dup)[i] = true;
          break;
        }
      }
    }
    if (ErrorNumber == 0) {
      USE("", nullptr, 0);
      return true;
    }
    // An index that cannot serve: every article read instead.
    ClearBatchErrors();
    std::fill(dup->begin(), dup->end(), false);
    USE("", nullptr, 0);
    USE(kArticleAlias, &Article, sizeof Article);
    if (EngineFailed(kArticleTable)) return false;
  }
  // The hash of every live article's key, with its record number: an
  // article of the file whose hash is there is a duplicate when the key of
  // one of those records is its key.
  std::unordered_multimap<uint64_t, int32_t> keys;
  keys.reserve(size_t(count));
  for (int32_t r = 1; r <= count; ++r) {
    GO(r);
    if (EngineFailed(kArticleTable)) return false;
    if (!Article.deleted) keys.emplace(KeyHash(DuplicateKey(Article)), r);
  }
  for (size_t i = 0; i < articles.size(); ++i) {
    const std::string key = DuplicateKey(articles[i].record);
    auto [at, end] = keys.equal_range(KeyHash(key));
    for (; at != end && !(*dup)[i]; ++at) {
      GO(at->second);
      if (EngineFailed(kArticleTable)) return false;
      (*dup)[i] = DuplicateKey(Article) == key;
    }
  }
  USE("", nullptr, 0);
  return true;
}

// Leaves out the articles equal to one of the catalog or to an earlier one of
// the file; their number, or SIZE_MAX after an engine error (reported).
size_t SkipDuplicates(PendingArticles* articles) {
  std::vector<bool> dup(articles->size(), false);
  if (!MarkCatalogDuplicates(*articles, &dup)) return SIZE_MAX;
  const std::vector<uint64_t> hashes = DuplicateHashes(*articles);
  // The articles in the order of their keys' hashes, each hash's in file
  // order: within a run of one hash, an article whose key an earlier one of
  // the run has is a duplicate (the keys are compared: two keys may share a
  // hash).
  std::vector<uint32_t> order(articles->size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
  std::sort(order.begin(), order.end(), [&hashes](uint32_t a, uint32_t b) {
    return hashes[a] != hashes[b] ? hashes[a] < hashes[b] : a < b;
  });
  std::vector<std::string> run_keys;
  for (size_t from = 0, to = 0; from < order.size(); from = to) {
    for (to = from + 1; to < order.size() && hashes[order[to]] == hashes[order[from]];) ++to;
    if (to - from == 1) continue;
    run_keys.clear();
    for (size_t k = from; k < to; ++k) {
      std::string key = DuplicateKey((*articles)[order[k]].record);
      if (std::find(run_keys.begin(), run_keys.end(), key) != run_keys.end())
        dup[order[k]] = true;
      else
        run_keys.push_back(std::move(key));
    }
  }
  const size_t skipped = size_t(std::count(dup.begin(), dup.end(), true));
  articles->KeepOnly(dup);
  return skipped;
}

// ---- The import's steps -----------------------------------------------------------------------

void ReportRefusal(const std::string& name, const std::vector<std::string>& errors) {
  for (size_t i = 0; i < errors.size() && i < size_t(kMaxReported); ++i)
    std::fprintf(stderr, "paginor: %s\n", errors[i].c_str());
  if (errors.size() > size_t(kMaxReported))
    std::fprintf(stderr, "paginor: ... and %zu more\n", errors.size() - kMaxReported);
  std::fprintf(stderr, "paginor: %s: refused; nothing was imported\n", name.c_str());
}

int NothingImported(const std::string& name) {
  std::fprintf(stderr, "paginor: %s: nothing was imported\n", name.c_str());
  return 1;
}

// The input file as text: read whole, UTF-8 without NUL bytes, the byte-order
// mark removed. 0, or the exit code (reported).
// The whole file (a named pipe or a device read to its end); a file whose
// size is known is read into a text of about that size.
int ReadWhole(const std::string& name, std::string* text) {
  constexpr uint32_t kPiece = 1u << 20;
  text->clear();
  pc::Handle h;
  if (int rc = pc::FileOpen(name, pc::kRead, &h)) return rc;
  int64_t size = 0;
  if (pc::FileSize(h, &size) == 0 && size > 0) text->reserve(size_t(size) + kPiece);
  int rc = 0;
  for (;;) {
    size_t at = text->size();
    if (text->capacity() < at + kPiece) text->reserve(std::max(text->capacity() * 2, at + kPiece));
    text->resize(at + kPiece);
    uint32_t got = 0;
    rc = pc::FileRead(h, text->data() + at, kPiece, &got);
    text->resize(at + got);
    if (rc != 0 || got == 0) break;
  }
  int closed = pc::FileClose(h);
  return rc ? rc : closed;
}

int ReadInput(const std::string& name, const std::string& path, std::string* text) {
  if (int rc = ReadWhole(path, text)) {
    std::fprintf(stderr, "paginor: %s: cannot be read: %s\n", name.c_str(), FileReason(rc).c_str());
    return 1;
  }
  if (text->find_first_not_of(" \t\r\n") == std::string::npos) {
    std::fprintf(stderr, "paginor: %s: the file is empty\n", name.c_str());
    return 1;
  }
  if (size_t nul = text->find('\0'); nul != std::string::npos) {
    int line = 1 + int(std::count(text->begin(), text->begin() + long(nul), '\n'));
    std::fprintf(stderr, "paginor: %s:%d: not a text file (a NUL byte)\n", name.c_str(), line);
    return 1;
  }
  int bad_line = 0;
  if (!IsUtf8(*text, &bad_line)) {
    std::fprintf(stderr, "paginor: %s:%d: not UTF-8 text\n", name.c_str(), bad_line);
    return 1;
  }
  if (text->rfind("\xEF\xBB\xBF", 0) == 0) text->erase(0, 3);
  return 0;
}

// The articles (or lookup entries) of the text, fitted and checked; the
// duplicates left out unless allowed. 0, or the exit code (reported).
// (rq.file is the name of the input in messages; path is where it is read.)
int CheckInput(const ImportRequest& rq, const std::string& path, PendingArticles* articles, Lookups* wanted,
               size_t* duplicates, ReadNotes* notes) {
  const std::string& name = rq.file;
  std::vector<std::string> errors;
  if (rq.table.empty() && rq.format == "csv") {
    if (int rc = ReadCsv(name, path, rq.delimiter, rq.fit, articles, &errors, notes)) return rc;
  } else {
    // A lookup table's CSV, BibTeX, RIS and JSON are read whole.
    std::string text;
    if (int rc = ReadInput(name, path, &text)) return rc;
    std::vector<Item> items;
    if (!rq.table.empty()) {
      ReadTableCsv(name, rq.table, text, rq.delimiter, rq.fit, wanted, &errors);
    } else if (rq.format == "ris") {
      ReadRis(name, text, rq.fit.truncate, &items, &errors, notes);
    } else if (rq.format == "json" || rq.format == "csl-json") {
      ReadJson(name, text, rq.format == "csl-json", rq.fit.truncate, &items, &errors, notes);
    } else {
      ReadBibtex(name, text, rq.fit.truncate, &items, &errors, notes);
    }
    std::string().swap(text);
    FitItems(name, items, rq.fit, articles, &errors, &notes->ascii_forms);
  }
  if (errors.empty() && rq.table.empty() && !CurrentLayout()) return 1;
  if (errors.empty() && rq.table.empty() && !CheckCatalogGroups(name, *articles, &errors) && errors.empty()) return 1;
  if (!errors.empty()) {
    ReportRefusal(name, errors);
    return 1;
  }
  *duplicates = 0;
  if (rq.table.empty() && !rq.allow_duplicates) {
    *duplicates = SkipDuplicates(articles);
    if (*duplicates == SIZE_MAX) return 1;
  }
  if (rq.table.empty()) *wanted = WantedBy(*articles);
  return 0;
}

// The records of the article table now (0 without one). False after an
// engine error (reported).
bool ExistingArticles(int64_t* existing) {
  *existing = 0;
  if (!pc::FileExists(kArticleTable)) return true;
  // A table change cut off earlier (a memo pack, say) is finished or undone
  // by opening the table, before the import's transaction starts.
  Select(0);
  USE(kArticleAlias, nullptr, 0);
  if (EngineFailed(kArticleTable)) return false;
  *existing = RecCount();
  USE("", nullptr, 0);
  return true;
}

// The write on copies in the staging folder, switched in by renames. 0, or
// the exit code (reported).
int WriteInStaging(const std::string& name, const std::string& dir, PendingArticles& articles, const Lookups& wanted) {
  RemoveStaging();
  if (int rc = pc::MakeDir(kStaging)) {
    std::fprintf(stderr, "paginor: %s/%s: cannot be made: %s\n", dir.c_str(), kStaging, FileReason(rc).c_str());
    return NothingImported(name);
  }
  std::vector<std::pair<std::string, std::string>> moves;
  for (const char* f : kCatalogFiles) {
    std::string final_name = pc::FileExists(f) ? pc::ResolveName(f) : std::string(f);
    if (pc::FileExists(f)) {
      if (int rc = CopyBytes(final_name, Staged(f))) {
        std::fprintf(stderr, "paginor: %s: cannot be copied: %s\n", final_name.c_str(), FileReason(rc).c_str());
        RemoveStaging();
        return NothingImported(name);
      }
    }
    moves.push_back({f, final_name});
  }
  bool written = pc::ChangeDir(kStaging) == 0 && WriteCatalog(articles, wanted);
  int rc = 0;
  if (written) {
    for (auto& [staged, final_name] : moves) {
      if (!pc::FileExists(staged)) continue;
      if ((rc = CommitFile(staged)) != 0) break;
    }
  }
  pc::ChangeDir(dir);
  if (!written || rc != 0 || pc::EndSignal() != 0) {
    if (rc != 0) std::fprintf(stderr, "paginor: the import could not be written: %s\n", FileReason(rc).c_str());
    RemoveStaging();
    return NothingImported(name);
  }
  std::vector<std::pair<std::string, std::string>> present;
  for (auto& m : moves)
    if (pc::FileExists(Staged(m.first))) present.push_back(m);
  bool committed = false;
  if ((rc = SwitchIn(present, &committed)) != 0 && !committed) {
    std::fprintf(stderr, "paginor: the import could not be switched in: %s\n", FileReason(rc).c_str());
    return NothingImported(name);
  }
  if (rc != 0)
    std::fprintf(stderr,
                 "paginor: the import is written; the next run of paginor in %s "
                 "finishes switching it in (%s)\n",
                 dir.c_str(), FileReason(rc).c_str());
  return 0;
}

// The write on the files where they are, under the undo journal. 0, the exit
// code (reported), or kImportAnotherWay when the write needs a file call the
// journal cannot hold (everything is then rolled back).
constexpr int kImportAnotherWay = -1;
int WriteUnderJournal(const std::string& name, PendingArticles& articles, const Lookups& wanted) {
  std::vector<std::string> files(std::begin(kCatalogFiles), std::end(kCatalogFiles));
  // A lookup table or index that is not there yet is made by the import: its
  // index is built in a work file renamed into place (and a long build sorts
  // in the sort file). Those names are journaled as new files too, so that a
  // rollback removes what was made of them.
  for (const char* f : kCatalogFiles) {
    std::string work = f;
    if (work.size() < 4 || work.compare(work.size() - 4, 4, ".IND") != 0 || pc::FileExists(f)) continue;
    work.replace(work.size() - 4, 4, ".$$N");
    if (!pc::FileExists(work)) files.push_back(work);
  }
  if (files.size() > std::size(kCatalogFiles) && !pc::FileExists(kSortFile)) files.push_back(kSortFile);
  UndoTransaction tx;
  if (int rc = tx.Begin(files)) {
    std::fprintf(stderr, "paginor: the import journal cannot be written: %s\n", FileReason(rc).c_str());
    return NothingImported(name);
  }
  bool written = WriteCatalog(articles, wanted);
  CloseAllWorkAreas();
  CloseAllIndexes();
  tx.End();
  int rc = 0;
  if (written && pc::EndSignal() == 0) {
    rc = tx.Commit();
    if (rc == 0) return 0;
    std::fprintf(stderr, "paginor: the import could not be written: %s\n", FileReason(rc).c_str());
  }
  bool another_way = !written && tx.Unsupported();
  if (int undo = RecoverImport()) {
    std::fprintf(stderr, "paginor: the import is rolled back at the next run of paginor (%s)\n",
                 FileReason(undo).c_str());
    return NothingImported(name);
  }
  if (another_way) {
    ClearBatchErrors();
    return kImportAnotherWay;
  }
  return NothingImported(name);
}

int Imported(const ImportRequest& rq, size_t articles, const Lookups& wanted, const Lookups& fresh, size_t duplicates,
             const ReadNotes& notes) {
  std::string dir = pc::CurrentDir();
  std::string skipped = duplicates == 0 ? "" : "; " + Plural(duplicates, "duplicate", "duplicates") + " skipped";
  std::string entries =
      rq.table.empty()
          ? Plural(articles, "article", "articles")
          : Plural(wanted.magazines.size() + wanted.categories.size() + wanted.catalogs.size(), "entry", "entries");
  if (rq.dry_run) {
    std::printf("%s: %s checked%s; an import would add them to %s with %s%s (nothing was written)\n", rq.file.c_str(),
                entries.c_str(), skipped.c_str(), dir.c_str(), LookupSummary(fresh).c_str(), NotesText(notes).c_str());
  } else if (rq.table.empty()) {
    std::printf("%s: %s imported into %s; added %s%s%s\n", rq.file.c_str(), entries.c_str(), dir.c_str(),
                LookupSummary(fresh).c_str(), NotesText(notes).c_str(), skipped.c_str());
  } else {
    std::printf("%s: %s read; added %s to %s\n", rq.file.c_str(), entries.c_str(), LookupSummary(fresh).c_str(),
                dir.c_str());
  }
  return 0;
}

int Import(const ImportRequest& request) {
  // "-" is standard input (a pipe, a terminal or a file), "<stdin>" in messages.
  ImportRequest rq = request;
  if (rq.file == "-") rq.file = "<stdin>";
  const std::string path = request.file == "-" ? "/dev/stdin" : request.file;
  const std::string& name = rq.file;
  PendingArticles articles;
  Lookups wanted;
  size_t duplicates = 0;
  ReadNotes notes;
  if (int rc = CheckInput(rq, path, &articles, &wanted, &duplicates, &notes)) return rc;
  std::string what;
  Lookups fresh = NewLookupValues(wanted, &what);
  if (!what.empty() && EngineFailed(what)) return 1;
  if (rq.dry_run) return Imported(rq, articles.size(), wanted, fresh, duplicates, notes);

  int64_t existing = 0;
  if (!ExistingArticles(&existing)) return 1;
  // The record limit: refused before anything is written.
  if (existing + static_cast<int64_t>(articles.size()) > kMaxArticles) {
    std::fprintf(stderr, "paginor: %s: the catalog would hold %lld articles, more than the 999,999 it can hold\n",
                 kArticleTable, static_cast<long long>(existing + static_cast<int64_t>(articles.size())));
    return NothingImported(name);
  }
  CloseAllWorkAreas();
  CloseAllIndexes();
  // A few articles into a large catalog keep its indexes (see WriteCatalog)
  // and change only what they add, under the undo journal.
  bool all_indexes = true;
  for (const char* f : {"PAGNOR.IND", "PAGNOR1.IND", "PAGNOR2.IND", "PAGNOR3.IND"})
    all_indexes = all_indexes && pc::FileExists(f);
  const size_t count = articles.size();
  int rc = kImportAnotherWay;
  if (all_indexes && existing > 0 && static_cast<int64_t>(count) * 8 < existing)
    rc = WriteUnderJournal(name, articles, wanted);
  if (rc == kImportAnotherWay) rc = WriteInStaging(name, pc::CurrentDir(), articles, wanted);
  if (rc != 0) return rc;
  return Imported(rq, count, wanted, fresh, duplicates, notes);
}

}  // namespace

bool ImportPending() { return pc::FileExists(kJournal) || pc::FileExists(kJournalWork) || StagingExists(); }

int RecoverImport() {
  // A journal that is there but cannot be read may name a switch cut off
  // half-way: nothing is touched until it can be read.
  std::string journal;
  bool has_journal = pc::FileExists(kJournal);
  if (has_journal)
    if (int rc = pc::ReadWholeFile(kJournal, &journal)) return rc;
  if (has_journal && journal.rfind(kUndoJournalHead, 0) == 0) {
    if (int rc = RollBackUndoJournal(kJournal, journal)) return rc;
    if (pc::FileExists(kJournalWork)) pc::FileDelete(kJournalWork);
    return 0;
  }
  bool complete = has_journal && journal.rfind(std::string(kJournalHead) + "\n", 0) == 0 && journal.size() >= 4 &&
                  journal.compare(journal.size() - 4, 4, "END\n") == 0;
  if (complete) {
    size_t pos = journal.find('\n') + 1;
    while (pos < journal.size()) {
      size_t end = journal.find('\n', pos);
      std::string line = journal.substr(pos, end - pos);
      pos = end + 1;
      size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      std::string staged = Staged(line.substr(0, tab));
      if (!pc::FileExists(staged)) continue;  // already in place
      if (int rc = pc::FileRename(staged, line.substr(tab + 1))) return rc;
    }
  }
  if (pc::FileExists(kJournal))
    if (int rc = pc::FileDelete(kJournal)) return rc;
  if (pc::FileExists(kJournalWork)) pc::FileDelete(kJournalWork);
  if (StagingExists()) RemoveStaging();
  return 0;
}

int RunImport(const ImportRequest& rq) {
  pc::CatchEndSignals();
  const std::string dir = pc::CurrentDir();
  int rc = 1;
  try {
    rc = Import(rq);
  } catch (const std::bad_alloc&) {
    // What was written is rolled back, as after any other failure.
    CloseAllWorkAreas();
    CloseAllIndexes();
    pc::ChangeDir(dir);
    RecoverImport();
    std::fprintf(stderr, "paginor: not enough memory to import %s; nothing was imported\n",
                 rq.file == "-" ? "<stdin>" : rq.file.c_str());
    rc = 1;
  }
  ReleaseHeldMemory();
  if (int sig = pc::EndSignal(); sig != 0 && rc != 0) {
    std::fprintf(stderr, "paginor: the import was stopped by signal %d and rolled back\n", sig);
    rc = 128 + sig;
  }
  pc::ReleaseEndSignals();
  return rc;
}
