// SPDX-License-Identifier: GPL-3.0-or-later
// Saving an image of a card: a disk, one of its partitions or a logical drive copied byte for byte into an
// image file with its map beside it, before a failing card is read any further. Both the command line and
// the desktop program's "Save an Image of This Card…" run it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/session.h"
#include "app/targets.h"
#include "base/result.h"
#include "base/seams.h"
#include "storage/imaging.h"

namespace salvora {

// What is copied: the target's bytes, a whole disk from its first byte to its last.
struct ImageSource {
    std::shared_ptr<const Medium> medium;
    std::string name; // the target as the user named it ("disk0", "E:")
};

// The source of a target of a drive tree (the drives must have been listed into it). Runs where the tree
// lives; the copy itself needs nothing else of the session.
Result<ImageSource> imageSourceOf(Session& session, DriveTree& tree, const Target& target);

struct ImageRequest {
    std::string imagePath;
    std::string mapPath;     // empty: the image's name with ".map" added
    std::string commandLine; // written into the map's header
};

struct ImageRunResult {
    ImagingOutcome outcome;
    std::string imagePath;
    std::string mapPath;
    std::uint64_t size = 0; // bytes of the medium
};

// The map of an image written to imagePath when none is named.
std::string defaultMapPath(const std::string& imagePath);

// Copies the source into the image. A map that exists already is taken up where it stopped: its image must
// be there and be of the same medium size. An image that exists without a map is refused rather than
// written over, as is an output on the card itself.
Result<ImageRunResult> RunImage(const ImageSource& source, const ImageRequest& request,
                                ProgressSink& progress, const StopFlag& stop);

// What a finished run says, in both front ends.
std::string imageSummary(const ImageRunResult& result);
// True when the image holds every byte of the medium.
inline bool imageComplete(const ImageRunResult& result) {
    return !result.outcome.stopped && result.outcome.unreadableBytes == 0 && result.outcome.untriedBytes == 0;
}

} // namespace salvora
