// Writes the head-related impulse-response set the program reads from its
// "hrtf" folder: a rigid spherical head seen from 72 horizontal directions,
// computed here so that no measured set has to be fetched. The build runs it
// with the build folder as its argument.
//
//   make_hrtf_set <folder>    // writes <folder>/hrtf/wav/16k/elev0/{L,R}0e<aaa>a.wav
//
// For a source at azimuth a (degrees clockwise from the front: 90 on the
// right, 270 on the left) and each ear, with gamma the angle between the
// source and the ear's axis:
//   delay = r / c x (1 - cos gamma) on the lit side (gamma <= 90 degrees) and
//           r / c x (gamma - pi / 2 + 1) in the head's shadow (Woodworth's path
//           round the sphere), r = 87.5 mm, c = 343 m/s, so the far ear hears
//           a side source 0.65 ms later;
//   level = 0.6 + 0.4 cos gamma: 1 facing the ear, 0.2 behind the head.
// The response is a Hann-windowed band-limited impulse at 12 samples plus the
// delay, 186 taps of 16-bit mono at 16 kHz.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 16000;
constexpr int kTaps = 186;
constexpr int kSlots = 72;
constexpr double kHeadRadius = 0.0875;    // m
constexpr double kSoundSpeed = 343.0;     // m/s
constexpr double kBaseDelay = 12.0;       // samples before the nearest arrival
constexpr double kHalfWidth = 10.0;       // samples each side of the impulse's centre
constexpr double kPeak = 0.45 * 32767.0;  // leaves room for the sinc's overshoot

double Delay(double gamma) {
    const double t = kHeadRadius / kSoundSpeed;
    const double s = gamma <= std::numbers::pi / 2 ? t * (1.0 - std::cos(gamma))
                                                   : t * (gamma - std::numbers::pi / 2 + 1.0);
    return s * kRate;
}

std::vector<int16_t> Response(double azimuthDegrees, double earDegrees) {
    const double difference = (azimuthDegrees - earDegrees) * std::numbers::pi / 180.0;
    const double gamma = std::acos(std::cos(difference));  // 0 .. pi
    const double centre = kBaseDelay + Delay(gamma);
    const double level = 0.6 + 0.4 * std::cos(gamma);
    std::vector<int16_t> h(kTaps, 0);
    for (int n = 0; n < kTaps; ++n) {
        const double x = n - centre;
        if (std::abs(x) >= kHalfWidth) continue;
        const double sinc =
            x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * x / kHalfWidth);
        h[n] = static_cast<int16_t>(std::lround(kPeak * level * sinc * window));
    }
    return h;
}

void PutLittle(std::FILE* f, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xff), f);
}

bool WriteWave(const std::filesystem::path& path, const std::vector<int16_t>& h) {
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (f == nullptr) return false;
    const auto dataBytes = static_cast<uint32_t>(h.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    PutLittle(f, 36 + dataBytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, f);
    PutLittle(f, 16, 4);
    PutLittle(f, 1, 2);  // PCM
    PutLittle(f, 1, 2);  // mono
    PutLittle(f, kRate, 4);
    PutLittle(f, kRate * 2, 4);
    PutLittle(f, 2, 2);   // block alignment
    PutLittle(f, 16, 2);  // bits
    std::fwrite("data", 1, 4, f);
    PutLittle(f, dataBytes, 4);
    for (int16_t v : h) PutLittle(f, static_cast<uint16_t>(v), 2);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hrtf_set <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "hrtf/wav/16k/elev0";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (int k = 0; k < kSlots; ++k) {
        const int azimuth = 5 * k;
        char left[32], right[32];
        std::snprintf(left, sizeof left, "L0e%03da.wav", azimuth);
        std::snprintf(right, sizeof right, "R0e%03da.wav", azimuth);
        if (!WriteWave(folder / left, Response(azimuth, 270.0)) ||
            !WriteWave(folder / right, Response(azimuth, 90.0))) {
            std::fprintf(stderr, "make_hrtf_set: cannot write into %s\n", folder.string().c_str());
            return 1;
        }
    }
    return 0;
}
