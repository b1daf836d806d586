/*
 * Formats an array's already derived values as text on standard error without changing the record;
 * sample counts are converted to milliseconds at the fixed 16000 Hz, even when the recording's own
 * rate differs.
 */
#include "array/core/localization_values.h"

#include <cstdio>

#include "array/core/mic_array.h"

namespace kelvora {

namespace {

double Milliseconds(int samples) {
    // The cast keeps the division from truncating: 80 samples give 5.0 ms, where integer division
    // would give 0.
    return samples / static_cast<double>(kArraySampleRate) * 1000.0;
}

}  // namespace

void PrintLocalizationValues(const MicArray& a, bool setupFileSpelling) {
    std::fprintf(stderr, "%s = %.1f ms\nFrame shift = %.1f ms\nBlock length = %.1f ms\n",
                 setupFileSpelling ? "Frame lenght" : "Frame length", Milliseconds(a.frameLength),
                 Milliseconds(a.frameShift), Milliseconds(a.BLOCK_LENGTH));
    std::fprintf(stderr, "Number of frames per block = %d frames/block\n", a.framesPerBlock);
    std::fprintf(stderr, "FLOW = %d Hz\nFMID = %d Hz\nFHIH = %d Hz\n", a.FLOW, a.FMID, a.FHIH);
    std::fprintf(
        stderr,
        "TOTAL_NUMBER_OF_BINS_FOR_RESPONSE = %d bins\nNUMBER_OF_BINS_FOR_RESPONSE1 = %d bins\n"
        "NUMBER_OF_BINS_FOR_RESPONSE2 = %d bins\n",
        a.TOTAL_NUMBER_OF_BINS_FOR_RESPONSE, a.NUMBER_OF_BINS_FOR_RESPONSE1,
        a.NUMBER_OF_BINS_FOR_RESPONSE2);
}

}  // namespace kelvora
