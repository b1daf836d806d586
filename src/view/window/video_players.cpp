/*
 * Makes the table of video players and paints their pictures into the view's client image. A
 * player reports a changed picture to its Surface, which repaints at once on the window's thread
 * and otherwise posts the repaint there, so the image and the record of the place painted last are
 * touched by that thread alone. A posted repaint first asks the table's token whether the table
 * still exists.
 */
#include "view/window/video_players.h"

#include <algorithm>
#include <atomic>

#include "platform/ui/application.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

constexpr gdi::Colour kBarColour = gdi::Rgb(0, 0, 0);

gdi::Rect ToGdi(const VideoRect& r) {
    return gdi::Rect{r.left, r.top, r.right, r.bottom};
}

// Copies `image` to (x, y) of the window's front image, clipped to it.
void CopyPicture(gdi::Dc& dc, const video::RgbImage& image, int x, int y) {
    // Columns are clipped once for all rows. With x = -5, a picture 100 wide and an image 80 wide,
    // first is 5 and last is 85, so columns 5 to 84 land on 0 to 79. A picture wholly to one side
    // gives first >= last and copies nothing.
    const int first = std::max(0, -x);
    const int last = std::min(image.width, dc.Width() - x);
    for (int row = 0; row < image.height && first < last; ++row) {
        if (y + row < 0 || y + row >= dc.Height()) continue;
        gdi::Pixel* out = dc.ScanLine(y + row);
        if (out == nullptr) continue;
        const std::uint8_t* in = image.Row(row);
        for (int i = first; i < last; ++i) {
            const std::uint8_t* p = in + 3 * i;
            out[x + i] = gdi::PixelOf(gdi::Rgb(p[0], p[1], p[2]));
        }
    }
}

// The bars between a place and the picture letter-boxed in it.
void FillBars(gdi::Dc& dc, const gdi::Rect& place, const gdi::Rect& picture) {
    const gdi::Brush bar = gdi::SolidBrush(kBarColour);
    // The upper and lower bars take the full width and the side bars just the picture's height, so
    // they do not overlap. A place 320 x 300 holding a picture from row 30 to row 270 gets two
    // bars of 30 rows, and its empty side bars are skipped.
    const gdi::Rect bars[4] = {{place.left, place.top, place.right, picture.top},
                               {place.left, picture.bottom, place.right, place.bottom},
                               {place.left, picture.top, picture.left, picture.bottom},
                               {picture.right, picture.top, place.right, picture.bottom}};
    for (const gdi::Rect& r : bars) {
        if (!r.IsEmpty()) dc.FillRect(r, bar);
    }
}

}  // namespace

// One player's window: the view, and what of the player it painted last.
class VideoPlayerTable::Surface : public VideoWindow {
  public:
    Surface(CKelvoraView& view, std::weak_ptr<int> tableAlive)
        : view_(view), tableAlive_(std::move(tableAlive)) {}

    VideoRect ClientRect() const override {
        const gdi::Rect r = view_.GetClientRect();
        return VideoRect{r.left, r.top, r.right, r.bottom};
    }

    void PictureChanged(VideoPlayer& player) override {
        if (ui::OnWindowThread()) {
            Repaint(player);
            return;
        }
        // A decode thread: one repaint waits at a time, however many frames come.
        if (repaintPosted_.exchange(true)) return;
        // The lambda holds plain references to the surface and the player, so the token has to be
        // tested before either is used.
        ui::PostToWindowThread([this, &player, alive = tableAlive_] {
            if (alive.expired()) return;
            // Cleared before painting, so that a frame arriving during the repaint posts another
            // one instead of being dropped.
            repaintPosted_ = false;
            Repaint(player);
        });
    }

  private:
    void Repaint(VideoPlayer& player) {
        const VideoShown shown = player.Shown();
        const gdi::Rect place = ToGdi(shown.place);
        gdi::Dc& dc = view_.ClientDc();
        // A place that stays the same is not wiped first, since the bars and the picture cover it.
        if (!painted_.IsEmpty() && painted_ != place) dc.FillRect(painted_, view_.brushBackground);
        // Forgotten before the early return, so a player left with no picture or place does not
        // wipe the same area again later.
        painted_ = gdi::Rect{};
        if (shown.image == nullptr || place.IsEmpty()) return;
        const gdi::Rect picture = ToGdi(shown.picture);
        FillBars(dc, place, picture);
        CopyPicture(dc, *shown.image, picture.left, picture.top);
        painted_ = place;
    }

    CKelvoraView& view_;
    std::weak_ptr<int> tableAlive_;
    gdi::Rect painted_;  // the place painted last (window's thread)
    std::atomic<bool> repaintPosted_{false};
};

VideoPlayerTable::VideoPlayerTable() : alive_(std::make_shared<int>(0)) {}

VideoPlayerTable::~VideoPlayerTable() {
    // Decode threads end before the surfaces they call go.
    players_.clear();
}

void VideoPlayerTable::Make(CKelvoraView& view) {
    if (!players_.empty()) return;
    surfaces_.reserve(kVideoPlayers);
    players_.reserve(kVideoPlayers);
    for (int i = 0; i < kVideoPlayers; ++i) {
        // Each player gets a raw pointer to its surface; the surfaces are held by unique_ptr, so
        // their addresses stay fixed as the vector fills.
        surfaces_.push_back(std::make_unique<Surface>(view, alive_));
        players_.push_back(std::make_unique<VideoPlayer>(surfaces_.back().get()));
    }
}

void VideoPlayerTable::PauseAll() {
    for (auto& player : players_) player->Pause();
}

}  // namespace kelvora
