// The audio in/out configuration dialog on the offscreen platform: opened
// modally and answered by the scripted responder, with the user's actions
// played on its controls while it is open and the controls read back.
#include "view/online/config_recsound_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "analysis/record/feat_extr.h"
#include "base/worker_registry.h"
#include "online/engine/rec_sound.h"
#include "online/tracker/online_streams.h"
#include "platform/ui/responder.h"
#include "view/view_fixture.h"
#include "view/window/main_config.h"

namespace kelvora {
namespace {

// What a control shows: its place, and its text (a list: the chosen item's
// text, "" for none; a check box: "1" or "0").
struct Shown {
    gdi::Rect place;
    std::string text;
};

// The dialog with a test's actions played on it while it is open.
class ScriptedConfigDialog : public CConfigRecSound {
  public:
    using CConfigRecSound::CConfigRecSound;
    std::function<void(ScriptedConfigDialog&)> actions;

    bool OnInitDialog() override {
        // The base class sets up the dialog first, so the actions find its controls filled. They
        // run inside DoModal, while the dialog is open.
        CConfigRecSound::OnInitDialog();
        if (actions) actions(*this);
        return true;
    }
    Shown Show(int id) const {
        ui::Window* control = GetDlgItem(id);
        // A missing control reads as "(none)", which differs from the empty text of a list with
        // nothing chosen, so a wrong id fails a text check instead of crashing.
        if (control == nullptr) return {{}, "(none)"};
        Shown s{control->GetWindowRect(), control->GetWindowText()};
        if (auto* list = dynamic_cast<ui::ComboBox*>(control)) {
            const int item = list->GetCurSel();
            // Only check boxes report their state as text. Buttons of another kind keep the window
            // text read above.
            s.text = item < 0 ? "" : list->GetLBText(item);
        } else if (auto* box = dynamic_cast<ui::Button*>(control);
                   box != nullptr && box->Kind() == ui::ButtonKind::kCheckBox) {
            s.text = std::to_string(box->GetCheck());
        }
        return s;
    }
    std::string Text(int id) const { return Show(id).text; }
    gdi::Rect Place(int id) const { return Show(id).place; }
    // The user's actions.
    void Choose(int id, const std::string& item) {
        auto* list = dynamic_cast<ui::ComboBox*>(GetDlgItem(id));
        // ASSERT_NE returns from this function on failure, so the null list is not used below. It
        // needs a function returning void, which is why the action helpers return nothing.
        ASSERT_NE(list, nullptr) << id;
        for (int i = 0; i < list->GetCount(); ++i) {
            if (list->GetLBText(i) == item) {
                list->Select(i);
                return;
            }
        }
        // An item that is not in the list fails the test here, rather than leaving the setting
        // unchanged and the cause hidden.
        ADD_FAILURE() << item << " not in list " << id;
    }
    // Replaces the whole text in one step, not key by key. The id must belong to a control of the
    // dialog, since the pointer is used directly.
    void Type(int id, const std::string& text) { GetDlgItem(id)->SetWindowText(text); }
    void Click(int id) {
        auto* box = dynamic_cast<ui::Button*>(GetDlgItem(id));
        ASSERT_NE(box, nullptr) << id;
        box->Click();
    }
    void Key(int vk) {
        ui::KeyMessage key;
        key.vk = vk;
        EXPECT_FALSE(PreTranslateMessage(key));  // the key always goes on
    }
};

// Function key codes follow one another, so F4 is three past F1 and F5 is four past it.
constexpr int kF4 = ui::vk::kF1 + 3;
constexpr int kF5 = ui::vk::kF1 + 4;
// A hidden row is recognised by this empty rectangle: the tests compare places, not a visibility
// flag.
const gdi::Rect kHidden{0, 0, 0, 0};

gdi::Rect At(int x, int y, int width, int height) {
    return gdi::RectAt(x, y, width, height);
}

class ConfigRecSoundDialogTest : public testing::ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        // Remembers whether this fixture builds the engines, because TearDown destroys only those
        // that were built here.
        builtMain_ = !recsound.Exists();
        if (builtMain_) recsound.Construct();
        builtNumbered_ = !recsounds.Exists();
        if (builtNumbered_) recsounds.Construct();
        // Every engine on its defaults (no file is read).
        recsound->ReadConfig(program_.Path() + "none.txt");
        // Numbered engines start at 1, because index 0 stands for the main engine, which is held
        // in recsound and not in this array.
        for (int n = 1; n < kRecSoundInstances; ++n)
            recsounds[n].ReadConfig(program_.Path() + "none.txt");
        // The offline balance and player device are globals that the dialog writes to, so their
        // values are kept here and put back in TearDown.
        savedBalance_ = playerBalance;
        savedDevice_ = audioPlayerDevice;
        nSignal = 1;
        onlineStreamCount = 0;
        ui::InstallResponder(&responder);
    }
    void TearDown() override {
        // The responder is a member of this fixture, so the platform has to drop its pointer
        // before the fixture goes away.
        ui::InstallResponder(nullptr);
        // The engine thread is joined before the engines are destroyed further down, so it cannot
        // run on a destroyed object.
        JoinRecSoundThread(0);
        recsound->runFlag = 0;
        playerBalance = savedBalance_;
        audioPlayerDevice = savedDevice_;
        nSignal = 1;
        onlineStreamCount = 0;
        // The binding is global and outlives the dialog that made it. It is set back to index 0
        // while the engines still exist, so the next test does not inherit it.
        editedInstance = 0;
        BindRecSoundInstance();
        for (int n = 1; n < kRecSoundInstances; ++n) recsounds[n].input.connected = 0;
        if (builtNumbered_) recsounds.Destroy();
        if (builtMain_) recsound.Destroy();
        ViewTest::TearDown();
    }

    // Opens a dialog bound to nSignal, plays `actions` on it and closes it with OK.
    void Run(const std::function<void(ScriptedConfigDialog&)>& actions) {
        // The constructor binds the engine from nSignal, so a test must set nSignal before it
        // calls Run.
        ScriptedConfigDialog dialog;
        dialog.actions = actions;
        // The answer is queued before DoModal, which returns only once the dialog has been
        // answered.
        responder.AnswerDialog(ui::kIdOk);
        EXPECT_EQ(dialog.DoModal(), ui::kIdOk);
        EXPECT_EQ(responder.Questions().back().caption, "Recsound configuration");
    }

    // This is the main engine whichever one the dialog is bound to. Being static, it can be called
    // from the captureless lambdas in the tests.
    static RecSound& Main() { return *recsound; }

    ui::ScriptedResponder responder;
    bool builtMain_ = false;
    bool builtNumbered_ = false;
    int savedBalance_ = 0;
    int savedDevice_ = -1;
};

TEST_F(ConfigRecSoundDialogTest, BindsTheEngineWhoseInputChannelsReachTheSignal) {
    struct Case {
        const char* what;
        bool connected;  // engines 1 (two channels) and 2 (one channel)
        int signal;
        int bound;
    };
    // With no input connected the engine is the signal less one: 3 gives engine 2. With inputs
    // connected, the channel counts decide: engine 1's two channels reach up to signal 3, and
    // engine 2's single one adds signal 4. Signal 40 lies past them all and falls back to the main
    // engine.
    const Case cases[] = {
        {"no input connected, signal 1", false, 1, 0},
        {"no input connected, signal 3", false, 3, 2},
        {"signal 3 after engine 1's two channels", true, 3, 1},
        {"signal 4 after engine 2's one channel", true, 4, 2},
        {"an index beyond the engines", true, 40, 0},
        {"an index beyond the engines, none connected", false, 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recsounds[1].inputChannels = 2;
        recsounds[2].inputChannels = 1;
        recsounds[1].input.connected = recsounds[2].input.connected = c.connected ? 1 : 0;
        nSignal = c.signal;
        // Constructing the dialog is enough to bind it, so it is never opened here.
        CConfigRecSound dialog;
        EXPECT_EQ(editedInstance, c.signal);
        EXPECT_EQ(BoundRecSoundInstance(), c.bound);
        EXPECT_EQ(&BoundRecSound(), c.bound == 0 ? &Main() : &recsounds[c.bound]);
    }
}

TEST_F(ConfigRecSoundDialogTest, ANumberedEngineShowsTheMainEnginesMotionInputAndTransports) {
    Main().motionInput.format = 13;
    Main().motionInput.host = "main-host";
    Main().motionInput.port = 9000;
    Main().motionInput.socketType = 1;
    Main().input.socketType = 1;
    Main().output.format = 4;
    // Engine 2 gets values that differ from the main engine's in every row compared, so each text
    // read below tells which engine it came from.
    RecSound& second = recsounds[2];
    second.motionInput.format = 0;
    second.motionInput.host = "second-host";
    second.input.socketType = 0;
    second.output.format = 11;
    second.output.host = "player";
    nSignal = 3;  // no input connected: engine 2
    Run([](ScriptedConfigDialog& d) {
        EXPECT_EQ(d.Text(kCfgMotionInputFormat), "bimmo");
        EXPECT_EQ(d.Text(kCfgMotionInputHost), "main-host");
        EXPECT_EQ(d.Text(kCfgMotionInputPort), "9000");
        EXPECT_EQ(d.Text(kCfgMotionInputTransport), "udp");
        EXPECT_EQ(d.Place(kCfgMotionInputHost), At(170, 280, 140, 25));
        EXPECT_EQ(d.Text(kCfgInputTransport), "udp");
        // The rest follows the bound engine.
        EXPECT_EQ(d.Text(kCfgOutputFormat), "wav16");
        EXPECT_EQ(d.Text(kCfgOutputHost), "player");
        // A transport chosen here is the main engine's.
        d.Choose(kCfgInputTransport, "tcp");
    });
    EXPECT_EQ(BoundRecSoundInstance(), 2);
    // The choice of tcp was made with engine 2 bound, yet it turns the main engine's socket type
    // from 1 to 0.
    EXPECT_EQ(Main().input.socketType, 0);
    // Showing the main engine's host in the dialog does not copy it into engine 2.
    EXPECT_EQ(second.motionInput.host, "second-host");
}

TEST_F(ConfigRecSoundDialogTest, ListsShowCodesByItemAndStoreTheChosenCode) {
    Main().output.format = 3;  // raw: no item
    Main().robot.format = 1;   // quintar: no item
    Main().output2.format = 0;
    // What is stored is the format's code, not the item's position. The engine is checked inside
    // the actions because a choice takes effect at once, without waiting for OK.
    Run([](ScriptedConfigDialog& d) {
        EXPECT_EQ(d.Text(kCfgOutputFormat), "no");
        EXPECT_EQ(d.Text(kCfgRobotType), "no");
        d.Choose(kCfgOutputFormat, "wav48");
        EXPECT_EQ(Main().output.format, 10);
        // The refresh after the choice shows the output row.
        EXPECT_EQ(d.Place(kCfgOutputHost), At(170, 130, 140, 25));
        d.Choose(kCfgOutput2Format, "textwav");
        EXPECT_EQ(Main().output2.format, 13);
        d.Choose(kCfgRobotType, "command");
        EXPECT_EQ(Main().robot.format, 21);
        EXPECT_EQ(d.Text(kCfgRobotType), "command");
        d.Choose(kCfgInputFormat, "ssepdata");
        EXPECT_EQ(Main().input.format, 10);
        d.Choose(kCfgMotionInputFormat, "lurva3");
        EXPECT_EQ(Main().motionInput.format, 19);
    });
    // The robot chosen is analysis record 0's too.
    EXPECT_EQ(myFeatExtr[0].robotType, 21);
}

TEST_F(ConfigRecSoundDialogTest, DeviceListsShowTheDeviceNumberAndOnlyStore) {
    // The default device, -1, shows item 0, the same item as device 0. Choosing that item although
    // it is already shown still stores, which turns -1 into 0.
    Main().inputDevice = -1;
    Main().input.format = kFormatMic;
    Main().inputPlayer = 1;
    audioPlayerDevice = -1;
    Run([](ScriptedConfigDialog& d) {
        // The null backend has one device each way; the default shows item 0.
        EXPECT_EQ(d.Text(kCfgCaptureDevice), "null input");
        EXPECT_EQ(d.Text(kCfgPlayerDevice), "null output");
        EXPECT_EQ(d.Text(kCfgOfflinePlayerDevice), "null output");
        d.Choose(kCfgCaptureDevice, "null input");
        d.Choose(kCfgOfflinePlayerDevice, "null output");
    });
    EXPECT_EQ(Main().inputDevice, 0);
    EXPECT_EQ(audioPlayerDevice, 0);
}

TEST_F(ConfigRecSoundDialogTest, EditsStoreAsTypedByTheirRules) {
    // Both strings are longer than their settings hold: of the 100 characters of the host 65 are
    // kept, and of the 1500 of the folder 1023.
    const std::string longHost(100, 'h');
    const std::string longFolder(1500, 'f');
    struct Case {
        int id;
        std::string text;
        std::function<bool()> stored;
    };
    // The motion delay is kept in tens of milliseconds with the rest cut off: 95 is stored as 9
    // and later shown as 90. Balance stops at -100, and input channels stay within 1 to 16. Text
    // is read up to the first character that is no digit, so "42x" gives 42 and "abc" gives 0. A
    // port keeps its low 16 bits: 70000 becomes 4464.
    const Case cases[] = {
        {kCfgMotionDelay, "95", [] { return Main().motionDelay == 9; }},
        {kCfgOfflineBalance, "-150", [] { return playerBalance == -100; }},
        {kCfgOfflineBalance, "42x", [] { return playerBalance == 42; }},
        {kCfgInputPlayerDelay, "-5", [] { return Main().inputPlayerDelayMs == 0; }},
        {kCfgInputChannels, "0", [] { return Main().inputChannels == 1; }},
        {kCfgInputChannels, "40", [] { return Main().inputChannels == 16; }},
        {kCfgOutputChannels, "2", [] { return Main().outputChannels == 2; }},
        {kCfgOutputPort, "70000", [] { return Main().output.port == 70000 % 65536; }},
        {kCfgRobotPort, "abc", [] { return Main().robot.port == 0; }},
        {kCfgBlinkInterval, "3000",
         [] { return myFeatExtr[0].options.lipsync.blinkInterval == 3000; }},
        {kCfgSaveFolder, "/data/rec", [] { return Main().saveAudioDir == "/data/rec"; }},
        {kCfgSaveFolder, longFolder, [] { return Main().saveAudioDir == std::string(1023, 'f'); }},
        {kCfgOutput2Host, longHost, [] { return Main().output2.host == std::string(65, 'h'); }},
        // A host stored as text only; the dialog never connects to it.
        {kCfgInputHost, "192.168.0.7", [] { return Main().input.host == "192.168.0.7"; }},
    };
    Main().robot.format = 9;  // the motion delay's row shows
    Main().output.format = 4;
    Main().output2.format = 4;
    Main().saveAudioFormat = 4;
    Main().input.format = kFormatWav;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.text.substr(0, 20));
        // Each case gets a dialog of its own, while the engines keep what earlier cases stored.
        // The motion delay from the first case is therefore still there for the check after the
        // loop.
        Run([&c](ScriptedConfigDialog& d) { d.Type(c.id, c.text); });
        EXPECT_TRUE(c.stored());
    }
    // The motion delay shows in ms at the next refresh.
    Run([](ScriptedConfigDialog& d) { EXPECT_EQ(d.Text(kCfgMotionDelay), "90"); });
}

TEST_F(ConfigRecSoundDialogTest, AnInputDelayPullsThePlayerAndMotionDelaysAfterIt) {
    Main().inputPlayerDelayMs = 100;
    Main().motionDelay = 10;
    // An input delay of 500 ms raises the player delay from 100 to 520 ms, and the motion delay
    // from 10 to 53, which is 530 ms in its unit of ten.
    Run([](ScriptedConfigDialog& d) { d.Type(kCfgInputDelay, "500"); });
    EXPECT_EQ(Main().inputDelayMs, 500);
    EXPECT_EQ(Main().inputPlayerDelayMs, 520);
    EXPECT_EQ(Main().motionDelay, 53);
    // Longer delays are kept.
    Main().inputPlayerDelayMs = 900;
    // 80 means 800 ms, less than the player's 900 but more than the 530 that the input delay asks
    // for. It is kept, so the motion delay is measured against the input delay and not against the
    // player's.
    Main().motionDelay = 80;
    Run([](ScriptedConfigDialog& d) { d.Type(kCfgInputDelay, "500"); });
    EXPECT_EQ(Main().inputPlayerDelayMs, 900);
    EXPECT_EQ(Main().motionDelay, 80);
}

TEST_F(ConfigRecSoundDialogTest, OpeningAndRefreshingStoresNothing) {
    // These are values that an edit of the input delay would pull up, to 520 and 53. That they
    // stay shows that filling the controls does not count as the user typing.
    Main().inputDelayMs = 500;
    Main().inputPlayerDelayMs = 100;
    Main().motionDelay = 7;
    Run([](ScriptedConfigDialog& d) { d.Refresh(); });
    EXPECT_EQ(Main().inputPlayerDelayMs, 100);
    EXPECT_EQ(Main().motionDelay, 7);
}

TEST_F(ConfigRecSoundDialogTest, CheckBoxesToggleTheirSettings) {
    // Any code other than 0 shows as checked. Switching off stores 0, and switching on again
    // stores 4, so the raw format 3 set here does not come back.
    Main().saveAudioFormat = 3;  // raw
    // The mark starts at -1, and the first click makes it 1, the second 0. The asynchronous
    // setting of 5 goes straight to 0, as any nonzero value counts as on.
    Main().markState = -1;
    Main().inputAsynchronous = 5;
    Main().outputActiveSegment = 0;
    Run([](ScriptedConfigDialog& d) {
        EXPECT_EQ(d.Text(kCfgSaveAudioInput), "1");
        EXPECT_EQ(d.Place(kCfgSaveFolder), At(170, 330, 260, 25));
        d.Click(kCfgSaveAudioInput);
        EXPECT_EQ(Main().saveAudioFormat, 0);
        EXPECT_EQ(d.Text(kCfgSaveAudioInput), "0");
        EXPECT_EQ(d.Place(kCfgSaveFolder), kHidden);
        d.Click(kCfgSaveAudioInput);
        EXPECT_EQ(Main().saveAudioFormat, 4);
        d.Click(kCfgTarget);
        EXPECT_EQ(Main().markState, 1);
        d.Click(kCfgTarget);
        EXPECT_EQ(Main().markState, 0);
        d.Click(kCfgAsynchronous);
        EXPECT_EQ(Main().inputAsynchronous, 0);
        d.Click(kCfgVadOnly);
        EXPECT_EQ(Main().outputActiveSegment, 1);
        d.Click(kCfgSaveAudioOutput);
        EXPECT_EQ(Main().saveOutputFormat, 4);
        EXPECT_EQ(d.Text(kCfgSaveAudioOutput), "1");
    });
}

TEST_F(ConfigRecSoundDialogTest, RowsAreLaidOutByTheirSettings) {
    Main().input.format = kFormatMic;
    Main().robot.format = 0;
    Main().inputPlayer = 0;
    Run([](ScriptedConfigDialog& d) {
        EXPECT_EQ(d.Place(kCfgCaptureDevice), At(170, 30, 210, 20));
        EXPECT_EQ(d.Place(1064), At(170, 10, 210, 20));
        // Named ids and plain numbers share this list. The int{} around the names gives all
        // elements one type, which a braced list in a range-for needs.
        for (int id : {int{kCfgInputHost}, int{kCfgInputPort}, int{kCfgInputTransport}, 1061, 1063})
            EXPECT_EQ(d.Place(id), kHidden) << id;
        for (int id : {int{kCfgRobotHost}, int{kCfgRobotPort}, int{kCfgRobotTransport},
                       int{kCfgMotionDelay}, int{kCfgBlinkInterval}, 1072, 1094})
            EXPECT_EQ(d.Place(id), kHidden) << id;
        EXPECT_EQ(d.Place(kCfgPlayerDevice), kHidden);
        for (int id : {int{kCfgAsio}, int{kCfgOutputCheck}, int{kCfgOutput2Check}})
            EXPECT_EQ(d.Place(id), kHidden) << id;
        EXPECT_EQ(d.Place(kCfgRobotType), At(30, 230, 120, 20));
        EXPECT_EQ(d.Place(kCfgOfflineBalance), At(640, 130, 50, 25));

        // Choosing a format lays the row out again at once: wav swaps the device list for host,
        // port and transport, and ssep below hides both sets.
        d.Choose(kCfgInputFormat, "wav");
        EXPECT_EQ(d.Place(kCfgInputHost), At(170, 30, 140, 25));
        EXPECT_EQ(d.Place(kCfgInputPort), At(320, 30, 60, 25));
        EXPECT_EQ(d.Place(kCfgInputTransport), At(400, 30, 50, 20));
        EXPECT_EQ(d.Place(kCfgCaptureDevice), kHidden);

        d.Choose(kCfgInputFormat, "ssep");
        for (int id : {int{kCfgInputHost}, int{kCfgCaptureDevice}, 1061, 1064})
            EXPECT_EQ(d.Place(id), kHidden) << id;

        d.Choose(kCfgRobotType, "tomsa");
        EXPECT_EQ(d.Place(kCfgMotionDelay), At(520, 230, 50, 25));
        EXPECT_EQ(d.Place(kCfgBlinkInterval), At(520, 280, 50, 25));
        // inputPlayer starts at 0, so this click switches it on and brings the player's device
        // list into view.
        d.Click(kCfgInputPlayer);
        EXPECT_EQ(d.Place(kCfgPlayerDevice), At(170, 80, 210, 20));
    });
}

TEST_F(ConfigRecSoundDialogTest, F4AndF5CountFromTheSignalThroughTheStreams) {
    nSignal = 3;
    onlineStreamCount = 3;
    Run([](ScriptedConfigDialog& d) {
        d.Key(kF4);
        EXPECT_EQ(editedInstance, 1);  // 4 wraps to 1
        EXPECT_EQ(BoundRecSoundInstance(), 0);
        // The keys leave nSignal at 3, and each press counts from there and not from the last
        // result. F4 therefore gives 1 every time, and F5 gives 2, which binds engine 1.
        d.Key(kF4);
        EXPECT_EQ(editedInstance, 1);  // counted from nSignal again
        d.Key(kF5);
        EXPECT_EQ(editedInstance, 2);
        EXPECT_EQ(BoundRecSoundInstance(), 1);
        // The command ids do the same.
        d.OnCommand(kCfgNextStream, 0);
        EXPECT_EQ(editedInstance, 1);
    });
    // With one stream both keys stay on the signal.
    nSignal = 1;
    onlineStreamCount = 1;
    Run([](ScriptedConfigDialog& d) {
        // One back from signal 1 is 0, which wraps to the last stream, and with a single stream
        // that is 1 again.
        d.Key(kF5);
        EXPECT_EQ(editedInstance, 1);
    });
}

TEST_F(ConfigRecSoundDialogTest, TheBoundEngineShownAfterF5IsTheOneChanged) {
    nSignal = 3;
    onlineStreamCount = 3;
    recsounds[1].output.format = 0;
    Run([](ScriptedConfigDialog& d) {
        // The dialog opens bound to engine 2, and the key moves the binding to engine 1 while it
        // is open. Later choices must go to the engine bound at that moment.
        d.Key(kF5);  // edited index 2: engine 1
        d.Choose(kCfgOutputFormat, "julius");
        EXPECT_EQ(d.Text(kCfgOutputFormat), "julius");
    });
    EXPECT_EQ(recsounds[1].output.format, 7);
    EXPECT_NE(Main().output.format, 7);
}

TEST_F(ConfigRecSoundDialogTest, InputPlayerStopsARunningMainEngineFirst) {
    RecSound& main = Main();
    main.input.format = kFormatWav;  // no port: no peer
    main.output.format = 0;
    main.controller.format = 0;
    main.inputPlayer = 0;
    StartRecSoundThread();
    // The engine starts on its own thread, so the test waits for the run flag, for at most 500
    // times 10 ms, or about five seconds. If it never rises, the assertion below ends the test.
    for (int i = 0; i < 500 && main.runFlag != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(main.runFlag, 1);
    // The worker's id is taken before the click, so that the test can ask afterwards about this
    // very worker.
    const WorkerId engine = recsoundThreads[kMainEngineThread];
    ASSERT_NE(engine, 0u);
    Run([](ScriptedConfigDialog& d) { d.Click(kCfgInputPlayer); });
    EXPECT_EQ(main.runFlag, 0);
    EXPECT_FALSE(WorkerRunning(engine));  // joined with its workers
    EXPECT_EQ(main.workersRunning, 0);
    EXPECT_EQ(main.inputPlayer, 1);
    // Stopped engines are left alone.
    Run([](ScriptedConfigDialog& d) { d.Click(kCfgInputPlayer); });
    EXPECT_EQ(main.inputPlayer, 0);
}

TEST_F(ConfigRecSoundDialogTest, TheTeleoperationDialogKeepsTheLastBinding) {
    nSignal = 3;  // engine 2
    { CConfigRecSound bound; }
    // Were the teleoperation dialog to bind an engine itself, signal 1 would give the main engine,
    // 0. Finding 2 afterwards shows that it left the earlier binding alone.
    nSignal = 1;
    responder.AnswerDialog(ui::kIdOk);
    ConfigRecSoundDlg().DoModal();
    EXPECT_EQ(BoundRecSoundInstance(), 2);
}

}  // namespace
}  // namespace kelvora
