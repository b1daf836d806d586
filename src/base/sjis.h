// Text in the system's code page, Shift_JIS: a double-byte character begins
// with a lead byte, and its second byte may look like an ASCII character
// ('\\' among them), which is never taken for one.
#pragma once

namespace kelvora {

// A byte whose upper four bits are 8, 9, E or F starts a double-byte character.
inline bool IsSjisLeadByte(unsigned char c) {
    unsigned hi = c >> 4;
    return hi == 0x8 || hi == 0x9 || hi == 0xE || hi == 0xF;
}

// Whether a lead byte takes `next` as its second byte. A tab or a line end
// never is one: a lead byte before it (a cut character, or text in another
// encoding) stands alone, so that the cell or the line still ends there.
inline bool IsSjisTrailByte(unsigned char next) {
    return next != '\t' && next != '\n' && next != '\r';
}

}  // namespace kelvora
