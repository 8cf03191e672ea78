// A long CSV text parsed in pieces on several threads.
#include "exchange/import_csv.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace {

struct Piece {
  size_t start = 0, end = 0;  // bytes of the text
  int lines_before = 0;       // line ends before start
  std::vector<CsvRecord> rows;
  std::string error;
  bool ok = false;
};

}  // namespace

bool ParseCsvInPieces(const std::string& text, size_t piece_bytes, size_t workers, std::vector<CsvRecord>* out,
                      std::string* error, size_t* pieces_used, char delimiter) {
  out->clear();
  if (pieces_used) *pieces_used = 1;
  if (workers < 2 || piece_bytes == 0 || text.size() <= piece_bytes) return ParseCsv(text, out, error, delimiter);
  // Cut points: the first line end outside quotes at or after each share of
  // the text (a doubled quote inside a quoted field toggles twice).
  size_t share = std::max(piece_bytes, (text.size() + workers - 1) / workers);
  // From quote to quote: a line end outside quotes, at least a share after
  // the start of its piece, ends that piece.
  std::vector<Piece> pieces(1);
  const char* t = text.data();
  const size_t n = text.size();
  bool quoted = false;
  for (size_t pos = 0; pos < n;) {
    const void* q = std::memchr(t + pos, '"', n - pos);
    const size_t quote = q ? size_t(static_cast<const char*>(q) - t) : n;
    while (!quoted) {
      size_t from = std::max(pos, pieces.back().start + share - 1);
      if (from >= quote) break;
      const void* nl = std::memchr(t + from, '\n', quote - from);
      if (!nl) break;
      size_t i = size_t(static_cast<const char*>(nl) - t);
      if (i + 1 >= n) break;
      pieces.back().end = i + 1;
      Piece next;
      next.start = i + 1;
      pieces.push_back(std::move(next));
      pos = i + 1;
    }
    if (!q) break;
    quoted = !quoted;
    pos = quote + 1;
  }
  pieces.back().end = n;
  for (size_t k = 1; k < pieces.size(); ++k)
    pieces[k].lines_before = pieces[k - 1].lines_before + int(std::count(t + pieces[k - 1].start, t + pieces[k - 1].end, '\n'));
  // A shortage on any thread is raised here once every thread has ended.
  std::atomic<bool> short_of_memory{false};
  auto parse = [&text, delimiter, &short_of_memory](Piece* p) {
    try {
      p->ok = ParseCsv(text.substr(p->start, p->end - p->start), &p->rows, &p->error, delimiter);
    } catch (const std::bad_alloc&) {
      short_of_memory = true;
      p->ok = false;
    }
  };
  std::vector<std::thread> threads;
  size_t next = 1;
  try {
    for (; next < pieces.size(); ++next) threads.emplace_back(parse, &pieces[next]);
  } catch (const std::system_error&) {
    // No more threads to be had: this one parses the rest.
    for (; next < pieces.size(); ++next) parse(&pieces[next]);
  }
  parse(&pieces[0]);
  for (std::thread& worker : threads) worker.join();
  if (short_of_memory) throw std::bad_alloc();
  for (const Piece& p : pieces)
    if (!p.ok) return ParseCsv(text, out, error, delimiter);
  if (pieces_used) *pieces_used = pieces.size();
  size_t total = 0;
  for (const Piece& p : pieces) total += p.rows.size();
  out->reserve(total);
  for (Piece& p : pieces) {
    for (CsvRecord& r : p.rows) {
      // A row that began on no line of content keeps its 0.
      if (r.line != 0) r.line += p.lines_before;
      out->push_back(std::move(r));
    }
  }
  return true;
}
