// The sound-card player of the view: the one global `audioPlayer`, through which
// every play command sends samples to the sound card. Each play request copies
// a stretch of 16-bit samples into a block the player owns, shapes it (a silent
// lead-in of "[audio player delay]", automatic gain by "[player auto gain]",
// stereo balance, optional double speed) and queues it as one block on an
// output stream opened for that request. It also plays a stretch of a wave
// file for the resynthesis commands.
//
//   audioPlayer->rate = static_cast<int>(rec.sampfreq);       // Hz of what follows
//   audioPlayer->PlayRange(rec.samples, markStart, markEnd - markStart, 1.0f, playerBalance);
//   ...                                                       // the caller keeps time itself
//   audioPlayer->StopPlayback();                              // silences and closes everything
//
// The caller is not told when a block has played: the view ends playback by
// its clock. A request does not stop the one before it: an earlier block plays
// to its end (so the tails of a sequence's segments still sound), and its
// stream is closed and its block freed once the stream has handed the block
// back, at the latest at StopPlayback. A stream that cannot be opened plays
// nothing, and the play call returns why, for the caller to tell the user.
//
// Every call may come from the window's thread or from the sequence player's
// thread; one lock serialises them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/global_record.h"
#include "platform/audio/audio_stream.h"

namespace kelvora {

class AudioPlayer {
  public:
    AudioPlayer();
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Sampling rate of the next play, Hz. The play commands store the rate of
    // the signal they play just before the call.
    std::atomic<int> rate{16000};

    // Opens the mono and the stereo stream of a new request on
    // "[audio player device]" at `rate` (when the mono open fails the stereo
    // stream is not opened). The streams of the request before stay until
    // their blocks have played.
    void Open();

    // The play calls below return 0 when their stream opened (the block is
    // then queued, or there was nothing to play), else the audio::AudioResult
    // of the failed open (audio::AudioResultText says it in words).

    // Plays `count` samples of `signal` from sample `start`. A range reaching
    // outside the signal is cut to it (a negative start keeps the range's end);
    // an empty range queues nothing. `speed` 2.0 plays at double speed (runs
    // of 1601 samples kept, 1600 skipped), any other value at normal speed.
    // `balance` -100..100: 0 plays on the mono stream; a positive value
    // attenuates the left channel by balance %, a negative one the right.
    int PlayRange(const std::vector<int16_t>& signal, int start, int count, float speed,
                  int balance);

    // Plays `count` frames of `left` and `right` from the global playStart,
    // cut to the length of `left`; `right` reads as 0 beyond its end. One
    // common peak drives the automatic gain of both channels.
    int PlayStereo(const std::vector<int16_t>& left, const std::vector<int16_t>& right, int count);

    // Plays `count` frames from the global playStart as the stereo mix
    // left = a + c / 2, right = b + c / 2, each clipped to 16 bits. A signal
    // shorter than the range reads as 0 beyond its end.
    int PlayThreeChannels(const std::vector<int16_t>& a, const std::vector<int16_t>& c,
                          const std::vector<int16_t>& b, int count);

    // Stops everything the player plays (blocks and file) and closes its streams.
    void StopPlayback();

    // Plays the wave file at `path` from `fromMs` to `toMs` (ms from its start),
    // ending a file play that still runs first. Returns 0 when playing started,
    // else an audio::AudioResult.
    int PlayWaveFileMci(const std::string& path, int fromMs, int toMs);

    // Ends the file play and closes the streams; the blocks stay until the
    // next play or StopPlayback.
    void Close();
    // Ends the file play only.
    void CloseMci();

  private:
    struct Output;  // one stream with its block
    using OutputPtr = std::unique_ptr<Output>;

    void OpenLocked();
    void RetireLocked(OutputPtr& out);
    void ReapLocked();
    void QueueLocked(Output* out, int bytes);
    void CloseMciLocked();

    std::mutex mu_;
    OutputPtr mono_;                  // the current request's mono stream
    OutputPtr stereo_;                // the current request's stereo stream
    std::vector<OutputPtr> retired_;  // earlier requests' streams whose block still plays
    bool mciOpen_ = false;            // a file play was started and not yet ended
    int monoResult_ = 0;              // the last open of each stream: 0 or an audio::AudioResult
    int stereoResult_ = 0;
};

// The lifetime of a global record: built at the start of main and destroyed
// after every worker has been joined, which closes its streams.
extern GlobalRecord<AudioPlayer> audioPlayer;

}  // namespace kelvora
