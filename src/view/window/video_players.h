// The view's video players: the table `videoPlayers` of 8 groups (cameras) of
// 20 files, made by the view's initial update with the view as their window,
// and how the view shows their pictures. The player of slot k of group g is
// videoPlayers[g * 20 + k].
//
//   view.videoPlayers[20 * g + k].Open(path);     // the video panel's files
//   VideoRect r{10, 60, 330, 300};
//   view.videoPlayers[20 * g + k].UpdateVideoWindow(&r);
//
// Each player's picture is painted into the view's front image at its place,
// letter-boxed, with black bars beside or above and below it: at once when
// an operation on the window's thread changed it, and for the frames of a
// running player when the window's thread next handles its messages. A place
// that is given up (hidden or moved) is filled with the view's background.
#pragma once

#include <memory>
#include <vector>

#include "motion/video_player.h"

namespace kelvora {

class CKelvoraView;

constexpr int kVideoGroups = 8;
constexpr int kVideoFilesPerGroup = 20;
constexpr int kVideoPlayers = kVideoGroups * kVideoFilesPerGroup;

class VideoPlayerTable {
  public:
    VideoPlayerTable();
    ~VideoPlayerTable();  // every player's decode thread is joined first
    VideoPlayerTable(const VideoPlayerTable&) = delete;
    VideoPlayerTable& operator=(const VideoPlayerTable&) = delete;

    // Makes the players, once, with `view` as their window.
    void Make(CKelvoraView& view);
    // kVideoPlayers once made, 0 before.
    int size() const { return static_cast<int>(players_.size()); }
    bool Has(int player) const { return player >= 0 && player < size(); }
    VideoPlayer& operator[](int player) { return *players_[player]; }

    // Pauses every running player (the program's end: their decode threads end).
    void PauseAll();

  private:
    class Surface;
    std::vector<std::unique_ptr<Surface>> surfaces_;  // outlive the players
    std::vector<std::unique_ptr<VideoPlayer>> players_;
    // Asked by repaints posted from the decode threads: gone once the table is.
    std::shared_ptr<int> alive_;
};

}  // namespace kelvora
