// The record primitives: the 6-byte real converted to and from double, and
// both elements read and written through untyped pointers.
#include "runtime/record.h"

#include <cmath>
#include <cstring>

double Real48::ToDouble() const {
  int e = bytes[0];
  if (e == 0) return 0.0;
  uint64_t frac = 0;
  for (int i = 5; i >= 1; --i) frac = (frac << 8) | bytes[i];
  bool negative = (frac >> 39) & 1;
  frac &= (uint64_t(1) << 39) - 1;
  double mant = 1.0 + std::ldexp(static_cast<double>(frac), -39);  // exact: 40 bits
  double v = std::ldexp(mant, e - 129);
  return negative ? -v : v;
}

Real48 Real48::FromDouble(double v) {
  Real48 r;
  std::memset(r.bytes, 0, sizeof r.bytes);
  if (std::isnan(v) || v == 0.0) return r;
  bool negative = std::signbit(v);
  double a = std::fabs(v);
  uint64_t frac;
  int e;
  if (std::isinf(a)) {
    e = 255;
    frac = (uint64_t(1) << 39) - 1;
  } else {
    int exp2;
    double m = std::frexp(a, &exp2);  // a = m * 2^exp2, m in [0.5, 1)
    // a = (2m) * 2^(exp2-1); mantissa 1.f with 39 fraction bits.
    double scaled = std::ldexp(m * 2.0, 39);  // in [2^39, 2^40)
    double rounded = std::nearbyint(scaled);  // ties to even (default rounding)
    int ex = exp2 - 1;
    if (rounded >= std::ldexp(1.0, 40)) {
      rounded = std::ldexp(1.0, 39);
      ex += 1;
    }
    e = ex + 129;
    if (e < 1) return r;  // below the smallest Real48: zero
    if (e > 255) {
      e = 255;
      frac = (uint64_t(1) << 39) - 1;
    } else {
      frac = static_cast<uint64_t>(rounded) - (uint64_t(1) << 39);
    }
  }
  r.bytes[0] = static_cast<uint8_t>(e);
  if (negative) frac |= uint64_t(1) << 39;
  for (int i = 1; i <= 5; ++i) {
    r.bytes[i] = static_cast<uint8_t>(frac & 0xFF);
    frac >>= 8;
  }
  return r;
}

namespace record {

std::string ReadCounted(const void* variable) {
  const uint8_t* b = static_cast<const uint8_t*>(variable);
  return std::string(reinterpret_cast<const char*>(b + 1), b[0]);
}

void WriteCounted(void* variable, const std::string& text) {
  uint8_t* b = static_cast<uint8_t*>(variable);
  size_t n = text.size() > 255 ? 255 : text.size();
  b[0] = static_cast<uint8_t>(n);
  if (n) std::memcpy(b + 1, text.data(), n);
}

double ReadReal48(const void* variable) {
  Real48 r;
  std::memcpy(r.bytes, variable, sizeof r.bytes);
  return r.ToDouble();
}

void WriteReal48(void* variable, double value) {
  Real48 r = Real48::FromDouble(value);
  std::memcpy(variable, r.bytes, sizeof r.bytes);
}

}  // namespace record
