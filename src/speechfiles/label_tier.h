// A label tier: one time-aligned transcription of a recording, held as parallel
// arrays of `capacity` labels. A label is an index from 0 to nLabels - 1 into
// every per-label array; inserting or deleting shifts every array by one place,
// so each column always stays with its label.
//
//   LabelTier& tier = labelTiers[curLabelTier];
//   tier.CreateNew("20210315-101500-000", "/data/labels/", 0.0, 4000);
//   tier.InsertLabel(1.25f, 2.5f, tier.nLabels, "20210315-101500-000");
//   tier.text1[0] = CutSjisCopy(text, kLabelTextMax);
//   std::string path = "/data/labels/out";
//   tier.WriteCtrFile(path, 0, 0);          // path becomes ".../out.ctr"
//   tier.ReadLabelFile(path, 0, 0.0);       // read back into a fresh tier
//
// Texts are Shift_JIS bytes. Each string field has the size limit below; code that
// stores into a field keeps within it (CutSjisText, CutSjisCopy in label_text.h).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "speechfiles/label_text.h"

namespace kelvora {

constexpr int kLabelTierCount = 32;       // tiers the program keeps
constexpr int kReadTierCapacity = 8000;   // labels allocated before a file is read
constexpr size_t kBaseNameMax = 127;      // LabelTier::baseName
constexpr size_t kLabelFolderMax = 1023;  // LabelTier::labelFolder
constexpr size_t kExtMax = 147;           // LabelTier::ext
constexpr size_t kFileBaseMax = 255;      // filebase, orig_filebase
constexpr size_t kLabelTextMax = 1535;    // text1, text2
constexpr size_t kLabelColumnMax = 255;   // labelColumns
constexpr size_t kParticipantMax = 63;    // speaker, listener
constexpr size_t kPathNameMax = 511;      // LabelTier::GetBaseName
constexpr int kStringColumnCount = 5;     // pred_sa, pred_vq, pred_tone, tone_text, pred_dur
constexpr int kLabelColumnCount = 6;      // entry 0 unused, 1..5 are label1..label5
constexpr int kVqFeatureCount = 40;
constexpr int kF0FeatureCount = 22;  // entry 0 unused

// Entries of LabelTier::stringColumns.
enum StringColumn { kPredSa = 0, kPredVq = 1, kPredTone = 2, kToneText = 3, kPredDur = 4 };

// Entries of LabelTier::f0Features, named after the ".ctr" columns written
// from them. Entry 0 is not used; entry 21 moves with its label but is never
// written. The segment analysis stores semitones x 100 (slopes: semitones per
// frame x 100).
struct F0Entry {
    enum : int {
        f0avg2a = 1,
        f0tgt2a = 2,
        f0slp2a = 3,
        f0tgt3c = 4,
        f0slp_begin = 5,
        f0avg2b = 6,
        f0tgt2b = 7,
        f0slp2b = 8,
        f0prev = 9,
        f0_mean = 10,
        f0_median = 11,
        f0_max = 12,
        f0_min = 13,
        f0_std = 14,
        f0avg1 = 15,
        f0med1 = 16,
        f0tgt1 = 17,
        f0slp1 = 18,
        f0med2a = 19,
        f0med2b = 20
    };
};

// Entries of LabelTier::vqFeatures, named after their ".ctr" columns. Entries
// 0, 1, 2, 9 and 35 to 39 are not written to files.
struct VqEntry {
    enum : int {
        a1a3_mean = 3,
        power_max = 4,
        f1f3syn_mean = 5,
        cnt_aspfrm = 6,
        cnt_vffrm = 7,
        cnt_aperfrm = 8,
        a1a3_std = 10,
        cnt_pressedfrm = 11,
        cnt_perfrm = 12,
        h1a1r_mean = 13,
        h1a1r_stdev = 14,
        breathpow_mean = 15,
        f1median = 16,
        f2median = 17,
        f3median = 18,
        f4median = 19,
        power_mean = 20,
        f0_peakpos = 21,
        f0_peakfall = 22,
        f1f4syn_mean = 23,
        h1a3r_mean = 24,
        h1a3r_stdev = 25,
        a1a2r_mean = 26,
        a1a4r_mean = 27,
        a1a5r_mean = 28,
        hnr_mean0 = 29  // hnr_mean[0]; [k] is 29 + k
    };
};

// The label file a reader is working through. It belongs to one tier: a copy of a
// tier never shares or copies an open file.
class LabelFile {
  public:
    // A line is read in pieces of at most this many bytes; a longer line goes on in
    // the next piece.
    static constexpr size_t kPieceBytes = 4095;

    LabelFile() = default;
    ~LabelFile() { Close(); }
    LabelFile(const LabelFile&) {}
    LabelFile& operator=(const LabelFile&) { return *this; }

    // Opens a regular file for reading; false when it cannot be opened.
    bool Open(const std::string& path);
    // Takes over a stream opened elsewhere (closed by this object).
    void Adopt(std::FILE* stream);
    void Close();
    bool IsOpen() const { return stream_ != nullptr || fromText_; }

    // Reads the next piece of a line without its line end: "\n" or "\r\n"; in a
    // file without any line feed (old Macintosh editors) a carriage return. A
    // run of carriage returns before the line end counts as one; elsewhere a
    // carriage return is text. A NUL byte ends the piece's text. `piece`
    // views this object's line buffer and is valid until the next read. False
    // at the end of the file.
    bool ReadPiece(std::string_view& piece);
    // Reads the rest of the file as raw bytes (NUL bytes included); false when
    // nothing could be read.
    bool ReadRest(std::string& bytes);
    // Reads the whole file and finds its encoding (DetectLabelFileEncoding); a
    // Unicode file is decoded into Shift_JIS, characters without a Shift_JIS
    // form becoming "？" (counted in `replaced`). Reading goes on from that
    // text; a Shift_JIS file is read as it is.
    LabelFileEncoding DecodeText(int& replaced);

    // Cells of the row being parsed, kept between reads so that their buffers are
    // reused. Scratch space of the readers.
    std::array<std::string, 17> cells;

  private:
    // The next byte of the file or of the decoded text (EOF at the end), and
    // one byte given back.
    int GetByte();
    void UngetByte(int c);
    // True when the file (from the current position) has carriage returns and
    // no line feed; found out once per file.
    bool CarriageReturnsEndLines();

    std::FILE* stream_ = nullptr;
    std::string text_;  // decoded text read instead of the file
    size_t textPos_ = 0;
    bool fromText_ = false;
    bool lineEndsKnown_ = false;
    bool crLineEnds_ = false;
    std::array<char, kPieceBytes + 1> line_{};
};

struct LabelTier {
    LabelFile file;  // the label file being read (opened by ReadLabelFile)

    std::string baseName;     // the label file's name without folder and extension
    std::string labelFolder;  // first cell of the ".ctr" header line
    std::string ext;          // extension of the last label file read, without the dot
    double globaltime = 0.0;  // wall-clock time of the recording's start, s; 0 when unset
    int32_t nLabels = 0;

    // Per-label arrays, `capacity` elements each.
    std::vector<float> ti, tf;             // start and end in the recording, s; -1 unset
    std::vector<double> orig_ti, orig_tf;  // start and end in the source recording, s
    std::vector<float> lsti, lstf;         // the label's last syllable, s
    std::vector<int32_t> speakerNo;
    std::vector<int32_t> sortIndex;                    // a permutation of label indices
    std::vector<std::string> speaker, listener;        // kParticipantMax
    std::vector<std::string> filebase, orig_filebase;  // kFileBaseMax
    std::vector<std::string> text1, text2;             // kLabelTextMax
    std::vector<std::array<std::string, kStringColumnCount>> stringColumns;  // no limit
    std::vector<std::array<std::string, kLabelColumnCount>> labelColumns;    // kLabelColumnMax
    std::vector<std::array<int16_t, kVqFeatureCount>> vqFeatures;            // -10000 missing
    std::vector<std::array<int16_t, kF0FeatureCount>> f0Features;            // -10000 missing

    int32_t modified = 0;  // 1 after an edit
    int32_t capacity = 0;

    // The last file read with ReadLabelFile, and what its reader could not
    // take: label rows beyond `capacity` (the tier holds only the first ones,
    // so saving over that file would lose the others) and rows skipped for
    // their times. Both 0 after a read that took every row.
    std::string readPath;
    int32_t droppedRows = 0;
    int32_t skippedRows = 0;
    // The encoding of that file (".ctr" files only; others count as
    // Shift_JIS). A tier read from UTF-8 is written as UTF-8 again. `unmapped`:
    // its characters without a Shift_JIS form, each held as "？".
    LabelFileEncoding fileEncoding = LabelFileEncoding::kShiftJis;
    int32_t unmapped = 0;
    // Rows a read with a negative offset moved to end before 0 (not taken).
    int32_t shiftedOutRows = 0;

    // Allocates every per-label array for `capacity` labels, releasing what the tier
    // held before: times, speakerNo and sortIndex -1, strings empty, features -1.
    // Clears `modified`; nLabels is kept but never left above `capacity`.
    void Allocate(int capacity);
    // Releases the labels; nLabels and capacity become 0. Names, globaltime and
    // modified stay.
    void Free();
    // An empty tier named name + "-new".
    void CreateNew(std::string_view name, std::string_view folder, double globaltime, int capacity);

    // Removes label `index` (an index at or past the last label removes the last).
    void DeleteLabel(int index);
    // Inserts a label before `index`, or appends it when `index` >= nLabels. Refused
    // when `index` is negative or not below capacity - 1, or when the tier is full.
    void InsertLabel(float ti, float tf, int index, std::string_view filebase);

    // The file name of `path` without folder and extension, at most 511 bytes.
    static std::string GetBaseName(std::string_view path);

    // Reads a label file (by its extension) into the tier; 1 when it cannot be
    // opened (the tier is then unchanged), 2 when no reader knows its extension
    // (compared exactly; nothing is read), else 0. `channel` picks a side of
    // two-sided formats ('L', 'R', 0 for none); a negative channel re-reads into
    // the tier as it is. `time` is the recording's global start time in s (0 unset).
    int ReadLabelFile(const std::string& path, signed char channel, double time);

    // Readers of the other transcription formats (txt_file.cpp ... textgrid_file.cpp).
    // Each reads the open `file` into the tier from label 0, never past
    // `capacity`, and closes the file. `channel` picks the side of two-sided
    // transcriptions ('L' or 'R').
    void ReadTxtFile(signed char channel);
    void ReadTrsFile();
    void ReadStmFile();
    void ReadLcfFile();
    void ReadLabFile();
    void ReadEspFile();
    void ReadTrnFile(signed char channel);
    void ReadLabsFile();
    void ReadSegFile();
    void ReadTextGridFile();

    // Transcriber files of the tier (trs_writer.cpp); 1 when a file cannot be
    // opened, else 0. ".trs" is appended to a path without an extension.
    int WriteTrsFile(std::string& path);
    // The same with the labels' last syllables and second texts.
    int WriteTrsLastSyllables(std::string& path);
    // For a tier named "<name>.np": writes "<name>.trs" in the current folder from
    // the duration table "<name>.dur" in `dataFolder`; 0 at once for other tiers,
    // 1 when the table and 2 when the output cannot be opened.
    int WriteTrsFromDurTable(const std::string& dataFolder);

    // Reads the rows of the open `file` into the tier, times shifted by `offset` s;
    // an offset other than 0 appends to the labels already held. Closes the file.
    void ReadCtrFile(double offset);

    // Writes the tier as a ".ctr" file (".ctr" is appended to `path` unless it ends
    // so); feature columns when `featureFlag` is 1; appends when `appendFlag` is
    // set. Removes tabs and line ends from the stored texts and label columns.
    // 1 when the file cannot be written, else 0.
    int WriteCtrFile(std::string& path, int featureFlag, int appendFlag);

    // Writes the labels that start within [from, to] s with times relative to
    // `from`; feature columns in mode 1; mode -1 leaves out labels whose text1 is
    // empty or "＃". Clips the written labels' stored times to the range.
    // 1 when the file cannot be written, else 0.
    int WriteCtrRange(std::string& path, int mode, float from, float to);

    // Applies `f` to every per-label array that moves with its label (all of them
    // but sortIndex).
    template <class F>
    void ForEachLabelArray(F&& f) {
        f(ti), f(tf), f(orig_ti), f(orig_tf), f(lsti), f(lstf), f(speakerNo);
        f(speaker), f(listener), f(filebase), f(orig_filebase), f(text1), f(text2);
        f(stringColumns), f(labelColumns), f(vqFeatures), f(f0Features);
    }

    // Gives label `index` the values Allocate gives every label.
    void ResetLabel(int index);
};

extern LabelTier labelTiers[kLabelTierCount];
extern int nLabelTiers;   // tiers in use
extern int curLabelTier;  // index of the current tier

// The extension of `path` with its dot ("" when the file name has no dot or the
// extension with its dot is 8 characters or longer).
std::string GetFileExtension(std::string_view path);

// `out` = the folder part of `path` up to and including its last separator, when
// one stands after the first character; returns that separator's position, or 0
// (and `out` = the whole path) when there is none.
int GetFolderOfPath(std::string_view path, std::string& out);

}  // namespace kelvora
