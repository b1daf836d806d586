/*
 * Tests the output and input streams on the recording backend, whose clock moves only when a test
 * steps it, so block timing is exact. A test opens a stream with a completion call, queues blocks,
 * steps the clock and then compares the returned blocks with the bytes the backend kept or
 * supplied. Queued memory belongs to the caller and has to stay valid until its block comes back
 * through the completion call. Those calls arrive on the stream's own thread, so whatever they
 * share with the test is guarded by a mutex or atomic.
 */
#include "platform/audio/audio_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/audio/recording_device.h"
#include "recording_fixture.h"

namespace kelvora::audio {
namespace {

using kelvora::testing::RecordingAudioTest;

// A tone of `frames` frames, each channel at its own frequency, as bytes.
std::string Tone(int frames, int channels, int rate, int offset = 0) {
    // Samples are 16-bit and interleaved by channel. Starting f at the offset continues the wave,
    // so blocks made with offsets 0, 160, 320 join without a jump and differ from each other.
    std::string bytes;
    for (int f = offset; f < offset + frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            // Channel 0 is at 300 Hz and channel 1 at 450 Hz, so swapped channels would show in
            // the bytes.
            auto v = static_cast<int16_t>(12000 * std::sin(2 * M_PI * (300 + 150 * c) * f / rate));
            bytes.append(reinterpret_cast<const char*>(&v), 2);
        }
    }
    return bytes;
}

// The completion calls of a stream, as the test sees them.
struct Completions {
    // Guards both containers, as the stream's thread fills them while the test's thread reads.
    // Tests that read blocks directly do so after a step, stop, reset or close has settled.
    std::mutex mu;
    std::vector<DoneBlock> blocks;
    std::set<std::thread::id> threads;

    DoneCall Call() {
        // Captures this, so the object has to outlive the stream it is given to. The tests declare
        // it before the stream, which makes it the later one to be destroyed.
        return [this](const DoneBlock& b) {
            std::lock_guard guard(mu);
            blocks.push_back(b);
            threads.insert(std::this_thread::get_id());
        };
    }
    std::vector<intptr_t> Users() {
        std::lock_guard guard(mu);
        std::vector<intptr_t> users;
        for (const auto& b : blocks) users.push_back(b.user);
        return users;
    }
    size_t Count() {
        std::lock_guard guard(mu);
        return blocks.size();
    }
};

class AudioStream : public RecordingAudioTest {};

TEST_F(AudioStream, OutputKeepsTheBlocksByteForByteAtTheirPace) {
    constexpr int kRate = 16000, kFrames = 160;  // 10 ms blocks
    // A mono and a stereo stream open on the default device at once.
    Completions done[2];
    OutputStream out[2];
    std::vector<std::string> blocks[2];
    for (int s = 0; s < 2; ++s) {
        ASSERT_EQ(out[s].Open(kDefaultDevice, kRate, s + 1, done[s].Call()), kAudioOk);
        for (int b = 0; b < 5; ++b) {
            // Growing the vector moves the strings but not their heap bytes, so pointers already
            // queued stay good.
            blocks[s].push_back(Tone(kFrames, s + 1, kRate, b * kFrames));
            ASSERT_EQ(out[s].Write(blocks[s][b].data(), static_cast<int>(blocks[s][b].size()), b),
                      kAudioOk);
        }
    }
    ASSERT_TRUE(recording::WaitIdle());
    EXPECT_EQ(done[0].Count(), 0u);  // the clock has not moved
    // A block of 160 frames at 16000 Hz lasts 10 ms, so one step ends one block on both streams,
    // whatever their channel count.
    for (int step = 1; step <= 5; ++step) {
        Step(10);
        EXPECT_EQ(done[0].Count(), static_cast<size_t>(step));
        EXPECT_EQ(done[1].Count(), static_cast<size_t>(step));
    }
    auto kept = recording::KeptOutputs();
    ASSERT_EQ(kept.size(), 2u);
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(kept[s].channels, s + 1);
        EXPECT_EQ(kept[s].rate, kRate);
        std::string all;
        for (const auto& b : blocks[s]) all += b;
        EXPECT_EQ(kept[s].bytes, all) << "channels " << s + 1;
        EXPECT_EQ(done[s].Users(), (std::vector<intptr_t>{0, 1, 2, 3, 4}));
        // The completion call hands back the caller's own pointer, which is what lets a call queue
        // the same block again.
        EXPECT_EQ(done[s].blocks[0].data, blocks[s][0].data());
        EXPECT_EQ(done[s].blocks[0].bytes, kFrames * 2 * (s + 1));
        // Completion calls come from the stream's own thread.
        ASSERT_EQ(done[s].threads.size(), 1u);
        EXPECT_NE(*done[s].threads.begin(), std::this_thread::get_id());
    }
    EXPECT_NE(*done[0].threads.begin(), *done[1].threads.begin());
}

TEST_F(AudioStream, BlocksRequeuedFromTheCompletionCallCompleteInOrderEachOnce) {
    constexpr int kBlocks = 4, kRounds = 100;
    std::vector<std::string> blocks;
    for (int b = 0; b < kBlocks; ++b) blocks.push_back(Tone(160, 2, 16000, b * 160));
    std::mutex mu;
    std::vector<intptr_t> order;
    OutputStream out;
    // Runs on the stream's thread. The lock is let go before Write, so the test's mutex is not
    // held while calling into the stream.
    auto requeue = [&](const DoneBlock& b) {
        size_t n;
        {
            std::lock_guard guard(mu);
            order.push_back(b.user);
            n = order.size();
        }
        // Completions 1 to 396 queue their block again, and with the 4 first writes that makes 400
        // blocks in all. The last 4 are not queued again, so the stream runs dry.
        if (n + kBlocks <= kBlocks * kRounds) {
            EXPECT_EQ(out.Write(b.data, b.size, b.user), kAudioOk);
        }
    };
    ASSERT_EQ(out.Open(kDefaultDevice, 16000, 2, requeue), kAudioOk);
    // 160 frames of 2 channels at 2 bytes are 640 bytes.
    for (int b = 0; b < kBlocks; ++b) out.Write(blocks[b].data(), 640, b);
    for (int step = 0; step < kBlocks * kRounds; ++step) Step(10);
    ASSERT_TRUE(recording::WaitIdle());
    std::lock_guard guard(mu);
    ASSERT_EQ(order.size(), static_cast<size_t>(kBlocks * kRounds));
    // Four blocks going round in order give the users 0, 1, 2, 3, 0 and so on; a lost or doubled
    // block would shift the rest.
    for (size_t i = 0; i < order.size(); ++i)
        ASSERT_EQ(order[i], static_cast<intptr_t>(i % kBlocks));
    std::string cycle = blocks[0] + blocks[1] + blocks[2] + blocks[3];
    std::string all;
    for (int r = 0; r < kRounds; ++r) all += cycle;
    EXPECT_EQ(recording::KeptOutputs().at(0).bytes, all);
}

TEST_F(AudioStream, ResetEndsThePlayingBlockAndReturnsTheQueuedOnesInOrder) {
    Completions done;
    OutputStream out;
    ASSERT_EQ(out.Open(0, 16000, 1, done.Call()), kAudioOk);
    std::string blocks[3] = {Tone(160, 1, 16000), Tone(160, 1, 16000, 160),
                             Tone(160, 1, 16000, 320)};
    // Users start at 10, so they cannot be mistaken for block indexes or a default of 0.
    for (int b = 0; b < 3; ++b) ASSERT_EQ(out.Write(blocks[b].data(), 320, 10 + b), kAudioOk);
    Step(5);  // half of the first block has played
    EXPECT_EQ(out.Reset(), kAudioOk);
    // Reset returns once the blocks are back.
    EXPECT_EQ(done.Users(), (std::vector<intptr_t>{10, 11, 12}));
    // More time brings no second return of the same blocks.
    Step(50);
    EXPECT_EQ(done.Count(), 3u);
    // 5 ms are 80 mono frames, or 160 bytes: the kept sound ends where the reset cut the block,
    // and the two queued blocks leave none.
    EXPECT_EQ(recording::KeptOutputs().at(0).bytes, blocks[0].substr(0, 160));
    // The stream plays on after a reset.
    ASSERT_EQ(out.Write(blocks[2].data(), 320, 13), kAudioOk);
    Step(10);
    EXPECT_EQ(done.Users().back(), 13);
    EXPECT_EQ(recording::KeptOutputs().at(0).bytes, blocks[0].substr(0, 160) + blocks[2]);
}

TEST_F(AudioStream, InputDeliversTheBufferInOrderAndStopReturnsThePartialBlock) {
    constexpr int kChannels = 16, kRate = 16000, kFrames = 160, kBlocks = 30;
    constexpr int kBlockBytes = kFrames * kChannels * 2;
    static_assert(kBlockBytes == 5120);
    std::vector<int16_t> source((kBlocks + 1) * kFrames * kChannels);
    // The step of 7 is odd, so the 16-bit values repeat only after 65536 samples. That is 25.6
    // blocks, no whole number, so no two blocks are alike and a misplaced one is noticed.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<int16_t>(i * 7 + 3);
    recording::SetInput(source, kChannels);

    Completions done;
    InputStream in;
    ASSERT_EQ(in.Open(kDefaultDevice, kRate, kChannels, done.Call()), kAudioOk);
    // One block more than will be filled, all bytes set to 'x' so that untouched ones can be told
    // apart.
    std::vector<std::vector<char>> blocks(kBlocks + 1, std::vector<char>(kBlockBytes, 'x'));
    for (int b = 0; b <= kBlocks; ++b)
        ASSERT_EQ(in.AddBlock(blocks[b].data(), kBlockBytes, b), kAudioOk);
    // These 20 ms use up no input either: the first block later starts at the first sample of the
    // source.
    Step(20);
    EXPECT_EQ(done.Count(), 0u);  // nothing is filled before the start
    ASSERT_EQ(in.Start(), kAudioOk);
    for (int b = 0; b < kBlocks; ++b) Step(10);
    ASSERT_EQ(done.Count(), static_cast<size_t>(kBlocks));
    const char* expected = reinterpret_cast<const char*>(source.data());
    for (int b = 0; b < kBlocks; ++b) {
        EXPECT_EQ(done.blocks[b].user, b);
        EXPECT_EQ(done.blocks[b].bytes, kBlockBytes);
        ASSERT_EQ(std::memcmp(blocks[b].data(), expected + b * kBlockBytes, kBlockBytes), 0) << b;
    }
    // Half of the 31st block: 80 frames of 16 channels, 2560 of its 5120 bytes.
    Step(5);
    ASSERT_EQ(in.Stop(), kAudioOk);
    ASSERT_EQ(done.Count(), static_cast<size_t>(kBlocks + 1));
    EXPECT_EQ(done.blocks[kBlocks].bytes, kBlockBytes / 2);
    EXPECT_EQ(
        std::memcmp(blocks[kBlocks].data(), expected + kBlocks * kBlockBytes, kBlockBytes / 2), 0);
    EXPECT_EQ(blocks[kBlocks][kBlockBytes / 2], 'x');  // the rest is not touched
    Step(50);
    EXPECT_EQ(done.Count(), static_cast<size_t>(kBlocks + 1));  // stopped
}

TEST_F(AudioStream, InputChannelsBeyondTheBufferAndFramesAfterItsEndAreSilent) {
    recording::SetInput({1, -1, 2, -2}, 2);  // two stereo frames
    Completions done;
    InputStream in;
    ASSERT_EQ(in.Open(0, 1000, 3, done.Call()), kAudioOk);  // 1 frame per ms
    // The 99s show that silence is written into the block and not merely left out. The device has
    // 2 channels and 2 frames to give, so the third channel and the last two frames must turn to
    // 0.
    std::vector<int16_t> block(4 * 3, 99);
    ASSERT_EQ(in.AddBlock(block.data(), static_cast<int>(block.size() * 2)), kAudioOk);
    ASSERT_EQ(in.Start(), kAudioOk);
    Step(4);
    ASSERT_EQ(done.Count(), 1u);
    EXPECT_EQ(block, (std::vector<int16_t>{1, -1, 0, 2, -2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(AudioStream, ResetAndCloseReturnQueuedInputBlocksWithWhatTheyHold) {
    recording::SetInput(std::vector<int16_t>(1600, 5), 1);
    Completions done;
    InputStream in;
    ASSERT_EQ(in.Open(kDefaultDevice, 16000, 1, done.Call()), kAudioOk);
    std::vector<int16_t> blocks[3];
    for (int b = 0; b < 3; ++b) {
        blocks[b].assign(160, 0);
        ASSERT_EQ(in.AddBlock(blocks[b].data(), 320, b), kAudioOk);
    }
    ASSERT_EQ(in.Start(), kAudioOk);
    // 15 ms fill the first block, 320 bytes, and half of the second, 160 bytes. The third is
    // returned with 0.
    Step(15);
    ASSERT_EQ(in.Reset(), kAudioOk);
    ASSERT_EQ(done.Count(), 3u);
    EXPECT_EQ(done.Users(), (std::vector<intptr_t>{0, 1, 2}));
    EXPECT_EQ(done.blocks[0].bytes, 320);
    EXPECT_EQ(done.blocks[1].bytes, 160);
    EXPECT_EQ(done.blocks[2].bytes, 0);
    // After a reset the stream is stopped: a new block waits for Start.
    ASSERT_EQ(in.AddBlock(blocks[0].data(), 320, 7), kAudioOk);
    Step(20);
    EXPECT_EQ(done.Count(), 3u);
    // Close gives back the block that still waits for Start, with nothing in it.
    ASSERT_EQ(in.Close(), kAudioOk);
    EXPECT_EQ(done.Users().back(), 7);
    EXPECT_EQ(done.blocks.back().bytes, 0);
}

TEST_F(AudioStream, OpensOnlyTheDevicesAndFormatsItHas) {
    struct Case {
        bool output;
        int device, rate, channels;
        int result;
    };
    // Device numbers -1 and 0 open, while 1 and -2 do not exist. An output takes 1 or 2 channels
    // and refuses 3; an input takes as many as 16. Rates of zero or below are a bad format.
    const Case cases[] = {
        {true, -1, 16000, 1, kAudioOk},        {true, 0, 44100, 2, kAudioOk},
        {false, -1, 16000, 16, kAudioOk},      {false, 0, 48000, 1, kAudioOk},
        {true, 1, 16000, 1, kAudioBadDevice},  {false, 1, 16000, 1, kAudioBadDevice},
        {true, -2, 16000, 1, kAudioBadDevice}, {true, 0, 16000, 0, kAudioBadFormat},
        {true, 0, 16000, 3, kAudioBadFormat},  {false, 0, 16000, 0, kAudioBadFormat},
        {true, 0, 0, 1, kAudioBadFormat},      {false, 0, -8000, 1, kAudioBadFormat},
    };
    Completions done;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.output ? "output" : "input") << " device " << c.device << " rate "
                     << c.rate << " channels " << c.channels);
        // New streams for each case, so the one of the other direction is never opened.
        OutputStream out;
        InputStream in;
        int r = c.output ? out.Open(c.device, c.rate, c.channels, done.Call())
                         : in.Open(c.device, c.rate, c.channels, done.Call());
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(c.output ? out.IsOpen() : in.IsOpen(), c.result == kAudioOk);
        // After a failed open neither stream is open, so both have to refuse a block, although its
        // 2 bytes would be a whole mono frame.
        if (c.result != kAudioOk) {
            char block[4] = {};
            EXPECT_EQ(out.Write(block, 2), kAudioNotOpen);
            EXPECT_EQ(in.AddBlock(block, 2), kAudioNotOpen);
        }
    }
    Step(100);
    EXPECT_EQ(done.Count(), 0u);

    // Fails a single open: the second try on the same object succeeds.
    recording::FailNextOpen();
    OutputStream out;
    EXPECT_EQ(out.Open(kDefaultDevice, 16000, 1, done.Call()), kAudioDeviceError);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(out.Open(kDefaultDevice, 16000, 1, done.Call()), kAudioOk);
    EXPECT_EQ(done.Count(), 0u);
}

// A stereo frame has 4 bytes, so 6 bytes are one and a half frames and 12 are three. With 3 input
// channels a frame has 6 bytes: 4 are too few and 12 are two frames. An empty or null block is
// refused as well.
TEST_F(AudioStream, RefusesBlocksThatAreNotWholeFrames) {
    OutputStream out;
    InputStream in;
    ASSERT_EQ(out.Open(0, 16000, 2), kAudioOk);
    ASSERT_EQ(in.Open(0, 16000, 3, [](const DoneBlock&) {}), kAudioOk);
    char block[12] = {};
    EXPECT_EQ(out.Write(block, 6), kAudioBadBlock);
    EXPECT_EQ(out.Write(block, 0), kAudioBadBlock);
    EXPECT_EQ(out.Write(nullptr, 4), kAudioBadBlock);
    EXPECT_EQ(out.Write(block, 12), kAudioOk);
    EXPECT_EQ(in.AddBlock(block, 4), kAudioBadBlock);
    EXPECT_EQ(in.AddBlock(block, 12), kAudioOk);
}

TEST_F(AudioStream, CloseReturnsQueuedBlocksAndNoCallFollowsSoTheyMayBeFreed) {
    Completions done;
    // Atomic, as it is counted up on the stream's thread and read by the test.
    std::atomic<int> refused{0};
    OutputStream out;
    InputStream in;
    auto writeAgain = [&](const DoneBlock& b) {
        done.Call()(b);
        // Queueing again while the stream closes is refused, not lost in a leak.
        if (out.Write(b.data, b.size, b.user) == kAudioNotOpen) ++refused;
    };
    ASSERT_EQ(out.Open(kDefaultDevice, 16000, 1, writeAgain), kAudioOk);
    ASSERT_EQ(in.Open(kDefaultDevice, 16000, 1, done.Call()), kAudioOk);
    std::vector<char*> blocks;
    for (int b = 0; b < 6; ++b) blocks.push_back(new char[320]());
    for (int b = 0; b < 3; ++b) ASSERT_EQ(out.Write(blocks[b], 320, b), kAudioOk);
    for (int b = 3; b < 6; ++b) ASSERT_EQ(in.AddBlock(blocks[b], 320, b), kAudioOk);
    ASSERT_EQ(in.Start(), kAudioOk);
    // Half a block: no output block completes before Close, so all three come back while the
    // stream is closing and the refused count is exactly 3.
    Step(5);
    ASSERT_EQ(out.Close(), kAudioOk);
    ASSERT_EQ(in.Close(), kAudioOk);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(refused.load(), 3);
    auto users = done.Users();
    // The output is closed before the input, and Close returns after its last completion call, so
    // users 0 to 2 come before 3 to 5.
    EXPECT_EQ(users, (std::vector<intptr_t>{0, 1, 2, 3, 4, 5}));
    // Freed now: a later touch by the layer would be a use after free.
    for (char* b : blocks) delete[] b;
    clock.Advance(1000);
    ASSERT_TRUE(recording::WaitIdle());
    // Another second on the clock brings no further call.
    EXPECT_EQ(done.Count(), 6u);
    EXPECT_EQ(out.Write(blocks[0], 320), kAudioNotOpen);
}

TEST_F(AudioStream, ResetFromACompletionCallTakesEffectAfterItAndCloseThereIsRefused) {
    Completions done;
    std::atomic<int> closeResult{-1};
    OutputStream out;
    ASSERT_EQ(out.Open(kDefaultDevice, 16000, 1,
                       [&](const DoneBlock& b) {
                           done.Call()(b);
                           // Only the first block's call acts. The two calls that the reset causes
                           // just record their block.
                           if (b.user == 0) {
                               // Close waits for the completion calls to end, so from inside one
                               // it is refused with kAudioInCallback and the stream stays open.
                               // Reset is accepted there and carried out once the call has
                               // returned.
                               closeResult = out.Close();
                               EXPECT_EQ(out.Reset(), kAudioOk);
                           }
                       }),
              kAudioOk);
    std::string block = Tone(160, 1, 16000);
    for (int b = 0; b < 3; ++b) ASSERT_EQ(out.Write(block.data(), 320, b), kAudioOk);
    Step(10);
    // The first block played; the reset asked from its call returned the rest.
    EXPECT_EQ(done.Users(), (std::vector<intptr_t>{0, 1, 2}));
    EXPECT_EQ(closeResult.load(), kAudioInCallback);
    EXPECT_TRUE(out.IsOpen());
    // One block of sound: the two returned by the reset were never played.
    EXPECT_EQ(recording::KeptOutputs().at(0).bytes, block);
}

// Streams still open when the program exits are closed by the layer, without
// completion calls (the records they would reach may be gone).
void ExitWithAStreamOpen() {
    static OutputStream* out = new OutputStream;  // outlives the layer on purpose
    // Exit handlers run in the reverse order of their registration, so this one sees the stream as
    // the layer left it.
    std::atexit([] {  // registered first, so it runs after the layer has ended
        std::fprintf(stderr, out->IsOpen() ? "still open\n" : "closed at exit\n");
    });
    // Static, so that the queued bytes are still there while the exit handlers run. At 2 bytes a
    // sample, 320000 bytes are 160000 samples.
    static std::string block(320000, '\0');  // 10 s, still queued at exit
    if (out->Open(kDefaultDevice, 16000, 1, [](const DoneBlock&) {
            std::fprintf(stderr, "completion call at exit\n");
        }) != kAudioOk) {
        // A failed open ends with code 1, which the expected exit code 0 tells from a good run.
        std::exit(1);
    }
    out->Write(block.data(), static_cast<int>(block.size()));
    out->Write(block.data(), static_cast<int>(block.size()));
    // Leaves through std::exit, as that runs the exit handlers under test.
    std::exit(0);
}

TEST(AudioStreamAtExit, StreamsLeftOpenAreClosedWithoutCompletionCalls) {
    // The threadsafe style starts the test program anew for the child process instead of only
    // forking, which suits code that runs threads of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // This test does not use the recording fixture, so it chooses the backend itself.
    kelvora::testing::ScopedEnv backend("KELVORA_AUDIO", "recording");
    EXPECT_EXIT(ExitWithAStreamOpen(), ::testing::ExitedWithCode(0),
                ::testing::AllOf(::testing::HasSubstr("closed at exit"),
                                 ::testing::Not(::testing::HasSubstr("completion call"))));
}

TEST_F(AudioStream, VolumeReadsBackWhatWasWritten) {
    OutputStream out;
    ASSERT_EQ(out.Open(kDefaultDevice, 16000, 2), kAudioOk);
    // A newly opened stream reports all bits set. The value written next has eight different
    // digits, so a dropped or swapped half would show.
    EXPECT_EQ(out.Volume(), 0xFFFFFFFFu);
    ASSERT_EQ(out.SetVolume(0x12345678u), kAudioOk);
    EXPECT_EQ(out.Volume(), 0x12345678u);
}

// One device each way fits the open test above, where device 0 exists and device 1 does not.
TEST_F(AudioStream, InProcessBackendsListOneDeviceEachWay) {
    EXPECT_EQ(OutputDeviceNames().size(), 1u);
    EXPECT_EQ(InputDeviceNames().size(), 1u);
}

}  // namespace
}  // namespace kelvora::audio
