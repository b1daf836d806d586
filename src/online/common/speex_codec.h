// The speech codec of the online engine's Speex streams: one encoder and one
// decoder over libspeex, always on the same fixed settings (ultra-wideband,
// 32000 Hz, one channel, quality 8, complexity 2, 40000 bit/s, enhancement on,
// no VAD, VBR or DTX). Each engine holds three: the encoder of the Speex sender
// and the decoders of the two received Speex streams.
//
//   CSpeex codec;
//   codec.ReadConfig(programDir + "config/config-speex.txt");  // settings stay fixed
//   codec.InitEncoder();                                        // frames of 640 samples
//   int bytes = codec.Encode(samples, 3200, packet, sizeof packet);
//   codec.InitDecoder();
//   int got = codec.Decode(packet, bytes, out, 25600 / 2);       // 3200 samples
//
// Samples are 16-bit at 32000 Hz; a packet is one Speex bit stream of any
// number of codec frames, closed by the stream terminator. The codec state is
// made by InitEncoder / InitDecoder and freed by FreeEncoder / FreeDecoder or
// the destructor. One object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kelvora {

class CSpeex {
  public:
    // Band modes of the codec.
    enum BandMode { kNarrowband = 0, kWideband = 1, kUltraWideband = 2 };

    // The settings of one direction of the codec.
    struct Settings {
        int bandMode = kUltraWideband;
        int complexity = 2;
        int quality = 8;
        int bitRate = 40000;  // bit/s
        int vad = 0;
        int vbr = 0;
        int dtx = 0;
        int enhancement = 1;       // decoder only
        int samplingRate = 32000;  // Hz
        int channels = 1;
        int lowMode = 7;
    };
    // Bytes of each bit-stream buffer before a larger packet grows it.
    static constexpr int kBitsBufferBytes = 2000;

    CSpeex();  // no codec state yet
    virtual ~CSpeex();
    CSpeex(const CSpeex&) = delete;
    CSpeex& operator=(const CSpeex&) = delete;

    // Sets the fixed settings, reads the file to its end without taking any
    // value from it, and derives the band modes from the sampling rates.
    // 0, or -1 when the file cannot be opened (the settings are set all the same).
    int ReadConfig(const std::string& path);

    // (Re)creates the codec state with the settings and asks for its frame size.
    void InitEncoder();
    void InitDecoder();
    void FreeEncoder();
    void FreeDecoder();

    // Encodes `count` samples, a codec frame at a time (a last partial frame is
    // padded with silence), into one packet of at most `outMax` bytes; returns
    // its length in bytes (0 without an encoder).
    virtual int Encode(const int16_t* samples, int count, char* out, int outMax);
    // Decodes one packet into at most `maxSamples` samples, rounded and
    // clipped to 16 bits; stops at the end of the stream or at a corrupt
    // frame. Returns the number of samples written (0 without a decoder). A
    // packet larger than the bit buffer grows it (the codec notes this on
    // standard error).
    virtual int Decode(const char* packet, int length, int16_t* out, int maxSamples);

    const Settings& EncoderSettings() const { return encoder_; }
    const Settings& DecoderSettings() const { return decoder_; }
    int EncoderFrameSize() const { return encoderFrameSize_; }  // samples; 0 before InitEncoder
    int DecoderFrameSize() const { return decoderFrameSize_; }  // samples; 0 before InitDecoder

  private:
    struct Codec;  // libspeex state of both directions
    std::unique_ptr<Codec> codec_;
    Settings encoder_;
    Settings decoder_;
    int encoderFrameSize_ = 0;
    int decoderFrameSize_ = 0;
};

}  // namespace kelvora
