// ByteSet::Find against a byte-by-byte search, for sets the sixteen-byte
// path takes (one to four bytes) and one it does not (five), at every start.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/bytes.h"

namespace {

TEST(ByteSet, FindsTheFirstMemberFromEveryStart) {
  std::vector<uint8_t> t(70, 'x');
  const size_t places[] = {0, 15, 16, 17, 40, 69};
  const uint8_t members[] = {'a', 0x81, 'A', 0x9A, 'q'};
  for (size_t k = 0; k < std::size(places); ++k) t[places[k]] = members[k % 5];
  for (size_t size = 0; size <= 5; ++size) {
    ByteSet set;
    for (size_t m = 0; m < size; ++m) set.Add(members[m]);
    set.Add(size ? members[0] : 'a');  // a byte added twice counts once
    if (!size) set.Clear();
    for (size_t from = 0; from <= t.size(); ++from) {
      for (size_t end : {t.size(), size_t(41), size_t(16)}) {
        if (from > end) continue;
        size_t expected = from;
        while (expected < end && !set.Has(t[expected])) ++expected;
        EXPECT_EQ(set.Find(t.data(), from, end), expected) << size << " bytes, from " << from << " to " << end;
      }
    }
  }
}

}  // namespace
