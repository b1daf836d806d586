/*
 * Builds folder and output names for list jobs by plain string work, without touching the file
 * system.
 */
#include "batch/list_names.h"

#include "batch/batch_lists.h"

namespace kelvora {

std::string FolderLine(const std::vector<std::string>& lines, size_t i) {
    return WithFolderSeparator(i < lines.size() ? TextBeforeTab(lines[i]) : "");
}

std::string ReplaceExtension(std::string_view path, std::string_view suffix) {
    const size_t slash = path.find_last_of("/\\");
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    // A dot before nameStart belongs to a folder, and one at nameStart begins a name like ".wav";
    // neither starts an extension.
    const bool hasExtension = dot != std::string_view::npos && dot > nameStart;
    return std::string(hasExtension ? path.substr(0, dot) : path) + std::string(suffix);
}

}  // namespace kelvora
