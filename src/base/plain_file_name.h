// A file name taken from content (a list, a table, a job file) reduced to a
// plain name in the folder it is written to, so that "../x", an absolute path
// or a name with separators cannot write elsewhere:
//
//   const std::string name = PlainFileName(cell);   // "../x" gives "x"
//   if (name.empty()) ...                            // nothing usable
#pragma once

#include <string>
#include <string_view>

namespace kelvora {

// The part after the last '/' or '\\'; "" when nothing usable is left (an
// empty name, "." or ".."). The byte after a Shift_JIS lead byte is part of
// its character and never a separator.
std::string PlainFileName(std::string_view name);

}  // namespace kelvora
