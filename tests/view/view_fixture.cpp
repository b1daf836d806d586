#include "view/view_fixture.h"

#include "view/list_job_wait.h"

namespace kelvora::testing {

void ResetOpenedRecords(int count) {
    for (int k = 0; k < count; ++k) {
        FeatExtr& rec = myFeatExtr[k];
        rec.nChannels = 0;
        rec.nstotal = 0;
        rec.nframes = 0;
        rec.busy = 0;
        rec.timeShift = 0;
        rec.wavBase.clear();
        rec.wavBase2.clear();
        rec.wavDir.clear();
        rec.wavExt.clear();
        rec.samples.clear();
        rec.samples2.clear();
        SetAnalysisGeometry(rec, 16000.0f);
    }
}

void MakeModifiedTier(int t, const std::string& name, const std::string& folder) {
    LabelTier& tier = labelTiers[t];
    tier.Allocate(10);
    tier.InsertLabel(0.0f, 1.0f, 0, name);
    tier.text1[0] = "hello";
    tier.baseName = name;
    tier.labelFolder = folder;
    tier.modified = 1;
}

void ViewTest::SetUp() {
    // The view reads its configuration from the program folder at start.
    // The view's workspace files at its end go to the test's own folder.
    program_.Write("config/config-kelvora.txt",
                   "[label width]\n77\n[tempdir]\n" + program_.Path() + "tmp/\n");
    // It exists, or the view would make "temp/" in the current folder instead.
    program_.Write("tmp/.keep", "");
    sys::SetProgramDir(program_.Path());
    myFeatExtr[0].nChannels = 0;
    myFeatExtr[0].nstotal = 0;
    frame = std::make_unique<ui::FrameWindow>();
    ASSERT_TRUE(frame->Create("Kelvora V.21"));
    frame->SetMenu({ui::Popup("Wave(&W)", {ui::Item(kIdOpenWave, "Open wave (&O)..."),
                                           ui::Item(ui::kIdAppExit, "Exit (&X)")})});
    frame->SetToolBar({{kIdOpenWave, "Open a wav file", "Open a wav file", nullptr}});
    frame->MoveWindow(0, 30, 1200, 400);
    frame->ShowWindow(true);
    frame->SetView(std::make_unique<CKelvoraView>());
    view = static_cast<CKelvoraView*>(frame->View());
    links = std::make_unique<FakeLinks>();
    view->SetPainterLinks(std::make_unique<FakePainter>(*links));
    view->SetVideoLinks(std::make_unique<FakeVideos>(*links));
    view->SetOnlineLinks(std::make_unique<FakeOnline>(*links));
    view->SetArrayLinks(std::make_unique<FakeArrays>(*links));
    view->SetRoomLinks(std::make_unique<FakeRoom>(*links));
    ui::PumpMessages(10);
}

void ViewTest::TearDown() {
    // A list job a test started ends, and the window shows its end, before
    // the window goes.
    WaitForListJob();
    frame.reset();
    layoutBusy = 0;
}

}  // namespace kelvora::testing
