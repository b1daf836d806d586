#include "platform/gdi/bitmap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "platform/gdi/dc.h"
#include "platform/sys/files.h"
#include "support/temp_folder.h"

namespace kelvora::gdi {
namespace {

TEST(Bitmap, AllocatesOnlyWhenFirstDrawnInto) {
    Bitmap back(Bitmap::kMaxSide, Bitmap::kMaxSide);
    EXPECT_TRUE(back.IsCreated());
    EXPECT_FALSE(back.IsAllocated());
    EXPECT_EQ(back.GetPixel(100, 100), 0u);  // reads as black
    EXPECT_FALSE(back.IsAllocated());
    Dc dc;
    dc.SelectBitmap(&back);
    dc.SetPixel(4095, 4095, Rgb(1, 2, 3));
    EXPECT_TRUE(back.IsAllocated());
    EXPECT_EQ(back.GetPixel(4095, 4095), Rgb(1, 2, 3));
}

struct PixelCase {
    int x, y;
    Colour colour;
};

// Saves `b` as a PNG, reads it back and expects its size and the pixels given;
// returns what was read.
Bitmap SavedAndReadBack(const Bitmap& b, std::initializer_list<PixelCase> pixels) {
    kelvora::testing::TempFolder tmp;
    const std::string path = tmp.Path() + "saved.png";
    Bitmap read(4, 4);
    EXPECT_TRUE(b.SavePng(path) && read.LoadPng(path));
    EXPECT_EQ(read.Width(), b.Width());
    EXPECT_EQ(read.Height(), b.Height());
    for (const PixelCase& p : pixels)
        EXPECT_EQ(read.GetPixel(p.x, p.y), p.colour) << p.x << " " << p.y;
    return read;
}

// Resident memory of the process in bytes, from /proc/self/statm.
long ResidentBytes() {
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1;
    const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

// A back buffer takes memory only as far right and down as drawing reached,
// and reads, copies, saves and grows as the whole bitmap.
TEST(Bitmap, TakesMemoryOnlyAsFarAsDrawingReached) {
    Bitmap back(4096, 4096);  // 64 MB when whole
    Dc dc;
    dc.SelectBitmap(&back);
    const long before = ResidentBytes();
    dc.FillSolidRect({0, 0, 300, 100}, Rgb(10, 20, 30));
    const long after = ResidentBytes();
    ASSERT_GE(before, 0);
    EXPECT_LT(after - before, 16L << 20);
    EXPECT_EQ(back.GetPixel(299, 99), Rgb(10, 20, 30));
    EXPECT_EQ(back.GetPixel(300, 100), 0u);
    EXPECT_EQ(back.GetPixel(4000, 4000), 0u);

    dc.SetPixel(3000, 2000, Rgb(1, 2, 3));
    dc.BitBlt(3500, 3500, 300, 100, dc, 0, 0);
    back.ScanLine(4095)[4095] = PixelOf(Rgb(7, 8, 9));
    dc.TextOut(4090, 10, "wide text at the edge");
    EXPECT_EQ(back.GetPixel(299, 99), Rgb(10, 20, 30));  // kept through the growth
    EXPECT_EQ(back.GetPixel(3000, 2000), Rgb(1, 2, 3));
    EXPECT_EQ(back.GetPixel(3799, 3599), Rgb(10, 20, 30));
    EXPECT_EQ(back.GetPixel(3800, 3600), 0u);
    EXPECT_EQ(back.GetPixel(4095, 4095), Rgb(7, 8, 9));

    SavedAndReadBack(back, {{3000, 2000, Rgb(1, 2, 3)}, {2000, 3000, 0u}});
}

TEST(Bitmap, RefusesSizesOutsideOneTo4096) {
    struct Case {
        int w, h;
        bool ok;
    } cases[] = {
        {1, 1, true}, {4096, 4096, true}, {0, 10, false}, {4097, 10, false}, {10, -1, false}};
    for (const Case& k : cases) {
        Bitmap b;
        EXPECT_EQ(b.Create(k.w, k.h), k.ok) << k.w << "x" << k.h;
        EXPECT_EQ(b.IsCreated(), k.ok);
    }
}

// Also a large bitmap drawn into near its corner only: the rest of its old
// size stays black.
TEST(Bitmap, ResizeKeepsPixelsAndFillsTheRest) {
    struct Case {
        int side, newW, newH;
        int blackX, blackY;
    } cases[] = {{4, 8, 6, 0, 0}, {4096, 4500, 4200, 4000, 4000}};
    for (const Case& k : cases) {
        Bitmap b(k.side, k.side);
        b.ScanLine(1)[1] = PixelOf(Rgb(9, 9, 9));
        b.Resize(k.newW, k.newH, Rgb(255, 255, 255));
        EXPECT_EQ(b.GetPixel(1, 1), Rgb(9, 9, 9)) << k.side;
        EXPECT_EQ(b.GetPixel(k.blackX, k.blackY), 0u) << k.side;
        EXPECT_EQ(b.GetPixel(k.newW - 1, k.newH - 1), Rgb(255, 255, 255)) << k.side;
        EXPECT_EQ(b.GetPixel(k.newW, k.newH - 1), kInvalidColour) << k.side;
    }
}

TEST(Bitmap, SavesAPng) {
    kelvora::testing::TempFolder tmp;
    Bitmap b(20, 10);
    std::string path = tmp.Path() + "b.png";
    EXPECT_TRUE(b.SavePng(path));
    EXPECT_GT(sys::FileSize(path), 0);
}

TEST(Bitmap, ReadsBackASavedPng) {
    kelvora::testing::TempFolder tmp;
    Bitmap b(20, 10);
    b.ScanLine(3)[7] = PixelOf(Rgb(10, 200, 30));
    Bitmap read = SavedAndReadBack(b, {{7, 3, Rgb(10, 200, 30)}, {6, 3, 0u}});

    tmp.Write("not.png", "plain text");
    EXPECT_FALSE(read.LoadPng(tmp.Path() + "not.png"));
    EXPECT_FALSE(read.LoadPng(tmp.Path() + "missing.png"));
    EXPECT_EQ(read.Width(), 20);  // unchanged
}

}  // namespace
}  // namespace kelvora::gdi
