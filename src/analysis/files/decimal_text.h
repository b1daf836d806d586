// Text of the fixed-point track values in the parameter files, written from
// the stored integers without the binary-to-decimal search of printf: the
// same characters as "%.<d>f" of the double the files have always printed.
//
//   char text[32];
//   char* end = WriteScaledDecimal(text, -1234, 2);   // "-12.34", as "%.2f" of -1234 / 100.0
//   end = WriteParcorDecimal(text, 16384);             // "0.50000", as "%.5f" of 16384 / 32768.0
#pragma once

#include <cstdint>

namespace kelvora {

// Writes v / 10^digits with `digits` decimals (digits 1 .. 4, |v| < 2^31) at
// out, no terminator; returns the end. The double v / 10^digits lies far
// nearer to the decimal than half a unit of its last digit, so "%.<digits>f"
// of it prints exactly these digits.
char* WriteScaledDecimal(char* out, long long v, int digits);

// Writes v / 32768 with 5 decimals at out, no terminator; returns the end.
// The quotient is exact in a double; it is rounded to 5 decimals half to even,
// as printf rounds an exact tie, and a negative value that rounds to 0 keeps
// its minus sign, as printf writes it.
char* WriteParcorDecimal(char* out, int16_t v);

}  // namespace kelvora
