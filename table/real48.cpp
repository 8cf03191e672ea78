// The 6-byte real of user buffers, converted to and from double.
#include <cmath>
#include <cstring>

#include "table/userbuf.h"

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
