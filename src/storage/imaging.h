// SPDX-License-Identifier: GPL-3.0-or-later
// Copying a failing medium to an image before anything else reads it: every read of a dying card may be one
// of its last, so the readable areas come first, in large reads, and a bad run is skipped ahead in growing
// steps; only then are the failed areas narrowed down from their edges, and what is left read sector by
// sector. A map says at every moment which bytes the image holds; a run given the map of an earlier one
// reads only what that one did not get, and tries each sector that earlier runs found unreadable once more.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "base/result.h"
#include "base/seams.h"
#include "storage/medium.h"
#include "storage/rescue_map.h"

namespace salvora {

// Where the copied bytes go.
class ImageSink {
public:
    virtual ~ImageSink() = default;
    virtual Result<bool> writeAt(std::uint64_t offset, std::span<const std::byte> bytes) = 0;
    // Makes everything written so far durable, before the map says it is there.
    virtual Result<bool> flush() = 0;
};

struct ImagingOutcome {
    bool stopped = false;              // the stop flag ended the run; the map says how far it got
    std::uint64_t copiedBytes = 0;     // bytes the image holds, from this run and earlier ones
    std::uint64_t copiedThisRun = 0;   // bytes this run read
    std::uint64_t unreadableBytes = 0; // bytes no read could get
    std::uint64_t unreadableAreas = 0; // separate runs of them
    std::uint64_t untriedBytes = 0;    // bytes not read at all yet (left by a stop)
};

struct ImagingRun {
    OpenMedium& source;
    ImageSink& sink;
    RescueMap& map; // the source's bytes as far as earlier runs got them; brought up to date as the run goes
    // Writes the map out; called now and then, after the sink is flushed, and when the run ends or stops.
    std::function<Result<bool>(const RescueMap&)> saveMap;
    ProgressSink& progress;
    const StopFlag& stop;
};

struct ImagingOptions {
    std::uint64_t chunkBytes = 64 * 1024; // the size of the large reads of the first phase
    std::uint64_t mapIntervalMs = 5000;   // how often the map is written out while the run goes on
};

// Copies the map's missing bytes from the source to the sink. An error is a failing sink or map file (a
// full destination disk): the map written last is still true.
Result<ImagingOutcome> CopyToImage(ImagingRun run, ImagingOptions options = {});

} // namespace salvora
