// The real executable sending its own echo-cancelled voice as Speex over UDP
// ("[output format]" speex with "[echo canceller]" 1) while it records two
// channels through the sound card (the recording backend playing in.wav: a
// chirp on the first channel, silence on the second): with the local player
// on and off, each 100 ms block goes out once, in order, and decodes with
// libspeex to the input's samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/ui_codes.h"
#include "online/common/speex_codec.h"
#include "platform/sys/process.h"
#include "support/loopback_peers.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;

constexpr size_t kDatagramBytes = 916;
constexpr size_t kHeaderBytes = 16;
constexpr int kBlockBytes = 450;
constexpr int kBlockSamples = 1600;  // 100 ms at 16 kHz
constexpr int kCompared = 400;       // samples compared when looking for a block
constexpr long kPhaseSlack = 24;     // samples a decoded block may lie off its place

// The first channel of the input, 16 kHz.
std::vector<int16_t> FirstChannel(const std::string& raw) {
    std::vector<int16_t> samples;
    for (size_t at = 0; at + 4 <= raw.size(); at += 4)
        samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(raw[at]) |
                                               static_cast<uint8_t>(raw[at + 1]) << 8));
    return samples;
}

// The correlation of `block` with the input at `offset` over `count` samples.
double Correlation(const std::vector<int16_t>& input, const std::vector<int16_t>& block,
                   size_t offset, size_t count) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < count; ++i) {
        const double x = input[offset + i], y = block[i];
        xy += x * y;
        xx += x * x;
        yy += y * y;
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
}

// Where `block` stands in the input: the offset of its best correlation near
// `guess` (within 8 samples), or anywhere when it is not found there; -1 when
// it correlates nowhere. The best, not the first above the bar: a chirp
// correlates well a few samples off its place too.
long FindBlock(const std::vector<int16_t>& input, const std::vector<int16_t>& block, long guess) {
    const long last = static_cast<long>(input.size() - block.size());
    long best = -1;
    double bestCorrelation = 0.8;
    const auto consider = [&](long at, size_t count) {
        const double c = Correlation(input, block, static_cast<size_t>(at), count);
        if (c > bestCorrelation) {
            bestCorrelation = c;
            best = at;
        }
    };
    for (long at = std::max(0L, guess - 8); guess >= 0 && at <= std::min(last, guess + 8); ++at)
        consider(at, block.size());
    if (best >= 0) return best;
    for (long at = 0; at <= last; ++at)
        if (Correlation(input, block, static_cast<size_t>(at), kCompared) > 0.8)
            consider(at, block.size());
    return best;
}

void RunWithPlayer(int player) {
    testing::ProgramCopy program{KELVORA_EXECUTABLE};
    fs::create_directories(program / "tmp");
    fs::create_directories(program / "audio");
    const std::string in = program / "audio/in.wav";
    ASSERT_EQ(sys::RunAndWait({"sox", "-R", "-n", "-r", "16000", "-b", "16", "-c", "2", in, "synth",
                               "6", "sine", "300-3000", "sine", "0"}),
              0);
    const std::string raw = program / "in.raw";
    ASSERT_EQ(sys::RunAndWait({"sox", "-R", in, "-t", "raw", raw}), 0);
    const std::vector<int16_t> input = FirstChannel(testing::TempFolder::Read(raw));
    ASSERT_EQ(input.size(), 6u * 16000);

    testing::OwnedSocket peer(net::CreateSocket(net::SocketKind::kUdp));
    ASSERT_TRUE(net::Bind(peer.fd, {testing::kLoopback1, 0}));
    const uint16_t port = net::LocalEndpoint(peer.fd).port;
    program.Write("config/config-kelvora.txt",
                  "[tempdir]\n" + program.Path() + "tmp/\n[load parameters]\n0\n");
    program.Write("config/config-recsound.txt",
                  "[input format]\nmic\n[input channels]\n2\n[echo canceller]\n1\n"
                  "[input player]\n" +
                      std::to_string(player) +
                      "\n[output format]\nspeex\n[output host]\n127.0.0.1\n[output port]\n" +
                      std::to_string(port) + "\n");

    std::vector<std::string> datagrams;
    std::thread listener([&] {
        for (int i = 0; i < 2000; ++i) {
            if (net::WaitReadable(peer.fd, 3000) != 1) {
                if (!datagrams.empty()) return;  // the stream ended
                continue;
            }
            std::string d(2000, '\0');
            const long n = net::ReceiveFrom(peer.fd, d.data(), d.size(), nullptr);
            if (n > 0) datagrams.push_back(d.substr(0, static_cast<size_t>(n)));
            if (i > 100 && datagrams.size() > 200) return;  // far too many: stop
        }
    });
    const std::string record = "command " + std::to_string(kIdRecord) + "\n";
    const testing::ProgramRun run =
        program.RunScript("wait 200\n" + record + "wait 4000\n" + record + "wait 500\nclose\n",
                          "KELVORA_AUDIO=recording:audio");
    listener.join();
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* report : {"Sanitizer", "runtime error", "[globals]", "[workers]"})
        EXPECT_EQ(run.output.find(report), std::string::npos) << report << "\n" << run.output;

    // About 4 s of the run: 10 datagrams a second, not 20 times as many.
    ASSERT_GE(datagrams.size(), 20u) << run.output;
    EXPECT_LE(datagrams.size(), 60u);
    CSpeex decoder;
    decoder.InitDecoder();
    std::vector<long> offsets;
    long guess = -1;
    for (const std::string& d : datagrams) {
        ASSERT_EQ(d.size(), kDatagramBytes);
        EXPECT_EQ(d.compare(kHeaderBytes, kBlockBytes, d, kHeaderBytes + kBlockBytes, kBlockBytes),
                  0);
        std::vector<int16_t> doubled(2 * kBlockSamples);
        ASSERT_EQ(decoder.Decode(d.data() + kHeaderBytes, kBlockBytes, doubled.data(),
                                 static_cast<int>(doubled.size())),
                  2 * kBlockSamples);
        // The codec runs at 32 kHz, the input at 16 kHz: every second sample.
        std::vector<int16_t> block(kBlockSamples);
        for (int k = 0; k < kBlockSamples; ++k) block[k] = doubled[2 * k + 1];
        const long at = FindBlock(input, block, guess);
        offsets.push_back(at);
        if (at >= 0) guess = at + kBlockSamples;
    }
    // Every block is the input's, each once, one after the other: a datagram
    // decodes to the input one block after the datagram before it. A lossy
    // codec keeps the chirp's shape but not its exact phase, so the best match
    // may lie a period of the chirp's upper end off that place; a repeated
    // block lies 1600 before it, a lost one 1600 after. The steps are counted
    // between neighbours, since a capture that falls behind on a loaded
    // machine drops input the sender never saw; nine in ten must be one block.
    size_t found = 0, steps = 0, oneBlock = 0;
    for (size_t k = 0; k < offsets.size(); ++k) {
        if (offsets[k] < 0) continue;
        ++found;
        if (k == 0 || offsets[k - 1] < 0) continue;
        ++steps;
        EXPECT_GT(offsets[k], offsets[k - 1]) << "datagram " << k << " repeats an earlier block";
        oneBlock += std::labs(offsets[k] - offsets[k - 1] - kBlockSamples) <= kPhaseSlack;
    }
    std::string where;
    for (long at : offsets) where += " " + std::to_string(at);
    EXPECT_GE(found * 10, offsets.size() * 9) << found << " of " << offsets.size() << ":" << where;
    ASSERT_GE(steps * 10, offsets.size() * 7) << where;
    EXPECT_GE(oneBlock * 10, steps * 9) << oneBlock << " of " << steps << ":" << where;
}

TEST(SpeexOutputRun, OwnVoiceGoesOutOnceAtTenBlocksASecondWithoutThePlayer) {
    RunWithPlayer(0);
}

TEST(SpeexOutputRun, OwnVoiceGoesOutOnceAtTenBlocksASecondWithThePlayer) {
    RunWithPlayer(1);
}

}  // namespace
}  // namespace kelvora
