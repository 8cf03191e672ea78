// Export: every article (or every entry of a lookup table) of the data
// directory written as CSV, BibTeX, RIS or JSON, in one of the four orders
// and through the Limit test of that order.
//
// The articles are streamed: the order comes from its index file, read in
// large blocks; the records and summaries of a window of the order are read
// from the table and memo files in ascending position (neighbours in one
// read), then written out in the order's sequence, a megabyte at a time.
// What the export holds at once is the order's record numbers and one
// window, whatever the size of the catalog.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "app/lookups.h"
#include "exchange/exchange.h"
#include "exchange/json_stream.h"
#include "index/index.h"
#include "memo/memo.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "screen/screen.h"
#include "table/table.h"

namespace {

constexpr size_t kOutputPiece = 1 << 20;      // written when this much is held
constexpr size_t kSmallestPiece = 64 * 1024;  // nothing shorter is written but the last piece
constexpr size_t kWindow = 8192;              // articles read at a time
constexpr uint32_t kReadGap = 4 * 1024;       // neighbours this close share a read (about what a call costs)
constexpr uint32_t kMaxSpan = 256 * 1024;     // a read of neighbours is at most this long
constexpr uint32_t kFirstSummaryRead = 1024;  // bytes read for one summary at first
constexpr uint32_t kMemoBlock = 512;
constexpr uint8_t kEndOfText = 0x1A;
constexpr size_t kEncoders = 4;  // threads that encode a window
const char* const kIndexFiles[kOrderCount] = {"PAGNOR.IND", "PAGNOR1.IND", "PAGNOR2.IND", "PAGNOR3.IND"};
const char* const kLimitFields[kOrderCount] = {"MAGAZINE", "ART_TITLE", "ART_CAT", "CATALOG_ID"};

// Memory the export takes, charged to the engine's heap budget for as long
// as the object lives. False (nothing charged) when the budget is short.
class Charge {
 public:
  Charge() = default;
  Charge(const Charge&) = delete;
  Charge& operator=(const Charge&) = delete;
  ~Charge() { pc::HeapRelease(bytes_); }
  bool Take(size_t bytes) {
    if (!pc::HeapCharge(bytes)) return false;
    bytes_ += bytes;
    return true;
  }

 private:
  size_t bytes_ = 0;
};

int NoMemory(const std::string& what) {
  std::fprintf(stderr, "paginor: not enough memory to %s (PAGINOR_HEAP_KB)\n", what.c_str());
  return 1;
}

// ---- The output ---------------------------------------------------------------------------

// The export's text, written to the output file or to stdout ("" and "-")
// in pieces of at least kOutputPiece bytes.
class Output {
 public:
  explicit Output(const std::string& name) : name_(name) { text_.reserve(kOutputPiece + 64 * 1024); }
  ~Output() {
    if (handle_ >= 0) pc::FileClose(handle_);
  }
  bool Open() {
    if (ToStdout()) return true;
    int rc = pc::FileCreate(name_, &handle_);
    return rc == 0 || FileFailed(rc);
  }
  std::string& text() { return text_; }
  // Writes what is held once it is a piece.
  bool Flow() { return text_.size() < kOutputPiece || Write(); }
  // Adds text to what is held; a text that makes a piece goes out as it is,
  // after what was held (with it, when that is short).
  bool Put(const std::string& text) {
    if (text_.size() + text.size() < kOutputPiece || text_.size() < kSmallestPiece) {
      text_ += text;
      return Flow();
    }
    return Write() && WriteBytes(text);
  }
  bool Finish() {
    if (!Write()) return false;
    if (ToStdout()) {
      errno = 0;
      return std::fflush(stdout) == 0 || StdoutFailed();
    }
    int rc = pc::FileClose(handle_);
    handle_ = -1;
    return rc == 0 || FileFailed(rc);
  }

 private:
  bool ToStdout() const { return name_.empty() || name_ == "-"; }
  bool Write() {
    if (!WriteBytes(text_)) return false;
    text_.clear();
    return true;
  }
  bool WriteBytes(const std::string& bytes) {
    if (failed_) return false;
    if (ToStdout()) {
      errno = 0;
      if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::ferror(stdout))
        return StdoutFailed();
    } else {
      uint32_t put = 0;
      int rc = pc::FileWrite(handle_, bytes.data(), static_cast<uint32_t>(bytes.size()), &put);
      if (rc == 0 && put != bytes.size()) rc = 39;  // a short write: the disk is full
      if (rc != 0) return FileFailed(rc);
    }
    return true;
  }
  bool StdoutFailed() {
    int e = errno;
    if (!failed_)
      std::fprintf(stderr, "paginor: standard output cannot be written: %s\n",
                   e == ENOSPC ? FileReason(39).c_str()
                   : e != 0    ? std::strerror(e)
                               : "a write failed");
    failed_ = true;
    return false;
  }
  bool FileFailed(int rc) {
    if (!failed_) std::fprintf(stderr, "paginor: %s: cannot be written: %s\n", name_.c_str(), FileReason(rc).c_str());
    failed_ = true;
    return false;
  }
  std::string name_;
  pc::Handle handle_ = -1;
  std::string text_;
  bool failed_ = false;
};

// ---- One article in one format --------------------------------------------------------------

// The first lines of an export: the byte-order mark and the CSV header.
void BeginExport(const ExportRequest& rq, std::string& out) {
  if (rq.format != "csv") return;
  if (rq.bom) out += "\xEF\xBB\xBF";
  std::vector<std::string> header(kArticleColumnNames, kArticleColumnNames + kArticleColumns);
  if (rq.deleted) header.push_back("deleted");
  out += CsvRow(header, rq.delimiter);
}

bool JsonArray(const ExportRequest& rq) { return rq.format == "json" || rq.format == "csl-json"; }

// One article as its text in the format of the export (key: the citation key
// of BibTeX, RIS and CSL-JSON); first: the first article written (a JSON
// array's items are separated).
void AppendArticle(const ExportRequest& rq, const ArticleText& a, const std::string& key, bool first,
                   std::string& out) {
  if (rq.format == "csv") {
    // One list of fields for every row: the texts are copied into the
    // room the last row left.
    static thread_local std::vector<std::string> fields;
    fields.resize(kArticleColumns + (rq.deleted ? 1 : 0));
    for (int i = 0; i < kArticleColumns; ++i) fields[size_t(i)] = ArticleColumn(a, i);
    if (rq.deleted) fields[kArticleColumns] = a.deleted ? "true" : "false";
    out += CsvRow(fields, rq.delimiter);
  } else if (JsonArray(rq)) {
    out += first ? "[\n" : ",\n";
    out += rq.format == "json" ? JsonArticle(a, rq.deleted) : CslArticle(a, key);
  } else if (rq.format == "bibtex") {
    out += BibtexEntry(a, key);
  } else {
    out += RisRecord(a, key);
  }
}

// The end of an export: the JSON array closed ("[]" when it is empty).
void EndExport(const ExportRequest& rq, size_t exported, std::string& out) {
  if (JsonArray(rq)) out += exported == 0 ? "[]\n" : "\n]\n";
}

// ---- Reading in ascending position -----------------------------------------------------------

// Reads pieces of one open file, neighbours in one read.
class SpanReader {
 public:
  explicit SpanReader(pc::Handle h) : handle_(h) {}
  // Bytes [at, at + n) of the file (fewer at its end) into the held span;
  // 0 or the DOS error.
  int Read(int64_t at, uint32_t n) {
    if (buf_.size() < n) buf_.resize(n);
    uint32_t got = 0;
    int rc = pc::FileReadAt(handle_, at, buf_.data(), n, &got);
    held_at_ = at;
    held_ = rc == 0 ? got : 0;
    return rc;
  }
  // The held bytes from at on (nullptr when at is outside them) and how many.
  const uint8_t* At(int64_t at, size_t* avail) const {
    if (at < held_at_ || at >= held_at_ + int64_t(held_)) return nullptr;
    *avail = size_t(held_at_ + int64_t(held_) - at);
    return buf_.data() + (at - held_at_);
  }

 private:
  pc::Handle handle_;
  std::vector<uint8_t> buf_;
  int64_t held_at_ = 0;
  size_t held_ = 0;
};

// The lines of one memo text t[0, n) (up to its end mark, or the end of the
// file) as ReadMemo stores them: a line ends at a hard or soft CR and an LF
// right after one is dropped; each line keeps 255 characters, the list
// MemoMaxLines lines; the bytes after the last line end are a line too.
std::vector<std::string> MemoTextLines(const uint8_t* t, size_t n) {
  std::vector<std::string> lines;
  const size_t capacity = size_t(std::max(MemoMaxLines, 0));
  const char* text = reinterpret_cast<const char*>(t);
  size_t i = 0;
  for (;;) {
    size_t end = i;
    while (end < n && t[end] != '\r' && t[end] != 0x8D) ++end;
    if (lines.size() < capacity) lines.emplace_back(text + i, std::min<size_t>(end - i, 255));
    if (end >= n) break;
    i = end + 1;
    if (i < n && t[i] == '\n') ++i;
    if (i >= n) {
      // A line end as the text's last byte: an empty line follows it.
      if (lines.size() < capacity) lines.emplace_back();
      break;
    }
  }
  return lines;
}

// One window of the order: the articles as read, in the order's sequence.
struct WindowArticle {
  int32_t recno = 0;
  ArticleRecord record{};
  bool kept = false;
  std::vector<std::string> summary;
};

class ArticleReader {
 public:
  ArticleReader(TableDescriptor* d, pc::Handle memo, int64_t memo_size)
      : table_(d), dbf_(d->file), dbt_(memo), memo_size_(memo_size) {}

  // Reads the records of the window; kept by test (on Article). False after
  // an engine error (raised).
  template <class Test>
  bool ReadRecords(std::vector<WindowArticle>& w, Test test) {
    std::vector<size_t> by_pos(w.size());
    for (size_t i = 0; i < w.size(); ++i) by_pos[i] = i;
    std::sort(by_pos.begin(), by_pos.end(), [&](size_t a, size_t b) { return w[a].recno < w[b].recno; });
    const uint32_t rl = table_->record_length;
    auto offset = [&](int32_t r) { return int64_t(table_->header_length) + int64_t(r - 1) * rl; };
    for (size_t k = 0; k < by_pos.size(); ++k) {
      WindowArticle& a = w[by_pos[k]];
      size_t avail = 0;
      const uint8_t* raw = dbf_.At(offset(a.recno), &avail);
      if (!raw || avail < rl) {
        // The span: this record and the next ones while they lie close.
        int64_t from = offset(a.recno), to = from + rl;
        for (size_t j = k + 1; j < by_pos.size(); ++j) {
          int64_t next = offset(w[by_pos[j]].recno);
          if (next - to > kReadGap || next + rl - from > kMaxSpan) break;
          to = next + rl;
        }
        if (int rc = dbf_.Read(from, uint32_t(to - from))) {
          RaiseError(static_cast<uint16_t>(rc), "File:  " + table_->file_name + "  [GetDbfRecord]");
          return false;
        }
        raw = dbf_.At(from, &avail);
        if (!raw || avail < rl) {
          RaiseError(213, "File:  " + table_->file_name + "  [GetDbfRecord]");
          return false;
        }
      }
      std::memcpy(table_->record_buffer, raw, rl);
      table_->current_record = a.recno;
      RecordToBuffer();
      a.record = Article;
      a.kept = test();
    }
    return true;
  }

  // Reads the summaries of the kept articles of the window. False after an
  // engine error (raised).
  bool ReadSummaries(std::vector<WindowArticle>& w, const std::string& memo_name) {
    std::vector<size_t> by_block;
    for (size_t i = 0; i < w.size(); ++i)
      if (w[i].kept && w[i].record.article != 0) by_block.push_back(i);
    std::sort(by_block.begin(), by_block.end(),
              [&](size_t a, size_t b) { return w[a].record.article < w[b].record.article; });
    for (size_t k = 0; k < by_block.size(); ++k) {
      WindowArticle& a = w[by_block[k]];
      int32_t block = a.record.article;
      int64_t start = int64_t(block) * kMemoBlock;
      if (block < 0 || start > INT32_MAX || start >= memo_size_) {
        RaiseError(kErrInvalidMemoAddress, memo_name + " Record # " + std::to_string(a.recno));
        return false;
      }
      // The first read takes the next summaries too while they lie close.
      uint32_t want = kFirstSummaryRead;
      for (size_t j = k + 1; j < by_block.size(); ++j) {
        int64_t next = int64_t(w[by_block[j]].record.article) * kMemoBlock;
        if (next - (start + want) > kReadGap || next + kFirstSummaryRead - start > kMaxSpan) break;
        want = uint32_t(next + kFirstSummaryRead - start);
      }
      for (;;) {
        size_t avail = 0;
        const uint8_t* t = dbt_.At(start, &avail);
        if (t) {
          const void* end = std::memchr(t, kEndOfText, avail);
          if (end || start + int64_t(avail) >= memo_size_) {
            a.summary = MemoTextLines(t, end ? size_t(static_cast<const uint8_t*>(end) - t) : avail);
            break;
          }
          want = uint32_t(std::min<int64_t>(int64_t(avail) * 2 + kFirstSummaryRead, INT32_MAX));
        }
        if (int rc = dbt_.Read(start, want)) {
          RaiseError(static_cast<uint16_t>(rc), memo_name);
          return false;
        }
        size_t got = 0;
        if (!dbt_.At(start, &got)) {
          RaiseError(kErrInvalidMemoAddress, memo_name + " Record # " + std::to_string(a.recno));
          return false;
        }
      }
    }
    return true;
  }

 private:
  TableDescriptor* table_;
  SpanReader dbf_, dbt_;
  int64_t memo_size_;
};

// ---- The order ---------------------------------------------------------------------------------

// The record numbers of the table in the order's sequence, from its index
// file when that holds every record once; otherwise from the keys of every
// record sorted in memory. False after an engine error (reported) or a
// shortage of memory (reported).
bool OrderSequence(int order, std::vector<int32_t>& records, Charge& charge, int* rc) {
  const int32_t count = RecCount();
  if (!charge.Take(size_t(count) * sizeof(int32_t) * 5)) {
    *rc = NoMemory("read the order of " + std::string(kArticleTable));
    return false;
  }
  if (pc::FileExists(kIndexFiles[order - 1])) {
    Set_Index_To(kIndexFiles[order - 1], 1, OrderKeyMaker(order));
    bool ok = ErrorNumber == 0 && OrderRecords(records) && records.size() == size_t(count);
    if (ok) {
      std::vector<bool> seen(size_t(count) + 1, false);
      for (int32_t r : records) {
        if (r < 1 || r > count || seen[size_t(r)]) {
          ok = false;
          break;
        }
        seen[size_t(r)] = true;
      }
    }
    CloseIndexes();
    ClearBatchErrors();
    ErrorNumber = 0;
    if (ok) return true;
  }
  // No sound index file: the keys of every record, sorted.
  const size_t length = size_t(OrderKeyLength(order));
  if (!charge.Take(size_t(count) * (length + sizeof(int32_t)))) {
    *rc = NoMemory("sort " + std::string(kArticleTable) + " in the order of " + kIndexFiles[order - 1]);
    return false;
  }
  std::string keys;
  keys.reserve(size_t(count) * length);
  for (int32_t r = 1; r <= count; ++r) {
    GO(r);
    if (EngineFailed(kArticleTable)) {
      *rc = 1;
      return false;
    }
    keys += FitWidth(OrderKey(order, Article, r), length);
  }
  records.resize(size_t(count));
  for (int32_t r = 1; r <= count; ++r) records[size_t(r - 1)] = r;
  std::stable_sort(records.begin(), records.end(), [&](int32_t a, int32_t b) {
    return std::memcmp(keys.data() + size_t(a - 1) * length, keys.data() + size_t(b - 1) * length, length) < 0;
  });
  return true;
}

// ---- Citation keys (BibTeX and RIS) ---------------------------------------------------------------

// The citation key of every record (deleted ones and those the limit leaves
// out included, so that a key does not depend on what is exported): the
// base, with a, b, c ... added in record order where records share one. Kept
// as each record's place among the records of its base.
class CitationKeys {
 public:
  // Reads every record. False after an engine error or a shortage (reported).
  bool Make(int32_t count, Charge& charge, int* rc) {
    if (!charge.Take(size_t(count) * (sizeof(Entry) + 2 * sizeof(uint32_t)))) {
      *rc = NoMemory("make the citation keys of " + std::string(kArticleTable));
      return false;
    }
    std::vector<Entry> entries;
    entries.reserve(size_t(count));
    for (int32_t r = 1; r <= count; ++r) {
      GO(r);
      if (EngineFailed(kArticleTable)) {
        *rc = 1;
        return false;
      }
      entries.push_back({Hash(CitationBase(ArticleToText(Article, {}))), r});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.hash != b.hash ? a.hash < b.hash : a.recno < b.recno; });
    place_.assign(size_t(count) + 1, 0);
    shared_.assign(size_t(count) + 1, 0);
    for (size_t i = 0; i < entries.size();) {
      size_t j = i;
      while (j < entries.size() && entries[j].hash == entries[i].hash) ++j;
      for (size_t k = i; k < j; ++k) {
        place_[size_t(entries[k].recno)] = uint32_t(k - i + 1);
        shared_[size_t(entries[k].recno)] = uint32_t(j - i);
      }
      i = j;
    }
    return true;
  }
  std::string Key(int32_t recno, const ArticleText& a) const {
    std::string key = CitationBase(a);
    if (shared_[size_t(recno)] < 2) return key;
    std::string suffix;
    for (size_t n = place_[size_t(recno)]; n > 0; n = (n - 1) / 26)
      suffix.insert(suffix.begin(), char('a' + (n - 1) % 26));
    return key + suffix;
  }

 private:
  struct Entry {
    uint64_t hash;
    int32_t recno;
  };
  static uint64_t Hash(const std::string& s) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
  }
  std::vector<uint32_t> place_, shared_;
};

// The kept articles of a window as their texts in the window's sequence:
// the window cut into parts encoded on threads of their own (each part's
// JSON continues the array), one text a part. A shortage on any thread is
// raised here once every thread has ended.
void EncodeWindow(const ExportRequest& rq, const std::vector<WindowArticle>& w, const CitationKeys* cite,
                  bool items_before, std::vector<std::string>& texts) {
  constexpr size_t kPartArticles = 2048;
  const size_t parts = std::max<size_t>(1, std::min<size_t>(kEncoders, (w.size() + kPartArticles - 1) / kPartArticles));
  // Whether any article is kept before each part (for the JSON separators).
  const size_t share = (w.size() + parts - 1) / parts;
  texts.resize(parts);
  std::vector<bool> kept_before(parts, items_before);
  for (size_t p = 1; p < parts; ++p) {
    bool any = kept_before[p - 1];
    for (size_t i = (p - 1) * share; i < std::min(w.size(), p * share) && !any; ++i) any = w[i].kept;
    kept_before[p] = any;
  }
  std::atomic<bool> short_of_memory{false};
  auto encode = [&](size_t p) {
    try {
      bool first = !kept_before[p];
      std::string& text = texts[p];
      text.clear();
      for (size_t i = p * share; i < std::min(w.size(), (p + 1) * share); ++i) {
        const WindowArticle& a = w[i];
        if (!a.kept) continue;
        ArticleText t = ArticleToText(a.record, a.summary);
        AppendArticle(rq, t, cite ? cite->Key(a.recno, t) : std::string(), first, text);
        first = false;
      }
    } catch (const std::bad_alloc&) {
      short_of_memory = true;
    }
  };
  std::vector<std::thread> threads;
  size_t next = 1;
  try {
    for (; next < parts; ++next) threads.emplace_back(encode, next);
  } catch (const std::system_error&) {
    for (; next < parts; ++next) encode(next);  // no more threads: this one does the rest
  }
  encode(0);
  for (std::thread& t : threads) t.join();
  if (short_of_memory) throw std::bad_alloc();
}

// ---- The articles ------------------------------------------------------------------------------------

// Opens the article table with the article record. 0, or the exit code.
int OpenArticles() {
  if (!pc::FileExists(kArticleTable)) {
    std::fprintf(stderr, "paginor: no catalog in %s: %s is missing\n", pc::CurrentDir().c_str(), kArticleTable);
    return 1;
  }
  Select(0);
  USE(kArticleAlias, nullptr, 0);
  if (EngineFailed(kArticleTable)) return 1;
  if (RecSize() < kArticleRecordLength) {
    std::fprintf(stderr, "paginor: %s is of the earlier layout; start paginor in %s once to update it\n", kArticleTable,
                 pc::CurrentDir().c_str());
    return 1;
  }
  USE("", nullptr, 0);
  USE(kArticleAlias, &Article, sizeof Article);
  if (EngineFailed(kArticleTable)) return 1;
  return 0;
}

// Writes the articles of the order, window by window. 0, or the exit code.
int StreamArticles(const ExportRequest& rq, const std::vector<int32_t>& order, const CitationKeys* cite,
                   const std::string& limit, Charge& charge) {
  const std::string memo_name = MemoFileName();
  pc::Handle memo = -1;
  int64_t memo_size = 0;
  if (!memo_name.empty() && pc::FileOpen(memo_name, pc::kRead, &memo) == 0) pc::FileSize(memo, &memo_size);
  struct CloseMemo {
    pc::Handle h;
    ~CloseMemo() {
      if (h >= 0) pc::FileClose(h);
    }
  } close_memo{memo};
  const size_t window = std::min(kWindow, std::max<size_t>(order.size(), 1));
  // Two windows are held: one is encoded while the next is read.
  if (!charge.Take(2 * window * (sizeof(WindowArticle) + 1024) + 2 * kMaxSpan + 2 * kOutputPiece))
    return NoMemory("export " + std::string(kArticleTable));
  Output out(rq.output);
  if (!out.Open()) return 1;
  BeginExport(rq, out.text());
  ArticleReader reader(CurrentTable(), memo, memo_size);
  auto test = [&] {
    return (!Article.deleted || rq.deleted) && (limit.empty() || FieldContains(LimitField(rq.order, Article), limit));
  };
  auto read = [&](size_t from, std::vector<WindowArticle>& w) {
    size_t to = std::min(order.size(), from + window);
    w.assign(to - from, WindowArticle());
    for (size_t i = from; i < to; ++i) w[i - from].recno = order[i];
    return reader.ReadRecords(w, test) && reader.ReadSummaries(w, memo_name);
  };
  // The encoding of one window on a thread of its own while the caller reads
  // on; a shortage there is raised on the caller when it has ended.
  struct Encoding {
    std::thread thread;
    std::vector<std::string> texts;
    bool short_of_memory = false;
    void Wait() {
      if (thread.joinable()) thread.join();
    }
    ~Encoding() { Wait(); }
  } encoding;
  std::vector<WindowArticle> current, next;
  size_t exported = 0;
  if (!order.empty() && !read(0, current)) {
    EngineFailed("the summary of an article");
    return 1;
  }
  for (size_t from = 0; from < order.size(); from += window) {
    const bool items_before = exported > 0;
    for (const WindowArticle& a : current) exported += a.kept;
    auto encode = [&, items_before] {
      try {
        EncodeWindow(rq, current, cite, items_before, encoding.texts);
      } catch (const std::bad_alloc&) {
        encoding.short_of_memory = true;
      }
    };
    try {
      encoding.thread = std::thread(encode);
    } catch (const std::system_error&) {
      encode();  // no thread to be had: encoded before the next read
    }
    const bool more = from + window < order.size();
    const bool read_ok = !more || read(from + window, next);
    encoding.Wait();
    if (encoding.short_of_memory) throw std::bad_alloc();
    if (!read_ok) {
      EngineFailed("the summary of an article");
      return 1;
    }
    for (const std::string& text : encoding.texts)
      if (!out.Put(text)) return 1;
    current.swap(next);
  }
  EndExport(rq, exported, out.text());
  if (!limit.empty() && exported == 0)
    std::fprintf(stderr, "paginor: no article's %s contains \"%s\"\n", kLimitFields[rq.order - 1],
                 Cp437ToUtf8(limit).c_str());
  return out.Finish() ? 0 : 1;
}

int ExportArticles(const ExportRequest& rq) {
  if (int rc = OpenArticles()) return rc;
  std::string limit, bad;
  Utf8ToCp437(rq.limit, true, &limit, &bad);
  limit = Upper(TrimBlanks(limit));

  Charge charge;
  int rc = 0;
  CitationKeys cite;
  const bool keys = rq.format == "bibtex" || rq.format == "ris" || rq.format == "csl-json";
  if (keys && !cite.Make(RecCount(), charge, &rc)) return rc;
  std::vector<int32_t> order;
  if (!OrderSequence(rq.order, order, charge, &rc)) return rc;
  return StreamArticles(rq, order, keys ? &cite : nullptr, limit, charge);
}

// ---- Lookup tables -----------------------------------------------------------------------

std::string Text(const std::string& cp437) { return Cp437ToUtf8(TrimRight(cp437)); }

int ExportTable(const ExportRequest& rq) {
  std::string file = rq.table == "magazine" ? "MAGAZINE.DBF" : rq.table == "category" ? "CATEGORY.DBF" : "CATALOG.DBF";
  if (!pc::FileExists(file)) {
    std::fprintf(stderr, "paginor: no %s table in %s: %s is missing\n", rq.table.c_str(), pc::CurrentDir().c_str(),
                 file.c_str());
    return 1;
  }
  Select(0);
  std::vector<std::string> columns;
  std::vector<std::pair<std::string, std::vector<std::string>>> keyed;
  std::string alias = file.substr(0, file.size() - 4);
  if (rq.table == "magazine") {
    USE(alias, &Magazine, sizeof Magazine);
    columns = {"magazine"};
  } else if (rq.table == "category") {
    USE(alias, &Category, sizeof Category);
    columns = {"category"};
  } else {
    USE(alias, &Catalog, sizeof Catalog);
    columns = {"catalog_number", "catalog_group", "description"};
  }
  if (EngineFailed(file)) return 1;
  for (int32_t r = 1; r <= RecCount(); ++r) {
    GO(r);
    if (EngineFailed(file)) return 1;
    if (Deleted()) continue;
    if (rq.table == "magazine") {
      keyed.push_back({Upper(Magazine.magazine.str()) + IntToStr(r, 6), {Text(Magazine.magazine.str())}});
    } else if (rq.table == "category") {
      keyed.push_back({Upper(Category.category.str()) + IntToStr(r, 6), {Text(Category.category.str())}});
    } else {
      std::string id = Catalog.catalog_id.str();
      keyed.push_back({Upper(Catalog.group.str()) + Upper(Catalog.catalog_id.str()),
                       {Text(TrimLeft(id)), Text(Catalog.group.str()), Text(Catalog.catlg_desc.str())}});
    }
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](auto& x, auto& y) { return x.first < y.first; });
  Output out(rq.output);
  if (!out.Open()) return 1;
  if (rq.format == "csv") {
    if (rq.bom) out.text() += "\xEF\xBB\xBF";
    out.text() += CsvRow(columns, rq.delimiter);
    for (auto& [key, row] : keyed) {
      out.text() += CsvRow(row, rq.delimiter);
      if (!out.Flow()) return 1;
    }
  } else {
    JsonStream json(&out.text());
    json.BeginArray();
    for (auto& [key, row] : keyed) {
      json.BeginObject();
      for (size_t i = 0; i < row.size(); ++i) json.Member(columns[i], row[i]);
      json.EndObject();
      if (!out.Flow()) return 1;
    }
    json.EndArray();
    out.text().push_back('\n');
  }
  return out.Finish() ? 0 : 1;
}

}  // namespace

int RunExport(const ExportRequest& request) {
  SetFileMode(64);  // read only, sharing allowed: a catalog on read-only files exports
  int rc = 1;
  try {
    rc = request.table.empty() ? ExportArticles(request) : ExportTable(request);
  } catch (const std::bad_alloc&) {
    rc = NoMemory("export " + (request.table.empty() ? std::string(kArticleTable) : request.table + " table"));
  }
  CloseAllWorkAreas();
  return rc;
}
