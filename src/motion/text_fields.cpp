/*
 * Cuts one table row into fields in a single left-to-right pass, after removing its line ending;
 * the caller chooses the separators, the longest field and what happens to empty fields.
 */
#include "motion/text_fields.h"

namespace kelvora {

std::vector<std::string> SplitRow(std::string_view line, std::string_view separators,
                                  size_t maxLength, EmptyFields empty) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    std::vector<std::string> fields;
    size_t start = 0;
    // The test is <= so that a row ending in a separator yields a last empty field: "a," with
    // kKept gives "a" and "".
    while (start <= line.size()) {
        size_t end = line.find_first_of(separators, start);
        if (end == std::string_view::npos) end = line.size();
        const std::string_view field = line.substr(start, end - start);
        if (empty == EmptyFields::kKept || !field.empty())
            fields.emplace_back(field.substr(0, maxLength));
        start = end + 1;
    }
    // A kept-empty split of "" is one empty field; a row without text has none.
    if (empty == EmptyFields::kKept && line.empty()) fields.clear();
    return fields;
}

}  // namespace kelvora
