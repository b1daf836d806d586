// The program's registry: the recently-used file list, kept with QSettings under
// the registry key and the program name ("Local AppWizard-Generated
// Applications", "Kelvora"), as the entries "File1" ... "FileN" of the group
// "Recent File List".
//
//   ui::SetRegistryKey("Local AppWizard-Generated Applications");
//   ui::RecentFileList mru(4);      // loads the stored entries
//   mru.Add("/data/a.wav");         // moves to the front, stores at once
#pragma once

#include <string>
#include <vector>

namespace kelvora::ui {

void SetRegistryKey(const std::string& key);
// Keeps the settings as an INI file in this folder instead of the user's
// configuration folder (tests).
void SetSettingsFolder(const std::string& folder);

class RecentFileList {
  public:
    explicit RecentFileList(int size);
    int Size() const { return size_; }
    const std::vector<std::string>& Files() const { return files_; }
    void Add(const std::string& path);
    void Remove(int index);

  private:
    void Save() const;
    int size_;
    std::vector<std::string> files_;
};

}  // namespace kelvora::ui
