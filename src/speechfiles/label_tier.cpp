#include "speechfiles/label_tier.h"

#include <algorithm>
#include <cstring>

#include "base/missing_values.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"
#include "speechfiles/label_text.h"

namespace kelvora {

LabelTier labelTiers[kLabelTierCount];
int nLabelTiers = 0;
int curLabelTier = 0;

bool LabelFile::Open(const std::string& path) {
    Close();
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
}

bool LabelFile::ReadPiece(std::string_view& piece) {
    piece = {};
    if (stream_ == nullptr) return false;
    if (std::fgets(line_.data(), static_cast<int>(line_.size()), stream_) == nullptr) return false;
    piece = std::string_view(line_.data(), std::strlen(line_.data()));
    if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
    while (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    return true;
}

bool LabelFile::ReadRest(std::string& bytes) {
    bytes.clear();
    if (stream_ == nullptr) return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), stream_)) > 0) bytes.append(buffer, n);
    return !bytes.empty();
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
    nLabels = 0;
    baseName = CutSjisCopy(std::string(name) + "-new", kBaseNameMax);
    labelFolder = CutSjisCopy(folder, kLabelFolderMax);
    globaltime = time;
}

void LabelTier::DeleteLabel(int index) {
    if (nLabels <= 0) return;
    int last = nLabels - 1;
    int at = std::clamp(index, 0, last);
    ForEachLabelArray([at, last](auto& column) {
        std::move(column.begin() + at + 1, column.begin() + last + 1, column.begin() + at);
    });
    nLabels = last;
}

void LabelTier::InsertLabel(float start, float end, int index, std::string_view base) {
    if (index < 0 || index >= capacity - 1 || nLabels >= capacity) return;
    int at = index;
    if (at < nLabels) {
        int count = nLabels;
        ForEachLabelArray([at, count](auto& column) {
            std::move_backward(column.begin() + at, column.begin() + count,
                               column.begin() + count + 1);
        });
    } else {
        at = nLabels;
    }
    ResetLabel(at);
    filebase[at] = CutSjisCopy(base, kFileBaseMax);
    ti[at] = start;
    tf[at] = end;
    if (globaltime > 0) {
        orig_ti[at] = start + globaltime;
        orig_tf[at] = end + globaltime;
    }
    speakerNo[at] = 1;
    vqFeatures[at].fill(kMissingTrackValue);
    f0Features[at].fill(kMissingTrackValue);
    lsti[at] = start;
    lstf[at] = end;
    if (at > 0) {
        lsti[at - 1] = ti[at - 1];
        lstf[at - 1] = tf[at - 1];
    }
    ++nLabels;
}

std::string LabelTier::GetBaseName(std::string_view path) {
    std::string name = sys::FileNameOf(path);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    CutSjisText(name, kPathNameMax);
    return name;
}

std::string GetFileExtension(std::string_view path) {
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return "";
    size_t separator = path.find_last_of("/\\");
    if (separator != std::string_view::npos && separator > dot) return "";
    std::string_view extension = path.substr(dot);
    if (extension.size() >= 8) return "";
    return std::string(extension);
}

int GetFolderOfPath(std::string_view path, std::string& out) {
    out.assign(path);
    size_t separator = path.find_last_of("/\\");
    if (separator == std::string_view::npos || separator == 0) return 0;
    out.resize(separator + 1);
    return static_cast<int>(separator);
}

}  // namespace kelvora
