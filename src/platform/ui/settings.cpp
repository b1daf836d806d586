/*
 * Holds the recent file list in memory and mirrors it to persistent storage: construction reads
 * the stored entries, and a change rewrites the whole group. The storage place is process-wide
 * state, so it has to be set before the first list is built.
 */
#include "platform/ui/settings.h"

#include <QSettings>
#include <algorithm>

#include "platform/ui/qt_host.h"

namespace kelvora::ui {
namespace {

struct Store {
    std::string key = "Local AppWizard-Generated Applications";
    std::string folder;  // empty: the user's configuration folder
};

Store& TheStore() {
    static Store* store = new Store;
    return *store;
}

QSettings Open() {
    EnsureQt();
    const Store& s = TheStore();
    if (s.folder.empty()) {
        return QSettings(QString::fromStdString(s.key), QStringLiteral("Kelvora"));
    }
    return QSettings(QString::fromStdString(s.folder + "/Kelvora.ini"), QSettings::IniFormat);
}

}  // namespace

void SetRegistryKey(const std::string& key) {
    TheStore().key = key;
}
void SetSettingsFolder(const std::string& folder) {
    TheStore().folder = folder;
}

RecentFileList::RecentFileList(int size) : size_(std::max(size, 0)) {
    QSettings settings = Open();
    settings.beginGroup(QStringLiteral("Recent File List"));
    // Gaps close up: with only File1 and File3 stored, files_ gets two entries, and the next Save
    // numbers them 1 and 2.
    for (int i = 1; i <= size_; ++i) {
        QString value = settings.value(QStringLiteral("File%1").arg(i)).toString();
        if (!value.isEmpty()) files_.push_back(value.toStdString());
    }
}

void RecentFileList::Add(const std::string& path) {
    if (size_ == 0 || path.empty()) return;
    // With size 4 and a, b, c, d, adding c gives c, a, b, d; adding e then drops d.
    files_.erase(std::remove(files_.begin(), files_.end(), path), files_.end());
    files_.insert(files_.begin(), path);
    if (static_cast<int>(files_.size()) > size_) files_.resize(size_);
    Save();
}

void RecentFileList::Remove(int index) {
    if (index < 0 || index >= static_cast<int>(files_.size())) return;
    files_.erase(files_.begin() + index);
    Save();
}

void RecentFileList::Save() const {
    QSettings settings = Open();
    settings.beginGroup(QStringLiteral("Recent File List"));
    // Empties the group first, or a list shrunk from 4 to 3 would leave File4 behind to be loaded
    // again.
    settings.remove(QString());
    for (size_t i = 0; i < files_.size(); ++i) {
        settings.setValue(QStringLiteral("File%1").arg(i + 1), QString::fromStdString(files_[i]));
    }
}

}  // namespace kelvora::ui
