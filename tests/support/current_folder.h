// Makes a folder the process's working folder for a scope, for code that
// writes its outputs into the working folder.
//
//   TempFolder tmp;
//   CurrentFolder here(tmp.Path());
//   RunTool();   // writes "results.txt" into tmp
#pragma once

#include <filesystem>
#include <string>

namespace kelvora::testing {

class CurrentFolder {
  public:
    explicit CurrentFolder(const std::string& folder) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(saved_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

  private:
    std::filesystem::path saved_;
};

}  // namespace kelvora::testing
