#include "analysis/files/decimal_text.h"

#include <charconv>

namespace kelvora {

namespace {

// The integer part, the point and `digits` digits of the fraction of
// magnitude / 10^digits (digits >= 1).
char* WriteUnsignedFixed(char* out, unsigned long long magnitude, int digits) {
    unsigned long long unit = 1;
    for (int k = 0; k < digits; ++k) unit *= 10;
    out = std::to_chars(out, out + 24, magnitude / unit).ptr;
    *out++ = '.';
    unsigned long long fraction = magnitude % unit;
    for (int k = digits - 1; k >= 0; --k) {
        out[k] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return out + digits;
}

}  // namespace

char* WriteScaledDecimal(char* out, long long v, int digits) {
    if (v < 0) *out++ = '-';
    unsigned long long magnitude =
        v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    return WriteUnsignedFixed(out, magnitude, digits);
}

char* WriteParcorDecimal(char* out, int16_t v) {
    // |v| / 32768 * 10^5 = |v| * 3125 / 1024: the quotient and the remainder
    // out of 1024 decide the rounding.
    if (v < 0) *out++ = '-';
    unsigned long long scaled =
        static_cast<unsigned long long>(v < 0 ? -static_cast<int>(v) : v) * 3125ULL;
    unsigned long long q = scaled / 1024, r = scaled % 1024;
    if (r > 512 || (r == 512 && (q & 1) != 0)) ++q;
    return WriteUnsignedFixed(out, q, 5);
}

}  // namespace kelvora
