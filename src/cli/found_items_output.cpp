// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/found_items_output.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/open_found_item.h"
#include "cli/tree_paths.h"

namespace salvora::cli {
namespace {

// A missing node counts as not deleted.
bool isDeleted(const FolderModel& model, TreeItem item) {
    const FolderNode* node = model.nodeOf(item);
    return node && node->deleted;
}

// Reads the leading decimal digits of the Size cell and stops at the first non-digit. "512" gives
// 512; an empty or non-numeric cell gives 0.
std::uint64_t sizeOf(const std::string& text) {
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// One array member of the document, written as it comes: the layout nlohmann's dump(2) gives a whole
// document, without ever holding the whole array.
class JsonArrayStream {
public:
    // Opens the member at two-space indent, the place dump(2) gives a top-level member.
    JsonArrayStream(std::ostream& out, std::string_view key) : m_out(out) {
        m_out << "  \"" << key << "\": [";
    }
    // Writes a comma before every element except the first. Each line of the element's own dump(2)
    // is re-indented by four spaces, so nested objects line up as in a whole-document dump.
    void add(const nlohmann::ordered_json& element) {
        m_out << (m_empty ? "\n" : ",\n") << "    ";
        m_empty = false;
        for (char c : element.dump(2)) {
            m_out << c;
            if (c == '\n')
                m_out << "    ";
        }
    }
    // An empty array closes on the same line as "[]", as dump(2) writes it; otherwise the bracket
    // goes on its own line.
    void close() { m_out << (m_empty ? "]" : "\n  ]"); }

private:
    std::ostream& m_out;
    bool m_empty = true;
};

// The result as JSON: the folders, then (withFiles) each folder's files as it is listed again, so memory
// stays that of one folder's list however many files the result holds.
void writeTreeJson(const FoundItems& found, bool withFiles, std::ostream& out) {
    // The folder paths are computed once and used for both arrays, so the files array walks the
    // folders in the same order as the folders array.
    FolderModel& model = found.result.folders();
    const std::vector<FolderPath> folders = folderPaths(model);
    nlohmann::ordered_json members;
    members["target"] = found.targetText;
    members["fileSystem"] = fileSystemText(found.fileSystem);
    members["stopped"] = found.stopped;
    const std::string head = members.dump(2);
    // dump(2) of the three members ends in "\n}". Cutting those two characters leaves the object
    // open so the streamed arrays can follow; the final "\n}\n" closes it.
    out << head.substr(0, head.size() - 2) << ",\n"; // the members without the closing "\n}"
    JsonArrayStream folderArray(out, "folders");
    for (const FolderPath& folder : folders)
        folderArray.add({{"path", folder.path}, {"deleted", isDeleted(model, folder.item)}});
    folderArray.close();
    // Each folder's list is populated again through the walker, and folder rows are skipped, so
    // only files are written.
    if (withFiles) {
        out << ",\n";
        JsonArrayStream fileArray(out, "files");
        for (const FolderPath& folder : folders) {
            FileList list;
            PopulateList(model, folder.item, found.result.walker(), list);
            // The root "/" gets an empty prefix, so its files come out as "/name" rather than
            // "//name".
            const std::string prefix = folder.path == "/" ? "" : folder.path;
            for (const FileListRow& row : list.rows)
                if (!row.folder)
                    fileArray.add({{"path", prefix + "/" + row.cells[file_list::Name]},
                                   {"size", sizeOf(row.cells[file_list::Size])},
                                   {"date", row.cells[file_list::Date]},
                                   {"time", row.cells[file_list::Time]}});
        }
        fileArray.close();
    }
    out << "\n}\n";
}

} // namespace

// Uses an explicit stack, and children are pushed in reverse, so the first child is popped first.
// That gives the same pre-order a recursive walk would. An empty tree prints nothing.
void printFolderTree(const FolderModel& model, std::ostream& out) {
    if (model.tree.root() == kNoTreeItem)
        return;
    // Iterative, so a deep tree cannot exhaust the stack.
    struct Pending {
        TreeItem item;
        std::string indent;
    };
    std::vector<Pending> stack{{model.tree.root(), ""}};
    while (!stack.empty()) {
        Pending current = std::move(stack.back());
        stack.pop_back();
        out << current.indent << model.tree.text(current.item);
        if (isDeleted(model, current.item))
            out << "  [deleted]";
        out << "\n";
        const auto& children = model.tree.children(current.item);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, current.indent + "  "});
    }
}

void printFileList(const FileList& list, std::ostream& out) {
    // Widths start at 4, the length of every header word, so the headers always fit their columns.
    std::size_t widths[5] = {4, 4, 4, 4, 4};
    for (const FileListRow& row : list.rows)
        for (std::size_t c = 0; c < 5; ++c)
            widths[c] = std::max(widths[c], row.cells[c].size());
    auto line = [&](const std::array<std::string, 5>& cells) {
        for (std::size_t c = 0; c < 5; ++c) {
            out << cells[c];
            if (c + 1 < 5)
                out << std::string(widths[c] - std::min(widths[c], cells[c].size()) + 2, ' ');
        }
        out << "\n";
    };
    line({"Name", "Type", "Size", "Date", "Time"});
    for (const FileListRow& row : list.rows)
        line({row.cells[0], row.cells[1], row.cells[2], row.cells[3], row.cells[4]});
    out << list.countsLabel() << "\n";
}

// The options are taken in a fixed order: save, open, list one folder, JSON, then the plain tree.
// Only the first one given is carried out.
int writeFoundItems(const FoundItems& found, const FoundItemsOptions& options, OutputStreams streams) {
    FolderModel& folders = found.result.folders();
    FolderFileWalker* walker = found.result.walker();
    // Name every folder as listing each one would, so the tree shows real names throughout.
    RenameAllFolders(folders, walker);

    if (!options.saveDestination.empty()) {
        // Saving and opening need the walker to read file contents; without one they fail before
        // anything is written.
        if (!walker) {
            streams.err << "salvora: nothing to save: the volume's file system cannot be listed\n";
            return kExitFailure;
        }
        return saveFoundItems(
            found.result.saveSource(), *walker,
            {options.saveDestination, options.savePaths, options.onConflict, options.showProgress}, streams);
    }
    if (!options.openPath.empty()) {
        if (!walker) {
            streams.err << "salvora: nothing to open: the volume's file system cannot be listed\n";
            return kExitFailure;
        }
        return openFoundItem(found.result.saveSource(), *walker, options.openPath, streams);
    }
    if (!options.listPath.empty()) {
        // The --ls folder is looked up by its tree path; the renaming above has already given
        // folders the names the user sees.
        auto item = findFolder(folders, options.listPath);
        if (!item) {
            streams.err << "salvora: no folder " << options.listPath << " in the folder tree\n";
            return kExitFailure;
        }
        FileList list;
        PopulateList(folders, *item, walker, list);
        printFileList(list, streams.out);
        return kExitOk;
    }
    if (options.json) {
        writeTreeJson(found, options.files, streams.out);
        return kExitOk;
    }
    printFolderTree(folders, streams.out);
    return kExitOk;
}

} // namespace salvora::cli
