/*
 * Keeps one list of entries, each covering an inclusive id range and one notification code and
 * holding either a command handler or an update handler. Registration appends; Dispatch,
 * HasHandler and Update look entries up through Find, which scans from the newest back.
 */
#include "platform/ui/commands.h"

namespace kelvora::ui {

void CommandMap::On(int id, Handler handler) {
    OnRange(id, id, [h = std::move(handler)](int) { h(); });
}

void CommandMap::OnRange(int first, int last, RangeHandler handler) {
    entries_.push_back(Entry{first, last, 0, std::move(handler), {}});
}

void CommandMap::OnNotify(int id, int code, Handler handler) {
    entries_.push_back(Entry{id, id, code, [h = std::move(handler)](int) { h(); }, {}});
}

void CommandMap::OnUpdate(int id, UpdateHandler update) {
    OnUpdateRange(id, id, std::move(update));
}

void CommandMap::OnUpdateRange(int first, int last, UpdateHandler update) {
    entries_.push_back(Entry{first, last, 0, {}, std::move(update)});
}

// The latest matching entry wins, so that a later registration replaces an earlier one.
const CommandMap::Entry* CommandMap::Find(int id, int code, bool wantUpdate) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (id < it->first || id > it->last || it->code != code) continue;
        // An entry of the other kind is passed over, so OnUpdate(5) registered after On(5) does
        // not hide the command handler of id 5.
        if (wantUpdate ? static_cast<bool>(it->update) : static_cast<bool>(it->handler)) {
            return &*it;
        }
    }
    return nullptr;
}

bool CommandMap::Dispatch(int id, int code) const {
    const Entry* e = Find(id, code, false);
    if (e == nullptr) return false;
    RangeHandler handler = e->handler;  // the handler may change the table
    handler(id);
    return true;
}

bool CommandMap::HasHandler(int id, int code) const {
    return Find(id, code, false) != nullptr;
}

bool CommandMap::Update(CommandUi& ui) const {
    const Entry* e = Find(ui.id, 0, true);
    if (e == nullptr) return false;
    // Copied as in Dispatch: a registration made inside the handler can reallocate entries_ and
    // destroy the function that is still running.
    UpdateHandler update = e->update;
    update(ui);
    return true;
}

}  // namespace kelvora::ui
