// SPDX-License-Identifier: GPL-3.0-or-later
// What the partition tests compare: a disk's partition list as rows of file system, start and end, and
// the labels of a node's children in the drive tree.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "volumes/drive_tree.h"
#include "volumes/file_system_kind.h"
#include "volumes/volume_state.h"

namespace salvora::test {

struct Row {
    std::string fileSystem;
    std::uint64_t start;
    std::uint64_t end;
    bool operator==(const Row&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.fileSystem << " " << row.start << "-" << row.end;
}

// The rows of the list in order; each row must carry its own index.
inline std::vector<Row> partitionRows(const PartitionList& list) {
    std::vector<Row> rows;
    for (int i = 0; i < list.count; ++i) {
        const PartitionRow& row = list.rows[static_cast<std::size_t>(i)];
        EXPECT_EQ(row.index, i);
        rows.push_back({fileSystemText(row.fileSystem), row.start, row.end});
    }
    return rows;
}

inline std::vector<std::string> childLabels(const DriveTree& tree, NodeId node) {
    std::vector<std::string> labels;
    for (NodeId child : tree.node(node).children)
        labels.push_back(tree.node(child).label);
    return labels;
}

} // namespace salvora::test
