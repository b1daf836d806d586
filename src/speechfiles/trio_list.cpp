/*
 * Reads the conversation list into memory, finds the conversation that covers a recording's time
 * span, and turns its channel names into speaker and listener texts. `Load` has to run before
 * `Find` can return anything, and a pointer from `Find` refers into the list, so it must not be
 * used after another `Load`.
 */
#include "speechfiles/trio_list.h"

#include "platform/sys/line_reader.h"
#include "platform/sys/program_dir.h"
#include "speechfiles/label_text.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/label_time_stamp.h"

namespace kelvora {

namespace {

// Runs of blanks yield no empty cells, so a name left out in the middle of a line moves the later
// names one channel down.
std::vector<std::string> SplitWhiteSpace(const std::string& line) {
    std::vector<std::string> cells;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        size_t start = pos;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
        if (pos > start) cells.push_back(line.substr(start, pos - start));
    }
    return cells;
}

}  // namespace

std::string TrioListPath() {
    return sys::ConfigDir() + "database-trio-wavlist.txt";
}

bool TrioList::Load(const std::string& path) {
    conversations_.clear();
    sys::LineReader in;
    if (!in.Open(path)) return false;
    std::string line;
    while (in.ReadLine(line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells = SplitWhiteSpace(line);
        if (cells.empty()) continue;
        // Short lines are padded with empty cells, so the fixed indexes below stay in range; extra
        // cells are dropped.
        cells.resize(6);
        TrioConversation conversation;
        // Both stamps take the date of the first cell: "20240105" and "093000" become
        // "20240105-093000-000".
        auto start = ValidLabelTime(cells[0] + "-" + cells[1] + "-000");
        auto end = ValidLabelTime(cells[0] + "-" + cells[2] + "-000");
        // A line with an unreadable stamp stays in the list, but `Find` passes over it.
        conversation.valid = start.has_value() && end.has_value();
        conversation.start = start.value_or(0.0);
        conversation.end = end.value_or(0.0);
        for (int k = 0; k < 3; ++k) conversation.names[k] = cells[3 + k];
        conversations_.push_back(std::move(conversation));
    }
    return true;
}

const TrioConversation* TrioList::Find(double t0, double duration) const {
    for (const TrioConversation& c : conversations_) {
        // The whole span must fit: a conversation from 100 to 200 s does not match `t0` = 190 with
        // `duration` = 20.
        if (c.valid && c.start <= t0 && c.end >= t0 + duration) return &c;
    }
    return nullptr;
}

void AssignParticipants(const TrioConversation& conversation, int channel, std::string& speaker,
                        std::string& listener) {
    if (channel < 1 || channel > 3) return;
    // The channels form a ring: for channel 2, `first` is 3 and `second` is 1.
    int first = channel % 3 + 1;
    int second = first % 3 + 1;
    speaker = CutSjisCopy(conversation.names[channel - 1], kParticipantMax);
    std::string names = conversation.names[first - 1];
    if (!conversation.names[second - 1].empty()) names += "/" + conversation.names[second - 1];
    listener = CutSjisCopy(names, kParticipantMax);
}

}  // namespace kelvora
