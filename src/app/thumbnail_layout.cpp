// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/thumbnail_layout.h"

#include <algorithm>

namespace salvora {

std::optional<CanvasPlacement> placeInCanvas(int width, int height) {
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float side = static_cast<float>(kThumbnailSize);
    const float sx = side / w;
    const float sy = side / h;
    float scale = sx;
    float x = 0;
    float y = 0;
    // The smaller ratio sets the scale. For 200 x 100, sx is 0.5 and sy is 1, so the scale is 0.5,
    // the picture becomes 100 x 50, and y = (100 - 50) * 0.5 = 25. On a tie, sx is used and y
    // stays 0.
    if (sx <= sy) {
        y = (side - h * sx) * 0.5f;
    } else {
        scale = sy;
        x = (side - w * sy) * 0.5f;
    }
    CanvasPlacement placement;
    placement.x = static_cast<int>(x);
    placement.y = static_cast<int>(y);
    placement.width = std::max(1, static_cast<int>(w * scale));
    placement.height = std::max(1, static_cast<int>(h * scale));
    return placement;
}

GridPosition thumbnailGridPosition(std::size_t position) {
    // Position 7 falls in column 2, row 1, so its corner is at 2 * 135 + 35 = 305, 1 * 135 + 35 =
    // 170.
    const auto column = static_cast<int>(position % kThumbnailGridColumns);
    const auto row = static_cast<int>(position / kThumbnailGridColumns);
    return {column * kThumbnailGridPitch + kThumbnailGridMargin,
            row * kThumbnailGridPitch + kThumbnailGridMargin};
}

ThumbnailPages::Arrival ThumbnailPages::arrive(std::uint64_t picture) {
    const std::uint64_t page = picture / kThumbnailListLimit;
    Arrival arrival;
    // The first picture never clears, since no page is held yet. Picture 2000 lies on page 1 and
    // clears the list.
    arrival.clearFirst = m_page && page != *m_page;
    // Pictures past the first 2000 are shown only after a clearing, even when the pictures cleared were
    // never drawn.
    m_clearedOnce = m_clearedOnce || page > 0;
    m_page = page;
    // Each page starts again at place 0, so picture 2000 lands at the grid's first corner.
    arrival.position = static_cast<std::size_t>(picture % kThumbnailListLimit);
    arrival.at = thumbnailGridPosition(arrival.position);
    return arrival;
}

} // namespace salvora
