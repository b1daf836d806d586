// The list of three-person conversations, "database-trio-wavlist.txt" in the
// program's "config/" folder: one conversation per line, six cells separated by
// white space: date (yyyymmdd), start and end time (hhmmss each), and the names of
// the participants recorded on channels 1, 2 and 3. Lines beginning with '#' and
// empty lines are skipped. The ".ctr" reader uses it to name the speaker and the
// listeners of labels read from a channel recording ("...-c02").
//
//   TrioList list;
//   list.Load(TrioListPath());                      // missing list: no conversations
//   if (const TrioConversation* c = list.Find(t0, duration))
//       AssignParticipants(*c, channel, speaker, listener);
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kelvora {

struct TrioConversation {
    bool valid = false;  // both stamps read as valid times
    double start = 0.0;  // local time, s since 1970
    double end = 0.0;
    std::array<std::string, 3> names;  // channels 1, 2, 3
};

// ConfigDir() + "database-trio-wavlist.txt".
std::string TrioListPath();

class TrioList {
  public:
    // Reads the list; false when it cannot be opened (the list is then empty).
    bool Load(const std::string& path);

    // The first conversation, in file order, that starts at or before `t0` and
    // ends at or after `t0` + `duration` (s); nullptr when none does.
    const TrioConversation* Find(double t0, double duration) const;

    const std::vector<TrioConversation>& Conversations() const { return conversations_; }

  private:
    std::vector<TrioConversation> conversations_;
};

// For channel 1..3: speaker = the channel's name; listener = the name of channel
// c mod 3 + 1, then "/" and the name of the channel after it when that is not
// empty. Other channels leave both untouched. Names are cut to 63 bytes.
void AssignParticipants(const TrioConversation& conversation, int channel, std::string& speaker,
                        std::string& listener);

}  // namespace kelvora
