// The record primitives: the 48-bit real converted exactly, and the counted
// string and the real read and written through untyped pointers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/record.h"

namespace {

TEST(Record, Real48ConvertsExactly) {
  struct Case {
    double v;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {0.0, {0, 0, 0, 0, 0, 0}},    {1.0, {0x81, 0, 0, 0, 0, 0}},     {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
      {0.5, {0x80, 0, 0, 0, 0, 0}}, {10.0, {0x84, 0, 0, 0, 0, 0x20}}, {-2.5, {0x82, 0, 0, 0, 0, 0xA0}},
  };
  for (const auto& c : cases) {
    Real48 r = c.v;
    EXPECT_EQ(std::vector<uint8_t>(r.bytes, r.bytes + 6), c.bytes) << c.v;
    EXPECT_EQ(r.ToDouble(), c.v) << c.v;
  }
  // Every Real48 comes back exactly; doubles round to 40 significant bits.
  for (double v : {123.45, 1e-30, 6.02e23, 1.0 / 3.0, 99999999.99, -0.01}) {
    Real48 r = v;
    double back = r.ToDouble();
    EXPECT_NEAR(back, v, std::fabs(v) * std::ldexp(1.0, -40)) << v;
    EXPECT_EQ(Real48(back).ToDouble(), back) << v;
  }
  EXPECT_EQ(Real48(1e-50).ToDouble(), 0.0);    // below the range
  EXPECT_GT(Real48(1e60).ToDouble(), 1.7e38);  // clamped to the largest
}

// The untyped forms (a GET's variable) give the bytes of the typed ones.
TEST(Record, VariablesHoldTheSameBytesAsTheTypes) {
  for (double v : {0.0, 1.0, -2.5, 123.45, 1e-50, 1e60, -6.02e23}) {
    uint8_t six[6] = {1, 2, 3, 4, 5, 6};
    record::WriteReal48(six, v);
    Real48 r = v;
    EXPECT_EQ(std::vector<uint8_t>(six, six + 6), std::vector<uint8_t>(r.bytes, r.bytes + 6)) << v;
    EXPECT_EQ(record::ReadReal48(six), r.ToDouble()) << v;
  }
  uint8_t room[257] = {};
  record::WriteCounted(room, "abc");
  EXPECT_EQ(room[0], 3);
  EXPECT_EQ(record::ReadCounted(room), "abc");
  CountedString<5> typed;
  typed = "abc";
  EXPECT_EQ(record::ReadCounted(&typed), typed.str());
  record::WriteCounted(room, std::string(300, 'x'));  // cut to 255
  EXPECT_EQ(room[0], 255);
  EXPECT_EQ(record::ReadCounted(room), std::string(255, 'x'));
}

}  // namespace
