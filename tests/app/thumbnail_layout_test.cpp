// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/thumbnail_layout.h"

namespace salvora {
namespace {

TEST(ThumbnailCanvas, KeepsTheShapeAndCentresAlongTheShorterSide) {
    struct Case {
        int width, height;
        int x, y, drawnWidth, drawnHeight;
    };
    const Case cases[] = {
        {400, 200, 0, 25, 100, 50},   // landscape: full width, centred vertically
        {200, 400, 25, 0, 50, 100},   // portrait: full height, centred horizontally
        {300, 300, 0, 0, 100, 100},   // square fills the canvas
        {100, 100, 0, 0, 100, 100},   // already the canvas size
        {4000, 3000, 0, 12, 100, 75}, // a camera picture
        {64, 48, 0, 12, 100, 75},     // smaller than the canvas: drawn larger
        {40000, 10, 0, 49, 100, 1},   // a thin strip keeps one pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto placement = placeInCanvas(c.width, c.height);
        ASSERT_TRUE(placement);
        EXPECT_EQ(placement->x, c.x);
        EXPECT_EQ(placement->y, c.y);
        EXPECT_EQ(placement->width, c.drawnWidth);
        EXPECT_EQ(placement->height, c.drawnHeight);
    }
    EXPECT_FALSE(placeInCanvas(0, 100));
    EXPECT_FALSE(placeInCanvas(100, -1));
}

TEST(ThumbnailGrid, FiveToARowFromThirtyFive) {
    const int xs[] = {35, 170, 305, 440, 575};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(thumbnailGridPosition(i).x, xs[i]);
        EXPECT_EQ(thumbnailGridPosition(i).y, 35);
    }
    EXPECT_EQ(thumbnailGridPosition(5).x, 35);
    EXPECT_EQ(thumbnailGridPosition(5).y, 170);
    EXPECT_EQ(thumbnailGridPosition(1999).y, 399 * 135 + 35);
}

TEST(ThumbnailPages, TheTwoThousandAndFirstPictureEmptiesTheListAndTakesTheFirstPlace) {
    ThumbnailPages pages;
    for (std::uint64_t picture = 0; picture < 2000; ++picture) {
        const auto arrival = pages.arrive(picture);
        ASSERT_FALSE(arrival.clearFirst);
        ASSERT_EQ(arrival.position, picture);
    }
    EXPECT_FALSE(pages.clearedOnce());
    const auto next = pages.arrive(2000);
    EXPECT_TRUE(next.clearFirst);
    EXPECT_EQ(next.position, 0u);
    EXPECT_EQ(next.at.x, 35);
    EXPECT_EQ(next.at.y, 35);
    EXPECT_TRUE(pages.clearedOnce());
    EXPECT_FALSE(pages.arrive(2001).clearFirst);

    pages.reset();
    EXPECT_FALSE(pages.clearedOnce());
    EXPECT_FALSE(pages.arrive(0).clearFirst);
}

TEST(ThumbnailPages, PicturesOfAPageAlreadyLeftBehindNeedNoDecoding) {
    EXPECT_FALSE(ThumbnailPages::superseded(1999, 1999));
    EXPECT_TRUE(ThumbnailPages::superseded(1999, 2000));
    EXPECT_FALSE(ThumbnailPages::superseded(2000, 3999));
    // Decoding that skipped a whole page still shows the note and starts the next page without clearing.
    ThumbnailPages pages;
    const auto first = pages.arrive(2000);
    EXPECT_FALSE(first.clearFirst);
    EXPECT_EQ(first.position, 0u);
    EXPECT_TRUE(pages.clearedOnce());
}

} // namespace
} // namespace salvora
