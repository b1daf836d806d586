// A main frame with one form view, shown on the offscreen platform, for the
// tests of the window layer. The view records what reaches it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/frame.h"
#include "platform/ui/window.h"

namespace kelvora::ui::testing {

// The window tests never show anything on a desktop, even when run by hand
// under a display: they would wait for a person to answer.
inline const bool kOffscreenPlatform = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The value itself does not matter: initialising the variable sets the environment before a
    // test creates a window. The 1 in the call replaces a platform that is already set.
    return true;
}();

// The scroll, timer, mouse and draw handlers write to one list, so a test can check the order
// between different kinds of messages, for instance "ldown 400 300" before "lup 480 320".
class RecordingView : public FormView {
  public:
    std::vector<std::string> events;
    std::vector<KeyMessage> keys;
    bool consumeEnter = false;
    std::vector<std::pair<int, int>> commands;  // (id, code)

    // The command is recorded and then passed to the base class, so handlers registered through
    // Commands() still run.
    bool OnCommand(int id, int code) override {
        commands.emplace_back(id, code);
        return FormView::OnCommand(id, code);
    }
    // Every key is recorded, but only Enter going down is claimed, and only when the test asks for
    // it; its release is passed on.
    bool PreTranslateMessage(const KeyMessage& key) override {
        keys.push_back(key);
        return consumeEnter && key.kind == KeyKind::kKeyDown && key.vk == vk::kReturn;
    }
    std::vector<PointerMessage> pointers;
    // Entry i belongs to pointers[i]. A value of 3 means three events were recorded before that
    // message, so whatever it caused stands at index 3 or later.
    std::vector<size_t> eventsBeforePointer;  // events.size() when each pointer message came
    void PreTranslatePointer(const PointerMessage& m) override {
        pointers.push_back(m);
        eventsBeforePointer.push_back(events.size());
    }
    std::vector<std::thread::id> timerThreads;
    void OnTimer(int id) override {
        events.push_back("timer " + std::to_string(id));
        timerThreads.push_back(std::this_thread::get_id());
    }
    std::vector<Window*> scrollSenders;  // the control of each scroll notification
    void OnVScroll(int code, int pos, int id, Window* control) override {
        scrollSenders.push_back(control);
        events.push_back("v " + std::to_string(id) + " " + std::to_string(code) + " " +
                         std::to_string(pos));
    }
    void OnHScroll(int code, int pos, int id, Window* control) override {
        scrollSenders.push_back(control);
        events.push_back("h " + std::to_string(id) + " " + std::to_string(code) + " " +
                         std::to_string(pos));
    }
    void OnLButtonDown(unsigned, int x, int y) override {
        events.push_back("ldown " + std::to_string(x) + " " + std::to_string(y));
    }
    void OnLButtonUp(unsigned, int x, int y) override {
        events.push_back("lup " + std::to_string(x) + " " + std::to_string(y));
    }
    // Moves without the left button leave no event, so plain pointer travel does not fill the
    // list.
    void OnMouseMove(unsigned flags, int x, int y) override {
        if (flags & kMkLButton)
            events.push_back("drag " + std::to_string(x) + " " + std::to_string(y));
    }
    bool OnMouseWheel(unsigned, int delta, int x, int y) override {
        events.push_back("wheel " + std::to_string(delta) + " " + std::to_string(x) + " " +
                         std::to_string(y));
        return false;
    }
    // The fill is grey for a selected item and green otherwise, so the state can also be told from
    // the pixels.
    void OnDrawItem(int id, DrawItem& item) override {
        events.push_back("draw " + std::to_string(id) + " " + std::to_string(item.state));
        item.dc->FillSolidRect(
            item.rect, (item.state & kOdsSelected) ? gdi::Rgb(100, 100, 100) : gdi::Rgb(0, 200, 0));
    }
};

class UiTest : public ::testing::Test {
  protected:
    // The frame has to exist before it takes the view, and the messages are pumped last so that
    // showing and sizing have been handled when the test body starts.
    void SetUp() override {
        frame = std::make_unique<FrameWindow>();
        ASSERT_TRUE(frame->Create("Kelvora test"));
        frame->SetView(std::make_unique<RecordingView>());
        // The cast is sound because the view was created as a RecordingView one line above. The
        // frame owns it; this pointer only borrows it and must not be used after TearDown.
        view = static_cast<RecordingView*>(frame->View());
        frame->MoveWindow(0, 30, 800, 600);
        frame->ShowWindow(true);
        PumpMessages(20);
    }
    void TearDown() override { frame.reset(); }

    std::unique_ptr<FrameWindow> frame;
    RecordingView* view = nullptr;
};

}  // namespace kelvora::ui::testing
