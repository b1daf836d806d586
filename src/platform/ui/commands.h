// Command routing: a table from command id (menu item, toolbar button,
// accelerator, button click) to its handler and to its update handler, which
// decides the item's check mark, enabled state and text when a menu opens.
// Each window and the application own one (Window::Commands,
// Application::Commands); the frame asks the view first, then the application.
// An id without a handler anywhere is shown disabled.
//
//   view.Commands().On(32807, [this] { OnShowWaveform(); });
//   view.Commands().OnUpdate(32807, [this](ui::CommandUi& ui) { ui.SetCheck(showWaveform); });
//   view.Commands().OnRange(7000, 7011, [this](int id) { OnJogButton(id); });
//   view.Commands().OnNotify(1603, ui::kEnKillFocus, [this] { ... });
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::ui {

// The state an update handler gives a menu item or toolbar button.
struct CommandUi {
    int id = 0;
    bool enabled = true;
    bool enableSet = false;  // Enable was called; otherwise a command handler decides
    int check = 0;           // 0 none, 1 checked
    bool radio = false;
    std::optional<std::string> text;  // Shift_JIS; unset keeps the item's text

    void Enable(bool on = true) {
        enabled = on;
        enableSet = true;
    }
    void SetCheck(int c = 1) { check = c; }
    void SetRadio(bool on = true) {
        radio = true;
        check = on ? 1 : 0;
    }
    void SetText(std::string_view t) { text = std::string(t); }
};

class CommandMap {
  public:
    using Handler = std::function<void()>;
    using RangeHandler = std::function<void(int id)>;
    using UpdateHandler = std::function<void(CommandUi&)>;

    // A handler for command id (notification code 0). A later entry for the same
    // id replaces the earlier one.
    void On(int id, Handler handler);
    void OnRange(int first, int last, RangeHandler handler);
    // A handler for a control notification (code other than 0).
    void OnNotify(int id, int code, Handler handler);
    void OnUpdate(int id, UpdateHandler update);
    void OnUpdateRange(int first, int last, UpdateHandler update);  // ui.id tells which

    // Runs the handler of (id, code); false when there is none.
    bool Dispatch(int id, int code = 0) const;
    bool HasHandler(int id, int code = 0) const;
    // Runs the update handler of ui.id; false when there is none.
    bool Update(CommandUi& ui) const;

  private:
    struct Entry {
        int first = 0;
        int last = 0;
        int code = 0;
        RangeHandler handler;
        UpdateHandler update;
    };
    const Entry* Find(int id, int code, bool wantUpdate) const;
    std::vector<Entry> entries_;
};

}  // namespace kelvora::ui
