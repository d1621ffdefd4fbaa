// SPDX-License-Identifier: GPL-3.0-or-later
#include "recoverylog/medium_check.h"

#include <charconv>
#include <string_view>

#include "base/text.h"

namespace salvora {
namespace {

struct SplitIdentity {
    std::string rest;   // before the last "||"
    std::string number; // after the last "|"
};

// Splits at the last '|' and also drops one '|' just before it: "WD||500 GB||976773168||2" gives
// rest "WD||500 GB||976773168" and number "2". Text without any bar is all rest, with an empty
// number.
SplitIdentity splitAtLastBar(const std::string& text) {
    const std::size_t bar = text.rfind('|');
    if (bar == std::string::npos)
        return {text, {}};
    std::string rest = text.substr(0, bar);
    if (!rest.empty() && rest.back() == '|')
        rest.pop_back();
    return {rest, text.substr(bar + 1)};
}

// The total sectors of an identity's rest ("model||size text||total sectors"): the text after its last "||".
std::optional<std::uint64_t> totalSectorsOf(const std::string& rest) {
    const std::size_t bars = rest.rfind("||");
    if (bars == std::string::npos)
        return std::nullopt;
    // The digits must fill the whole tail. An empty tail, a non-digit or a value too large for 64
    // bits makes from_chars fail, which gives nullopt.
    const std::string_view digits = std::string_view(rest).substr(bars + 2);
    std::uint64_t sectors = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), sectors);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return sectors;
}

} // namespace

MediumCheck CheckVolumePresent(const std::string& savedPath, std::uint64_t savedSectors,
                               const std::vector<std::string>& attachedVolumeEntries) {
    const std::string sectors = std::to_string(savedSectors);
    // The exact entry, such as "\\.\E:|3906250", is searched in a full pass first. This way an
    // earlier entry of the same size can't win over it.
    const std::string key = savedPath + "|" + sectors;
    for (const std::string& entry : attachedVolumeEntries)
        if (entry == key)
            return {MediumCheck::Outcome::Present, {}, savedPath, savedSectors};
    // Only the text after an entry's last '|' is compared, so the first attached volume of equal
    // size counts as the moved one. Entries without a bar are skipped.
    for (const std::string& entry : attachedVolumeEntries) {
        const std::size_t bar = entry.rfind('|');
        if (bar != std::string::npos && entry.substr(bar + 1) == sectors)
            return {MediumCheck::Outcome::Moved, {}, entry.substr(0, bar), savedSectors};
    }
    // The default is Missing, with no number, location or size.
    return {};
}

MediumCheck CheckDiskPresent(const std::string& savedIdentity,
                             const std::vector<std::string>& attachedDiskIdentities) {
    // Both sides are trimmed, so surrounding whitespace never makes an identity differ.
    const std::string saved = trim(savedIdentity);
    const SplitIdentity savedParts = splitAtLastBar(saved);
    for (const std::string& entry : attachedDiskIdentities)
        if (trim(entry) == saved)
            return {MediumCheck::Outcome::Present, savedParts.number, savedParts.number,
                    totalSectorsOf(savedParts.rest)};
    // Only the rest is compared here, so model, size text and total sectors must match while the
    // disk number may differ.
    for (const std::string& entry : attachedDiskIdentities) {
        const SplitIdentity parts = splitAtLastBar(trim(entry));
        if (parts.rest == savedParts.rest)
            return {MediumCheck::Outcome::Moved, savedParts.number, parts.number, totalSectorsOf(parts.rest)};
    }
    // The saved number is kept even when missing, but there is no location or size.
    return {MediumCheck::Outcome::Missing, savedParts.number, {}, std::nullopt};
}

std::string movedVolumeQuestion(const std::string& savedPath, const std::string& newPath) {
    return "Original Media connection order on Drive letter '" + savedPath +
           "' has been replaced with media of drive letter '" + newPath +
           "' since you saved the selected recovery Log.\n\nDo you want to continue?";
}

std::string movedDiskQuestion(const std::string& savedNumber, const std::string& newNumber) {
    return "Original Media connection order on Disk number '" + savedNumber +
           "' has been replaced with media of disk number '" + newNumber +
           "' since you saved the selected recovery Log.\n\nDo you want to continue?";
}

} // namespace salvora
