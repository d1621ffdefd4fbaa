// SPDX-License-Identifier: GPL-3.0-or-later
#include "save/listed_file_writer.h"

#include <charconv>

#include "save/save_families.h"

namespace salvora {

std::uint64_t listCellNumber(const std::string& text) {
    std::uint64_t value = 0;
    // from_chars leaves value at 0 on failure. It also stops at the first non-digit, so "12abc"
    // reads as 12.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

FileSaveOutcome WriteListedFile(SaveContext& context, const FileListRow& row, FileSaveRequest& request) {
    // The size must be set here, because the family writers read it from request.
    request.size = listCellNumber(row.cells[file_list::Size]);
    return saveFamilyOf(context.fileSystem).writeListedFile(context, row, request);
}

} // namespace salvora
