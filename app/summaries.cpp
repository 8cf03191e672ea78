// The articles whose summary holds a text, in the current order: the work of
// Search over every summary, done on the files in large blocks.
#include <algorithm>

#include "app/article.h"
#include "app/engine.h"
#include "runtime/errors.h"

namespace {

constexpr uint8_t kSummaryField = 13;  // ARTICLE
// The part of a summary line Search reads: a memo stream delivers 253
// characters of a line.
constexpr size_t kSummaryLineRead = 253;

// The visible records of the current order, walked as Search walks them.
std::vector<int32_t> WalkOrder(std::vector<int32_t>& blocks) {
  std::vector<int32_t> order;
  blocks.assign(size_t(RecCount()) + 1, 0);
  GoTop();
  while (!dEOF() && ErrorNumber == 0) {
    order.push_back(RecNo());
    blocks[size_t(RecNo())] = Article.article;
    SKIP(1);
  }
  return order;
}

}  // namespace

std::vector<int32_t> SummaryHits(const std::string& text) {
  std::vector<int32_t> hits;
  TableDescriptor* d = CurrentTable();
  if (text.empty() || !d || RecCount() == 0) return hits;
  std::vector<int32_t> order, blocks;
  // With every record visible, the order and the summary blocks come from
  // the index and table files read in large blocks; otherwise the walk
  // decides which articles are read at all.
  bool read = !HideDeleted && !d->filter && StoredFieldNumbers(kSummaryField, blocks);
  if (read) {
    if (CurrentOrder() != 0) {
      read = OrderRecords(order);
    } else {
      for (int32_t r = 1; r <= RecCount(); ++r) order.push_back(r);
    }
  }
  // A damaged order is told (error 222, naming the file), not walked.
  if (!read && ErrorNumber == kErrCorruptedIndex) return hits;
  if (!read) {
    ErrorNumber = 0;
    order = WalkOrder(blocks);
    if (ErrorNumber != 0) return hits;  // the walk stopped at the error it raised
  }
  std::vector<int32_t> wanted;
  for (int32_t r : order)
    if (blocks[size_t(r)] > 0) wanted.push_back(blocks[size_t(r)]);
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  std::vector<int32_t> found = MemoTextsContaining(wanted, text, kSummaryLineRead);
  for (int32_t r : order)
    if (blocks[size_t(r)] > 0 && std::binary_search(found.begin(), found.end(), blocks[size_t(r)])) hits.push_back(r);
  return hits;
}
