#include "platform/gdi/bitmap.h"

#include <gtest/gtest.h>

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

TEST(Bitmap, ResizeKeepsPixelsAndFillsTheRest) {
    Bitmap b(4, 4);
    b.ScanLine(1)[1] = PixelOf(Rgb(9, 9, 9));
    b.Resize(8, 6, Rgb(255, 255, 255));
    EXPECT_EQ(b.GetPixel(1, 1), Rgb(9, 9, 9));
    EXPECT_EQ(b.GetPixel(0, 0), 0u);
    EXPECT_EQ(b.GetPixel(7, 5), Rgb(255, 255, 255));
    EXPECT_EQ(b.GetPixel(8, 5), kInvalidColour);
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
    const std::string path = tmp.Path() + "b.png";
    ASSERT_TRUE(b.SavePng(path));

    Bitmap read(4, 4);
    ASSERT_TRUE(read.LoadPng(path));
    EXPECT_EQ(read.Width(), 20);
    EXPECT_EQ(read.Height(), 10);
    EXPECT_EQ(read.GetPixel(7, 3), Rgb(10, 200, 30));
    EXPECT_EQ(read.GetPixel(6, 3), 0u);

    tmp.Write("not.png", "plain text");
    EXPECT_FALSE(read.LoadPng(tmp.Path() + "not.png"));
    EXPECT_FALSE(read.LoadPng(tmp.Path() + "missing.png"));
    EXPECT_EQ(read.Width(), 20);  // unchanged
}

}  // namespace
}  // namespace kelvora::gdi
