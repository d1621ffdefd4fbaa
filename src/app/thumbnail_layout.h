// SPDX-License-Identifier: GPL-3.0-or-later
// Where Photo Search draws its thumbnails: each picture scaled into a 100 x 100 canvas keeping its shape,
// the canvases on a fixed grid of five columns, and a list that holds at most 2000 of them (the 2001st
// picture of a scan empties it and starts again at the first place).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace salvora {

inline constexpr int kThumbnailSize = 100;
inline constexpr std::size_t kThumbnailListLimit = 2000;
inline constexpr int kThumbnailGridColumns = 5;
inline constexpr int kThumbnailGridPitch = 135;
inline constexpr int kThumbnailGridMargin = 35;

struct CanvasPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where a width x height picture lies in the canvas: scaled by the smaller of 100 / width and 100 / height
// (single precision), centred along the other side, every value cut towards zero. A picture so long and thin
// that a side would come out at 0 pixels keeps 1. None for a picture without pixels.
std::optional<CanvasPlacement> placeInCanvas(int width, int height);

struct GridPosition {
    int x = 0;
    int y = 0;
};

// The top left corner of the thumbnail at a list position (from 0): five to a row, 135 pixels apart,
// the first at 35, 35.
GridPosition thumbnailGridPosition(std::size_t position);

// The pages of 2000 thumbnails that one scan's pictures fall into, numbered through both passes from 0.
class ThumbnailPages {
public:
    struct Arrival {
        bool clearFirst = false; // the list is emptied before this thumbnail
        std::size_t position = 0;
        GridPosition at;
    };
    // The picture with this number is shown now; pictures are shown in their order.
    Arrival arrive(std::uint64_t picture);
    // A picture that would only be shown to be cleared again, since a later page already has pictures:
    // decoding it can be left out when decoding falls behind the scan.
    static bool superseded(std::uint64_t picture, std::uint64_t newestPicture) {
        return picture / kThumbnailListLimit < newestPicture / kThumbnailListLimit;
    }
    // True from the first clearing on: the note that says why is shown.
    bool clearedOnce() const { return m_clearedOnce; }
    void reset() { *this = ThumbnailPages(); }

private:
    std::optional<std::uint64_t> m_page;
    bool m_clearedOnce = false;
};

} // namespace salvora
