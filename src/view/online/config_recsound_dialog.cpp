// The audio in/out configuration dialog: its controls as tables (id, what
// they show, how they store), the binding to one engine, and the layout.
#include "view/online/config_recsound_dialog.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "analysis/record/record_edits.h"
#include "base/settings_file.h"
#include "motion/lipsync_config.h"
#include "online/engine/rec_sound.h"
#include "online/tracker/online_streams.h"
#include "paint/state/display_model.h"
#include "platform/audio/audio_stream.h"
#include "platform/sys/process.h"
#include "speechfiles/label_text.h"
#include "view/window/main_config.h"

namespace kelvora {

// Runs the audio settings dialog from tables that pair a control id with how its value is shown
// and how it is stored. A change notification reaches OnCommand, which finds the id in its table
// and writes straight into an engine, an analysis record or a global, so nothing is left to save
// when the dialog closes. Picking a coded item or clicking a box then leads to Refresh, because
// the formats and switches just stored decide which fields appear. BindRecSoundInstance turns
// editedInstance into the engine being edited, and the table entries look that engine up at each
// access. refreshing_ keeps the dialog's own filling from being stored back as user input.
int32_t editedInstance = 0;

namespace {

// 0: recsound; n: recsounds[n]. Shared by every dialog object.
int boundInstance = 0;

// Highest index the binding uses in recsounds. Index 0 is kept free to mean recsound, so the
// search below runs from 1 to 31.
constexpr int kLastInstance = 31;
constexpr int kMaxChannels = 16;       // what the configuration file accepts
constexpr size_t kNumberTextMax = 35;  // a number's text, without its terminator
constexpr size_t kFolderTextMax = 1023;
constexpr int kRunStopWaitMs = 300;  // the engine's workers notice the cleared run flag
constexpr int kSaveWav = 4;          // "[save audio format]" wav

// Dereferences without a check, so recsound must point to an engine before a table entry is read
// or the layout is run.
RecSound& Main() {
    return *recsound;
}

// ---- Lists: the item names with the code each stands for.

struct NamedCode {
    // The position in the table is the item number in the combo box, and the code is what gets
    // stored. Rows can be reordered without changing stored settings, but the first must stay the
    // fallback that ItemOfCode returns.
    const char* name;
    int code;
};
// Codes belong to their own list: "wav48" is 14 here and 10 in the output list, while 10 is
// "ssepdata" here. A code must therefore be looked up in the table of the control that shows it.
constexpr NamedCode kInputFormats[] = {
    {"no", 0},       {"mic", 6},       {"wav", 4},    {"julius", 7}, {"speex", 8}, {"wav16", 11},
    {"textwav", 13}, {"ssepdata", 10}, {"array", 12}, {"wav48", 14}, {"ssep", 15}, {"wav80", 16}};
// "wav48" here stands for code 10, whose name in the configuration file is "wav38".
constexpr NamedCode kOutputFormats[] = {{"no", 0},     {"wav", 4},    {"julius", 7},
                                        {"speex", 8},  {"wav16", 11}, {"textwav", 13},
                                        {"wav48", 10}, {"array", 12}, {"wav80", 16}};
constexpr NamedCode kRobotTypes[] = {
    {"no", 0},         {"android", 3},   {"pendrock", 4}, {"halvinexJ2", 6},  {"halvinexF", 5},
    {"halvinexJ4", 8}, {"tomsa", 9},     {"layer2", 10},  {"halvinexj5", 12}, {"bimmo", 13},
    {"bimmo1", 14},    {"lurva", 15},    {"lurva2", 16},  {"dremin", 17},     {"tomsa2", 18},
    {"lurva3", 19},    {"androidN", 20}, {"command", 21}};
// Names that also occur in kRobotTypes carry the same code there, for example "lurva" as 15 in
// both, so a change to one table concerns the other.
constexpr NamedCode kMotionInputs[] = {{"no", 0},      {"tomsa", 9},   {"bimmo", 13},
                                       {"bimmo1", 14}, {"lurva", 15},  {"lurva2", 16},
                                       {"dremin", 17}, {"tomsa2", 18}, {"lurva3", 19}};
constexpr NamedCode kTransports[] = {{"tcp", 0}, {"udp", 1}};

// The item that shows `code`; item 0 ("no", "tcp") for a code without one.
int ItemOfCode(std::span<const NamedCode> items, int code) {
    // For code 10 the output list gives item 6, "wav48"; the input list gives item 7, "ssepdata".
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].code == code) return static_cast<int>(i);
    // This affects the display alone: the stored code stays as it is until the user picks an item.
    return 0;
}

// A setting as the dialog reads and writes it.
struct IntSetting {
    // Getter and setter look up their target when called, which lets one static table serve
    // whichever engine is bound at that moment.
    std::function<int()> get;
    std::function<void(int)> set;
};

// The endpoint `member` of the bound engine, or of recsound for the rows
// that stay on it whatever the binding.
SocketEndpoint& Endpoint(SocketEndpoint RecSound::*member, bool main) {
    // Resolved at call time. The callers capture the member pointer and the flag, not an engine,
    // so a new binding takes effect without rebuilding the tables.
    return (main ? Main() : BoundRecSound()).*member;
}

// The pair converts between the endpoint's field and the plain int that the code tables use.
IntSetting EndpointFormat(SocketEndpoint RecSound::*member, bool main) {
    return {[=] { return static_cast<int>(Endpoint(member, main).format); },
            [=](int v) { Endpoint(member, main).format = v; }};
}
IntSetting EndpointTransport(SocketEndpoint RecSound::*member, bool main) {
    return {[=] { return static_cast<int>(Endpoint(member, main).socketType); },
            [=](int v) { Endpoint(member, main).socketType = v; }};
}

// The kind decides three things: how the list is filled, whether a value is used as the item
// number itself or looked up as a code, and whether storing it refreshes the dialog.
enum class ListKind { kInputDevices, kOutputDevices, kCodes };

struct ListControl {
    int id;
    ListKind kind;
    // The span refers to the constexpr tables above, which live as long as the program, so the row
    // need not own them. Device rows leave it empty because their names come from the audio
    // system.
    std::span<const NamedCode> items;  // kCodes only
    IntSetting setting;
    std::function<void(int code)> afterStore;  // may be empty
};

// A robot type chosen here is analysis record 0's too, with its actuators.
void TakeRobotType(int code) {
    // Runs as afterStore: the robot endpoint already holds the code, and the Refresh that follows
    // reads the settings after this update.
    FeatExtr& rec = AnalysisRecord(0);
    SetRobotType(rec, code);
    SetRobotActuatorDefaults(rec);
}

const std::vector<ListControl>& ListControls() {
    // Built on the first call and kept, so the address of a row is stable; StoreList relies on
    // that to turn a row pointer into an index. Row order is also the order of lists_, which needs
    // a slot for each row. The format rows follow the binding except for the motion input, whereas
    // the five transport rows stay on recsound.
    static const std::vector<ListControl> lists = {
        {kCfgCaptureDevice,
         ListKind::kInputDevices,
         {},
         {[] { return static_cast<int>(BoundRecSound().inputDevice); },
          [](int v) { BoundRecSound().inputDevice = static_cast<int16_t>(v); }},
         {}},
        {kCfgPlayerDevice,
         ListKind::kOutputDevices,
         {},
         {[] { return static_cast<int>(BoundRecSound().outputDevice); },
          [](int v) { BoundRecSound().outputDevice = static_cast<int16_t>(v); }},
         {}},
        {kCfgOfflinePlayerDevice,
         ListKind::kOutputDevices,
         {},
         {[] { return audioPlayerDevice; }, [](int v) { audioPlayerDevice = v; }},
         {}},
        {kCfgInputFormat,
         ListKind::kCodes,
         kInputFormats,
         EndpointFormat(&RecSound::input, false),
         {}},
        {kCfgOutputFormat,
         ListKind::kCodes,
         kOutputFormats,
         EndpointFormat(&RecSound::output, false),
         {}},
        {kCfgOutput2Format,
         ListKind::kCodes,
         kOutputFormats,
         EndpointFormat(&RecSound::output2, false),
         {}},
        {kCfgRobotType, ListKind::kCodes, kRobotTypes, EndpointFormat(&RecSound::robot, false),
         TakeRobotType},
        {kCfgMotionInputFormat,
         ListKind::kCodes,
         kMotionInputs,
         EndpointFormat(&RecSound::motionInput, true),
         {}},
        {kCfgInputTransport,
         ListKind::kCodes,
         kTransports,
         EndpointTransport(&RecSound::input, true),
         {}},
        {kCfgOutputTransport,
         ListKind::kCodes,
         kTransports,
         EndpointTransport(&RecSound::output, true),
         {}},
        {kCfgOutput2Transport,
         ListKind::kCodes,
         kTransports,
         EndpointTransport(&RecSound::output2, true),
         {}},
        {kCfgRobotTransport,
         ListKind::kCodes,
         kTransports,
         EndpointTransport(&RecSound::robot, true),
         {}},
        {kCfgMotionInputTransport,
         ListKind::kCodes,
         kTransports,
         EndpointTransport(&RecSound::motionInput, true),
         {}},
    };
    return lists;
}

// ---- Edit fields: what each shows, and how its text is stored.

struct EditControl {
    int id;
    std::function<std::string()> show;
    // Called at each change of the text, so it also sees half-typed input and has to turn that
    // into a value the setting can hold.
    std::function<void(const std::string& text)> store;
};

std::string Number(int value) {
    // The longest int, with its sign, takes 11 characters, so the text fits the 36 bytes with room
    // to spare.
    char text[kNumberTextMax + 1];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

// A number field's integer prefix, its text first cut to what the field holds.
int NumberOf(const std::string& text) {
    // substr from position 0 is valid for an empty text too, and a shorter text is taken whole.
    return ParseInt(std::string_view(text).substr(0, kNumberTextMax));
}

EditControl HostEdit(int id, SocketEndpoint RecSound::*member, bool main) {
    return {id, [=] { return Endpoint(member, main).host; },
            [=](const std::string& text) {
                Endpoint(member, main).host = CutSjisCopy(text, SocketEndpoint::kHostWidth);
            }};
}
// A port keeps the low 16 bits of the number.
EditControl PortEdit(int id, SocketEndpoint RecSound::*member, bool main) {
    return {id, [=] { return Number(Endpoint(member, main).port); },
            [=](const std::string& text) {
                // The conversion wraps modulo 65536: 65616 is stored as 80, and -1 as 65535. The
                // field keeps the typed text until the next Refresh.
                Endpoint(member, main).port = static_cast<uint16_t>(NumberOf(text));
            }};
}
// Channels: 1 to 16, as the configuration file accepts them.
EditControl ChannelEdit(int id, int32_t RecSound::*member) {
    return {id, [=] { return Number(BoundRecSound().*member); },
            [=](const std::string& text) {
                // Typing 40 stores 16 and typing 0 stores 1. The field itself is not rewritten
                // while the user types; the stored number appears at the next Refresh.
                BoundRecSound().*member = std::clamp(NumberOf(text), 1, kMaxChannels);
            }};
}

// The input delay pulls recsound's player delay and the bound engine's motion
// delay after it, so that the local player and the robot stay behind the input.
void StoreInputDelay(const std::string& text) {
    // Negative input counts as 0. With 100 typed, a player delay below 120 ms is raised to 120,
    // and a motion delay below 130 ms becomes 13 frames. Larger delays are left alone, so lowering
    // the input delay later does not pull them back down.
    const int value = std::max(NumberOf(text), 0);
    RecSound& bound = BoundRecSound();
    bound.inputDelayMs = static_cast<int16_t>(value);
    RecSound& main = Main();
    if (main.inputPlayerDelayMs < value + 20)
        main.inputPlayerDelayMs = static_cast<int16_t>(value + 20);
    // motionDelay counts 10 ms frames, hence the factor 10 in the comparison and the division when
    // storing.
    if (bound.motionDelay * 10 < value + 30)
        bound.motionDelay = static_cast<int16_t>((value + 30) / 10);
}

const std::vector<EditControl>& EditControls() {
    // As with the lists, the table is built once and its row order is the order of edits_. Hosts
    // and ports follow the binding, except those of the motion input, which stay on recsound.
    static const std::vector<EditControl> edits = {
        HostEdit(kCfgInputHost, &RecSound::input, false),
        HostEdit(kCfgOutputHost, &RecSound::output, false),
        HostEdit(kCfgOutput2Host, &RecSound::output2, false),
        HostEdit(kCfgRobotHost, &RecSound::robot, false),
        HostEdit(kCfgMotionInputHost, &RecSound::motionInput, true),
        PortEdit(kCfgInputPort, &RecSound::input, false),
        PortEdit(kCfgOutputPort, &RecSound::output, false),
        PortEdit(kCfgOutput2Port, &RecSound::output2, false),
        PortEdit(kCfgRobotPort, &RecSound::robot, false),
        PortEdit(kCfgMotionInputPort, &RecSound::motionInput, true),
        ChannelEdit(kCfgInputChannels, &RecSound::inputChannels),
        ChannelEdit(kCfgOutputChannels, &RecSound::outputChannels),
        {kCfgInputDelay, [] { return Number(BoundRecSound().inputDelayMs); }, StoreInputDelay},
        {kCfgInputPlayerDelay, [] { return Number(BoundRecSound().inputPlayerDelayMs); },
         [](const std::string& text) {
             BoundRecSound().inputPlayerDelayMs = static_cast<int16_t>(std::max(NumberOf(text), 0));
         }},
        // Shown in ms, kept in 10 ms frames.
        {kCfgMotionDelay, [] { return Number(BoundRecSound().motionDelay * 10); },
         [](const std::string& text) {
             // The division drops the last digit: 47 is stored as 4 frames and shows as 40 after
             // the next Refresh. Negative results become 0.
             BoundRecSound().motionDelay = static_cast<int16_t>(std::max(NumberOf(text) / 10, 0));
         }},
        {kCfgBlinkInterval, [] { return Number(ShownRecord(0).options.lipsync.blinkInterval); },
         [](const std::string& text) { SetBlinkInterval(AnalysisRecord(0), NumberOf(text)); }},
        {kCfgOfflineBalance, [] { return Number(playerBalance); },
         [](const std::string& text) { playerBalance = std::clamp(NumberOf(text), -100, 100); }},
        // The folder as typed: no separator is added.
        {kCfgSaveFolder, [] { return BoundRecSound().saveAudioDir; },
         [](const std::string& text) {
             BoundRecSound().saveAudioDir = CutSjisCopy(text, kFolderTextMax);
         }},
    };
    return edits;
}

// ---- Check boxes: the setting each shows (checked when not 0) and the
// value a click gives it.

struct CheckControl {
    int id;
    const char* text;
    std::function<int()> get;      // empty: shows nothing
    std::function<void()> toggle;  // empty: a click only refreshes
};

template <typename T>
void FlipOnZero(T& value) {
    // Any non-zero value turns into 0, so 2 goes to 0 just as 1 does. The cast brings the result
    // back to the field's own type, since the flags differ in width.
    value = static_cast<T>(value == 0 ? 1 : 0);
}

// "Input player" changes how recsound plays its input: a running engine is
// stopped first, its workers joined.
void ToggleInputPlayer() {
    RecSound& main = Main();
    if (main.runFlag > 0) {
        // The order matters: the flag is cleared first so that the workers can see it and leave
        // their loops, and only then are they waited for and joined. The calling thread is blocked
        // for at least the 300 ms. Nothing here starts the engine again.
        main.runFlag = 0;
        sys::SleepMs(kRunStopWaitMs);
        JoinRecSoundThread(0);
    }
    // Flipped after the join, so the setting does not change under workers that are being stopped.
    FlipOnZero(BoundRecSound().inputPlayer);
}

const std::vector<CheckControl>& CheckControls() {
    static const std::vector<CheckControl> boxes = {
        {kCfgInputPlayer, "Input player", [] { return int{BoundRecSound().inputPlayer}; },
         ToggleInputPlayer},
        {kCfgOutputCheck, "Audio output socket", {}, {}},
        {kCfgOutput2Check, "Audio output (right) socket", {}, {}},
        {kCfgTarget, "Target", [] { return int{BoundRecSound().markState}; },
         [] {
             // Unlike FlipOnZero, this clears only the value 1. Another non-zero value shows as
             // checked, and a click turns it into 1, so the box stays checked until the next
             // click.
             int8_t& target = BoundRecSound().markState;
             target = target == 1 ? 0 : 1;
         }},
        {kCfgSaveAudioInput, "Save Audio Input", [] { return BoundRecSound().saveAudioFormat; },
         [] {
             // The box keeps no memory of the earlier format: 13 goes to 0 on the first click, and
             // the second click gives 4, wav.
             int32_t& format = BoundRecSound().saveAudioFormat;
             format = format > 0 ? 0 : kSaveWav;
         }},
        {kCfgSaveAudioOutput, "Save Audio Output", [] { return BoundRecSound().saveOutputFormat; },
         [] {
             int32_t& format = BoundRecSound().saveOutputFormat;
             format = format > 0 ? 0 : kSaveWav;
         }},
        {kCfgAsynchronous, "Asynch", [] { return BoundRecSound().inputAsynchronous; },
         [] { FlipOnZero(BoundRecSound().inputAsynchronous); }},
        {kCfgVadOnly, "VAD only", [] { return int{BoundRecSound().outputActiveSegment}; },
         [] { FlipOnZero(BoundRecSound().outputActiveSegment); }},
        {kCfgAsio, "ASIO", {}, {}},
    };
    return boxes;
}

// Labels have fixed texts and store nothing. PlaceControls refers to them by the same literal ids,
// so an id changed here must be changed there too.
struct LabelControl {
    int id;
    const char* text;
};
constexpr LabelControl kLabelTexts[CConfigRecSound::kLabels] = {
    {1060, "Audio input format"},
    {1061, "Host name or address"},
    {1063, "Port"},
    {1064, "Capture device"},
    {1065, "Audio output socket"},
    {1066, "Motion output socket"},
    {1069, "Audio output (right channel) socket"},
    {1071, "Player delay (ms)"},
    {1072, "Motion delay (ms)"},
    {1073, "Input delay (ms)"},
    {1074, "Player device"},
    {1076, "Channels"},  // of the input
    {1077, "Channels"},  // of the output
    {1079, "Save folder"},
    {1084, "Motion input socket"},
    {1086, "Player device (offline)"},
    {1087, "Player balance (offline)"},
    {1094, "Blink interval (ms)"},
};

// The dialog's size in pixels: wide enough for the rightmost column (x 790).
constexpr int kDialogWidth = 810;
// The lowest row, the save folder, ends at y 330 + 25 = 355, and the OK button starts at 420 - 45
// = 375. A further row needs a taller dialog.
constexpr int kDialogHeight = 420;

template <typename Table>
const auto* FindControl(const Table& table, int id) {
    // Returns a pointer into the table itself, from which the callers compute the row number. Ids
    // must be unique within a table, as the first match wins.
    auto it = std::find_if(table.begin(), table.end(), [id](const auto& c) { return c.id == id; });
    return it == table.end() ? nullptr : &*it;
}

}  // namespace

// Gives the chosen index even when recsounds does not exist. In that case BoundRecSound falls back
// to recsound although this number may be above 0.
int BoundRecSoundInstance() {
    return boundInstance;
}

// Checks for the array at each call, so a binding made earlier remains usable when recsounds is
// absent. Callers should fetch the reference again after a new binding, since it names the engine
// bound at the time of the call.
RecSound& BoundRecSound() {
    return boundInstance > 0 && recsounds.Exists() ? recsounds[boundInstance] : *recsound;
}

// Maps editedInstance to an engine by adding up the input channels of connected engines until the
// sum equals editedInstance - 1. With engine 1 connected with 2 channels and engine 2 with 1,
// instance 3 looks for 2 and binds engine 1, and instance 4 looks for 3 and binds engine 2. If no
// sum matches, the index stays editedInstance - 1, so instance 1 normally gives 0, the main
// engine.
void BindRecSoundInstance() {
    const int e = editedInstance;
    int bound = e - 1;
    if (recsounds.Exists()) {
        int channels = 0;
        for (int n = 1; n <= kLastInstance; ++n) {
            const RecSound& r = recsounds[n];
            // Engines that are not connected are skipped and add no channels, so they do not shift
            // the numbering of the others.
            if (r.input.connected != 1) continue;
            if (r.inputChannels > 0) channels += r.inputChannels;
            if (channels == e - 1) {
                bound = n;
                break;
            }
        }
    }
    // An index beyond the engines binds the main engine.
    boundInstance = bound >= 1 && bound <= kLastInstance ? bound : 0;
}

CConfigRecSound::CConfigRecSound(bool bindToCurrentSignal)
    : Dialog("Recsound configuration", kDialogWidth, kDialogHeight) {
    // With false, the binding is left as it stands. With true, the binding changes for the other
    // dialog objects as well, because they share boundInstance.
    if (!bindToCurrentSignal) return;
    editedInstance = nSignal;
    BindRecSoundInstance();
}

CConfigRecSound::~CConfigRecSound() = default;

void CConfigRecSound::CreateControls() {
    const auto& lists = ListControls();
    // Slot i of lists_ belongs to row i of the table, and the same holds for edits_ and
    // checkBoxes_. The store methods depend on this pairing. Position and size are left to
    // PlaceControls.
    for (size_t i = 0; i < lists.size(); ++i) lists_[i].Create(this, lists[i].id);
    const auto& edits = EditControls();
    for (size_t i = 0; i < edits.size(); ++i) edits_[i].Create(this, edits[i].id);
    const auto& boxes = CheckControls();
    for (size_t i = 0; i < boxes.size(); ++i)
        checkBoxes_[i].Create(this, boxes[i].id, boxes[i].text, ui::ButtonKind::kCheckBox);
    for (size_t i = 0; i < std::size(kLabelTexts); ++i)
        labels_[i].Create(this, kLabelTexts[i].id, kLabelTexts[i].text);
    ok_.Create(this, ui::kIdOk, "OK", ui::ButtonKind::kDefaultPush, 0,
               gdi::RectAt(kDialogWidth - 110, kDialogHeight - 45, 90, 26));
}

void CConfigRecSound::DoDataExchange(ui::DataExchange& dx) {
    if (dx.saveAndValidate) return;  // every control stored its value as it changed
    // The items must exist before Refresh can select one, so the lists are filled first.
    FillLists();
    Refresh();
}

void CConfigRecSound::FillLists() {
    // While this is set, OnCommand swallows change notifications, so emptying and refilling a list
    // cannot overwrite the stored setting.
    refreshing_ = true;
    const std::vector<std::string> inputs = audio::InputDeviceNames();
    const std::vector<std::string> outputs = audio::OutputDeviceNames();
    const auto& lists = ListControls();
    for (size_t i = 0; i < lists.size(); ++i) {
        ui::ComboBox& list = lists_[i];
        list.ResetContent();
        switch (lists[i].kind) {
            case ListKind::kInputDevices:
                // The names must come in device number order, because StoreList stores the item's
                // position as the device number.
                for (const std::string& name : inputs) list.AddString(name);
                break;
            case ListKind::kOutputDevices:
                for (const std::string& name : outputs) list.AddString(name);
                break;
            case ListKind::kCodes:
                for (const NamedCode& item : lists[i].items) list.AddString(item.name);
                break;
        }
    }
    refreshing_ = false;
}

void CConfigRecSound::Refresh() {
    // Values and layout are redone under one guard. Without it, a field being filled could go
    // through its store function, and the input delay, for one, would raise other delays along the
    // way.
    refreshing_ = true;
    ShowValues();
    PlaceControls();
    refreshing_ = false;
}

void CConfigRecSound::ShowValues() {
    const auto& lists = ListControls();
    for (size_t i = 0; i < lists.size(); ++i) {
        const int value = lists[i].setting.get();
        // A device list shows the device's number (-1, the default device, as item 0).
        const int item = lists[i].kind == ListKind::kCodes ? ItemOfCode(lists[i].items, value)
                                                           : std::max(value, 0);
        // A default device of -1 is shown as item 0, but picking item 0 stores 0, so the list
        // itself cannot bring -1 back.
        lists_[i].SetCurSel(item);
    }
    const auto& edits = EditControls();
    for (size_t i = 0; i < edits.size(); ++i) edits_[i].SetWindowText(edits[i].show());
    const auto& boxes = CheckControls();
    for (size_t i = 0; i < boxes.size(); ++i) {
        // Boxes without a getter are left untouched; calling an empty std::function would throw.
        if (boxes[i].get) checkBoxes_[i].SetCheck(boxes[i].get() != 0 ? 1 : 0);
    }
}

void CConfigRecSound::Place(int id, int x, int y, int width, int height) {
    // An id without a control is passed over, so the layout can name ids freely.
    if (ui::Window* control = GetDlgItem(id)) control->MoveWindow(x, y, width, height);
}

// Shrinks the control to nothing instead of destroying it. It keeps its slot, is still filled by
// ShowValues and comes back with the next Place.
void CConfigRecSound::Hide(int id) {
    Place(id, 0, 0, 0, 0);
}

void CConfigRecSound::PlaceControls() {
    // The layout reads both engines: r decides the rows that follow the binding, main the motion
    // input row.
    const RecSound& r = BoundRecSound();
    const RecSound& main = Main();

    // Input: the capture device for the sound card, the peer for the others.
    Place(1060, 20, 10, 150, 20);
    Place(kCfgInputFormat, 30, 30, 120, 20);
    Place(1076, 450, 10, 70, 20);
    Place(kCfgInputChannels, 470, 30, 30, 25);
    Place(1073, 520, 10, 140, 20);
    Place(kCfgInputDelay, 520, 30, 50, 25);
    const int input = r.input.format;
    // "no", "mic" and "ssep" have no peer, so host, port and transport are hidden for them. The
    // capture device and the host share x 170, which works because a microphone input never counts
    // as a peer input.
    const bool peerInput = input != kFormatMic && input != kFormatNone && input != kFormatSsep;
    if (input == kFormatMic) {
        Place(1064, 170, 10, 210, 20);
        Place(kCfgCaptureDevice, 170, 30, 210, 20);
    } else {
        Hide(1064);
        Hide(kCfgCaptureDevice);
    }
    if (peerInput) {
        Place(1061, 170, 10, 160, 20);
        Place(kCfgInputHost, 170, 30, 140, 25);
        Place(1063, 340, 10, 50, 20);
        Place(kCfgInputPort, 320, 30, 60, 25);
        Place(kCfgInputTransport, 400, 30, 50, 20);
    } else {
        // The enumerators are wrapped in int{} because they are mixed with literal label ids, and
        // a braced list in a range-for needs elements of one type.
        for (int id : {1061, int{kCfgInputHost}, 1063, int{kCfgInputPort}, int{kCfgInputTransport}})
            Hide(id);
    }

    // The local player of the input and the offline player.
    Place(kCfgTarget, 10, 60, 60, 20);
    Place(kCfgAsynchronous, 80, 60, 70, 20);
    Hide(kCfgAsio);
    Place(kCfgInputPlayer, 10, 80, 160, 20);
    Place(1071, 510, 60, 180, 20);
    Place(kCfgInputPlayerDelay, 520, 80, 50, 25);
    Place(1086, 640, 60, 150, 20);
    Place(kCfgOfflinePlayerDevice, 590, 80, 200, 20);
    Place(1087, 640, 110, 150, 20);
    Place(kCfgOfflineBalance, 640, 130, 50, 25);
    // Clicking "Input player" ends in Refresh, which is what makes the player device appear or
    // vanish.
    if (r.inputPlayer != 0) {
        Place(1074, 170, 60, 210, 20);
        Place(kCfgPlayerDevice, 170, 80, 210, 20);
    } else {
        Hide(1074);
        Hide(kCfgPlayerDevice);
    }

    // Output.
    Hide(kCfgOutputCheck);
    Place(1065, 20, 110, 150, 20);
    Place(kCfgOutputFormat, 30, 130, 120, 20);
    if (r.output.format != 0) {
        Place(kCfgOutputHost, 170, 130, 140, 25);
        Place(kCfgOutputPort, 320, 130, 60, 25);
        Place(kCfgOutputTransport, 400, 130, 50, 20);
        Place(1077, 450, 110, 70, 20);
        Place(kCfgOutputChannels, 470, 130, 30, 25);
        Place(kCfgVadOnly, 520, 130, 100, 20);
    } else {
        for (int id : {int{kCfgOutputHost}, int{kCfgOutputPort}, int{kCfgOutputTransport}, 1077,
                       int{kCfgOutputChannels}, int{kCfgVadOnly}})
            Hide(id);
    }

    // Second output.
    Hide(kCfgOutput2Check);
    Place(1069, 20, 160, 200, 20);
    Place(kCfgOutput2Format, 30, 180, 120, 20);
    if (r.output2.format != 0) {
        Place(kCfgOutput2Host, 170, 180, 140, 25);
        Place(kCfgOutput2Port, 320, 180, 60, 25);
        Place(kCfgOutput2Transport, 400, 180, 50, 20);
    } else {
        for (int id : {kCfgOutput2Host, kCfgOutput2Port, kCfgOutput2Transport}) Hide(id);
    }

    // Robot.
    Place(1066, 20, 210, 150, 20);
    Place(kCfgRobotType, 30, 230, 120, 20);
    // Tests the stored code, not the item shown. The motion delay and the blink interval belong to
    // this block, so they are hidden with the robot's address.
    if (r.robot.format != 0) {
        Place(kCfgRobotHost, 170, 230, 140, 25);
        Place(kCfgRobotPort, 320, 230, 60, 25);
        Place(kCfgRobotTransport, 400, 230, 50, 20);
        Place(1072, 520, 210, 140, 20);
        Place(kCfgMotionDelay, 520, 230, 50, 25);
        Place(1094, 520, 260, 140, 20);
        Place(kCfgBlinkInterval, 520, 280, 50, 25);
    } else {
        for (int id : {int{kCfgRobotHost}, int{kCfgRobotPort}, int{kCfgRobotTransport}, 1072,
                       int{kCfgMotionDelay}, 1094, int{kCfgBlinkInterval}})
            Hide(id);
    }

    // Motion input: recsound's whatever the binding.
    Place(1084, 20, 260, 150, 20);
    Place(kCfgMotionInputFormat, 30, 280, 120, 20);
    // Reads main because the fields of this row are also bound to recsound; testing r here could
    // hide fields that are in use.
    if (main.motionInput.format != 0) {
        Place(kCfgMotionInputHost, 170, 280, 140, 25);
        Place(kCfgMotionInputPort, 320, 280, 60, 25);
        Place(kCfgMotionInputTransport, 400, 280, 50, 20);
    } else {
        for (int id : {kCfgMotionInputHost, kCfgMotionInputPort, kCfgMotionInputTransport})
            Hide(id);
    }

    // Saving.
    Place(kCfgSaveAudioInput, 10, 310, 150, 20);
    // Output saving and the folder can be reached only while input saving is on. Hiding them
    // leaves their stored values unchanged.
    if (r.saveAudioFormat != 0) {
        Place(1079, 170, 310, 150, 20);
        Place(kCfgSaveAudioOutput, 10, 330, 150, 20);
        Place(kCfgSaveFolder, 170, 330, 260, 25);
    } else {
        for (int id : {1079, int{kCfgSaveAudioOutput}, int{kCfgSaveFolder}}) Hide(id);
    }
}

// F4 counts up from nSignal, F5 down, each wrapping within the tracker's
// streams; with fewer than two streams both stay on nSignal.
void CConfigRecSound::StepStream(int direction) {
    const int streams = onlineStreamCount;
    // Counting starts from nSignal, not from the instance edited last. With three streams, F4 on
    // stream 3 gives 4 and wraps to 1, and F5 on stream 1 gives 0 and wraps to 3.
    editedInstance = nSignal;
    if (streams > 1) {
        const int next = nSignal + direction;
        editedInstance = next > streams ? 1 : (next <= 0 ? streams : next);
    }
    // Bind before Refresh: the getters and the layout read the engine through the binding, and
    // would otherwise show the previous one.
    BindRecSoundInstance();
    Refresh();
}

bool CConfigRecSound::PreTranslateMessage(const ui::KeyMessage& key) {
    constexpr int kF4 = ui::vk::kF1 + 3;
    constexpr int kF5 = ui::vk::kF1 + 4;
    if (key.kind == ui::KeyKind::kKeyDown && key.vk == kF4) StepStream(1);
    if (key.kind == ui::KeyKind::kKeyDown && key.vk == kF5) StepStream(-1);
    // The key is reported as not handled even after a step.
    return false;
}

bool CConfigRecSound::StoreList(int id) {
    const ListControl* c = FindControl(ListControls(), id);
    if (c == nullptr) return false;
    // The pointer difference gives the row number, which is also the control's slot in lists_.
    const int item = lists_[static_cast<size_t>(c - ListControls().data())].GetCurSel();
    // A negative item means that nothing is selected. The id was still recognised, so the result
    // is true and the setting stays.
    if (item < 0) return true;
    if (c->kind != ListKind::kCodes) {
        c->setting.set(item);  // the device's number; no refresh
        return true;
    }
    if (static_cast<size_t>(item) >= c->items.size()) return true;
    const int code = c->items[static_cast<size_t>(item)].code;
    // Store, follow-up, then Refresh. Picking item 6, "wav48", for the output stores code 10, and
    // Refresh then shows the output's host, port and channel fields, as the format is no longer 0.
    c->setting.set(code);
    if (c->afterStore) c->afterStore(code);
    Refresh();
    return true;
}

bool CConfigRecSound::StoreEdit(int id) {
    const EditControl* c = FindControl(EditControls(), id);
    if (c == nullptr) return false;
    // No Refresh here: rewriting the field during typing would replace the user's text with the
    // stored form of it.
    c->store(edits_[static_cast<size_t>(c - EditControls().data())].GetWindowText());
    return true;
}

bool CConfigRecSound::StoreCheckBox(int id) {
    const CheckControl* c = FindControl(CheckControls(), id);
    if (c == nullptr) return false;
    // An empty toggle, as for "ASIO", changes no setting and simply leads to the Refresh below.
    if (c->toggle) c->toggle();
    // The two output boxes stay hidden and say nothing.
    if (id != kCfgOutputCheck && id != kCfgOutput2Check) Refresh();
    return true;
}

bool CConfigRecSound::OnCommand(int id, int code) {
    // Stream commands are recognised by id alone, before the notification code is looked at.
    if (id == kCfgNextStream || id == kCfgPreviousStream) {
        StepStream(id == kCfgNextStream ? 1 : -1);
        return true;
    }
    // During a refresh the notification counts as handled and nothing is stored. Otherwise an id
    // that is not in the table yields false and is not passed on to Dialog.
    if (code == ui::kCbnSelChange) return refreshing_ || StoreList(id);
    if (code == ui::kEnChange) return refreshing_ || StoreEdit(id);
    // The table lookup leaves clicks on other buttons, such as OK, to the base class.
    if (code == ui::kBnClicked && FindControl(CheckControls(), id) != nullptr)
        return StoreCheckBox(id);
    return Dialog::OnCommand(id, code);
}

// One shared object, created on the first call and kept until the program ends. Its binding can be
// moved by another dialog object, and it shows the new engine after its own next Refresh.
CConfigRecSound& ConfigRecSoundDlg() {
    // Built without a binding of its own: until a dialog binds, the main
    // engine is shown, as for a dialog built before any signal is open.
    static CConfigRecSound dialog(false);
    return dialog;
}

}  // namespace kelvora
