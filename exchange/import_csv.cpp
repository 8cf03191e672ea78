// A long CSV text parsed in pieces on several threads.
#include "exchange/import_csv.h"

#include <algorithm>
#include <atomic>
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
  std::vector<Piece> pieces(1);
  bool quoted = false;
  int lines = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\n') {
      ++lines;
      if (!quoted && i + 1 - pieces.back().start >= share && i + 1 < text.size()) {
        pieces.back().end = i + 1;
        Piece next;
        next.start = i + 1;
        next.lines_before = lines;
        pieces.push_back(std::move(next));
      }
    }
  }
  pieces.back().end = text.size();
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
  for (std::thread& t : threads) t.join();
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
