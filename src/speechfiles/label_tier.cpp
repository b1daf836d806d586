/*
 * Reads label files in line pieces and keeps a tier's labels in parallel arrays. LabelFile takes
 * its bytes from a stream or, once DecodeText has run, from a string in memory; `fromText_` tells
 * which, and all reads go on from the current position. DecodeText therefore belongs before the
 * first ReadPiece, while the byte-order mark is still unread. LabelTier sizes and shifts its
 * columns through ForEachLabelArray, so an index means the same label in each of them; `sortIndex`
 * is sized separately and is not updated by inserting or deleting.
 */
#include "speechfiles/label_tier.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/missing_values.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"
#include "speechfiles/label_text.h"

namespace kelvora {

LabelTier labelTiers[kLabelTierCount];
int nLabelTiers = 0;
int curLabelTier = 0;

bool LabelFile::Open(const std::string& path) {
    // The earlier file is closed first, so after a failed open nothing is left to read.
    Close();
    // On some systems fopen also succeeds on a folder, hence this test.
    if (!sys::IsRegularFile(path)) return false;
    stream_ = std::fopen(path.c_str(), "rb");
    return stream_ != nullptr;
}

void LabelFile::Adopt(std::FILE* stream) {
    Close();
    stream_ = stream;
}

void LabelFile::Close() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    text_.clear();
    textPos_ = 0;
    fromText_ = false;
    lineEndsKnown_ = false;
    crLineEnds_ = false;
}

int LabelFile::GetByte() {
    // The cast keeps the byte FF (255) apart from EOF (-1), as getc does.
    if (fromText_)
        return textPos_ < text_.size() ? static_cast<unsigned char>(text_[textPos_++]) : EOF;
    return stream_ != nullptr ? std::getc(stream_) : EOF;
}

void LabelFile::UngetByte(int c) {
    // At the end GetByte did not advance, so stepping back here would deliver the last byte again.
    if (c == EOF) return;
    if (fromText_) {
        --textPos_;
    } else {
        std::ungetc(c, stream_);
    }
}

bool LabelFile::CarriageReturnsEndLines() {
    if (lineEndsKnown_) return crLineEnds_;
    lineEndsKnown_ = true;
    bool sawLf = false;
    bool sawCr = false;
    if (fromText_) {
        sawLf = text_.find('\n', textPos_) != std::string::npos;
        sawCr = text_.find('\r', textPos_) != std::string::npos;
    } else if (stream_ != nullptr) {
        // Looks ahead for the first line feed, then goes back.
        const long long start = ftello(stream_);
        char buffer[65536];
        size_t n;
        // One line feed settles the answer, so the scan stops at the first block that has one.
        while (!sawLf && (n = std::fread(buffer, 1, sizeof buffer, stream_)) > 0) {
            sawLf = std::memchr(buffer, '\n', n) != nullptr;
            sawCr = sawCr || std::memchr(buffer, '\r', n) != nullptr;
        }
        // Going back also clears the end-of-file state that a scan to the end leaves on the
        // stream.
        fseeko(stream_, start, SEEK_SET);
    }
    crLineEnds_ = sawCr && !sawLf;
    return crLineEnds_;
}

bool LabelFile::ReadPiece(std::string_view& piece) {
    piece = {};
    if (stream_ == nullptr && !fromText_) return false;
    // A file without any line feed ends its lines with carriage returns; in any
    // other file a carriage return ends a line only before a line feed.
    const bool crEnds = CarriageReturnsEndLines();
    size_t n = 0;
    bool any = false;
    int c;
    // The length is tested before a byte is taken, so none is lost between pieces: a line of 5000
    // bytes comes as 4095 and then 905.
    while (n < kPieceBytes && (c = GetByte()) != EOF) {
        any = true;
        if (c == '\n') break;
        if (c == '\r') {
            // In "a\r\r\n" the run of two ends the line with its line feed, giving "a". In "a\rb"
            // the "b" is given back and, if the file has line feeds, the carriage return is stored
            // as text.
            size_t run = 1;
            int next;
            while ((next = GetByte()) == '\r') ++run;
            if (next != '\n') UngetByte(next);
            if (crEnds || next == '\n' || next == EOF) break;
            for (size_t k = 0; k < run && n < kPieceBytes; ++k)
                line_[n++] = '\r';  // text of the line
            continue;
        }
        line_[n++] = static_cast<char>(c);
    }
    // `any` tells an empty line, which is a piece of length 0, from the end of the file.
    if (!any) return false;
    line_[n] = '\0';
    piece = std::string_view(line_.data(), std::strlen(line_.data()));
    return true;
}

bool LabelFile::ReadRest(std::string& bytes) {
    bytes.clear();
    if (fromText_) {
        bytes = text_.substr(textPos_);
        textPos_ = text_.size();
        return !bytes.empty();
    }
    if (stream_ == nullptr) return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), stream_)) > 0) bytes.append(buffer, n);
    return !bytes.empty();
}

LabelFileEncoding LabelFile::DecodeText(int& replaced) {
    replaced = 0;
    // A second call also answers kShiftJis, so the caller has to keep the first result.
    if (stream_ == nullptr || fromText_) return LabelFileEncoding::kShiftJis;
    std::string bytes;
    ReadRest(bytes);
    std::fclose(stream_);
    stream_ = nullptr;
    const LabelFileEncoding encoding = DetectLabelFileEncoding(bytes);
    text_ = encoding == LabelFileEncoding::kShiftJis
                ? std::move(bytes)
                : LabelFileTextToShiftJis(bytes, encoding, replaced);
    textPos_ = 0;
    // Set for Shift_JIS too, since the stream has been used up and closed.
    fromText_ = true;
    // An answer found in the raw bytes need not hold for the decoded text, so it is found again.
    lineEndsKnown_ = false;
    return encoding;
}

void LabelTier::ResetLabel(int i) {
    ti[i] = tf[i] = lsti[i] = lstf[i] = -1.0f;
    orig_ti[i] = orig_tf[i] = -1.0;
    speakerNo[i] = -1;
    sortIndex[i] = -1;
    speaker[i].clear();
    listener[i].clear();
    filebase[i].clear();
    orig_filebase[i].clear();
    text1[i].clear();
    text2[i].clear();
    for (auto& s : stringColumns[i]) s.clear();
    for (auto& s : labelColumns[i]) s.clear();
    vqFeatures[i].fill(-1);
    f0Features[i].fill(-1);
}

void LabelTier::Allocate(int newCapacity) {
    // Free sets nLabels to 0, so the count is saved first. With 50 labels and a new capacity of 20
    // it becomes 20, but those labels hold only unset values.
    int keptCount = nLabels;
    Free();
    capacity = std::max(newCapacity, 0);
    size_t n = static_cast<size_t>(capacity);
    ForEachLabelArray([n](auto& column) { column.resize(n); });
    sortIndex.resize(n);
    for (int i = 0; i < capacity; ++i) ResetLabel(i);
    nLabels = std::clamp(keptCount, 0, capacity);
    modified = 0;
}

void LabelTier::Free() {
    ForEachLabelArray([](auto& column) {
        column.clear();
        // clear() alone would keep the memory reserved.
        column.shrink_to_fit();
    });
    sortIndex.clear();
    sortIndex.shrink_to_fit();
    nLabels = 0;
    capacity = 0;
}

void LabelTier::CreateNew(std::string_view name, std::string_view folder, double time,
                          int newCapacity) {
    Allocate(newCapacity);
    // Allocate keeps the old count, which would show as unset labels in the new tier.
    nLabels = 0;
    baseName = CutSjisCopy(std::string(name) + "-new", kBaseNameMax);
    labelFolder = CutSjisCopy(folder, kLabelFolderMax);
    globaltime = time;
}

void LabelTier::DeleteLabel(int index) {
    if (nLabels <= 0) return;
    int last = nLabels - 1;
    // A negative index removes the first label.
    int at = std::clamp(index, 0, last);
    ForEachLabelArray([at, last](auto& column) {
        // With 5 labels and index 1, entries 2 to 4 move to 1 to 3. Slot 4 keeps leftovers, which
        // lie outside the count until InsertLabel resets that slot.
        std::move(column.begin() + at + 1, column.begin() + last + 1, column.begin() + at);
    });
    nLabels = last;
}

void LabelTier::InsertLabel(float start, float end, int index, std::string_view base) {
    // A tier below its capacity has the one free slot that the shift needs.
    if (index < 0 || index >= capacity - 1 || nLabels >= capacity) return;
    int at = index;
    if (at < nLabels) {
        int count = nLabels;
        ForEachLabelArray([at, count](auto& column) {
            // The ranges overlap towards higher indices, so the move starts at the last label;
            // from the front it would overwrite labels not yet moved.
            std::move_backward(column.begin() + at, column.begin() + count,
                               column.begin() + count + 1);
        });
    } else {
        // An index past the end leaves no gap: index 7 with 3 labels becomes 3.
        at = nLabels;
    }
    ResetLabel(at);
    filebase[at] = CutSjisCopy(base, kFileBaseMax);
    ti[at] = start;
    tf[at] = end;
    // Without a known start time the source times stay at -1.
    if (globaltime > 0) {
        orig_ti[at] = start + globaltime;
        orig_tf[at] = end + globaltime;
    }
    speakerNo[at] = 1;
    vqFeatures[at].fill(kMissingTrackValue);
    f0Features[at].fill(kMissingTrackValue);
    lsti[at] = start;
    lstf[at] = end;
    // The label before gets its whole span as its last syllable, replacing the times held there.
    if (at > 0) {
        lsti[at - 1] = ti[at - 1];
        lstf[at - 1] = tf[at - 1];
    }
    ++nLabels;
}

std::string LabelTier::GetBaseName(std::string_view path) {
    std::string name = sys::FileNameOf(path);
    size_t dot = name.rfind('.');
    // Only the last extension goes: "x.tar.gz" gives "x.tar".
    if (dot != std::string::npos) name.resize(dot);
    CutSjisText(name, kPathNameMax);
    return name;
}

std::string GetFileExtension(std::string_view path) {
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return "";
    size_t separator = path.find_last_of("/\\");
    // The dot belongs to a folder here, as in "/a.b/c".
    if (separator != std::string_view::npos && separator > dot) return "";
    std::string_view extension = path.substr(dot);
    // The dot counts: ".ctr" has 4 bytes and passes, ".TextGrid" has 9 and gives "".
    if (extension.size() >= 8) return "";
    return std::string(extension);
}

int GetFolderOfPath(std::string_view path, std::string& out) {
    out.assign(path);
    size_t separator = path.find_last_of("/\\");
    // For "/data/a.ctr" the result is 5 and `out` is "/data/", one byte longer; "/a.ctr" gives 0
    // and the whole path.
    if (separator == std::string_view::npos || separator == 0) return 0;
    out.resize(separator + 1);
    return static_cast<int>(separator);
}

}  // namespace kelvora
