// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/drive_tree_page.h"

#include "app/attached_media.h"

namespace salvora {

DriveTreePage::DriveTreePage(Session& session, SearchMode mode) : m_session(session), m_mode(mode) {}

void DriveTreePage::rebuild() {
    // Selections and found volumes refer to nodes of the old tree, so they are cleared before the
    // tree's roots are made again.
    m_selection = NodeSelection{};
    m_selectedNode = kNoNode;
    m_recognised.reset();
    // The volumes found inside logical drives belong to the tree they were added to.
    m_session.driveSearch.clear();
    m_roots = CreateDriveTreeRoots(m_tree);
    RefreshDriveList(
        {m_session.driveList, m_session.volumes, m_session.devices, m_tree, m_session.sources, m_mode},
        m_roots);
    m_tree.expand(m_roots.computer);
    m_tree.expand(m_roots.physical);
    m_tree.expand(m_roots.logical);
    // The hint stays as it was while recovered items are listed, since the right-hand side then
    // shows those items.
    if (!m_itemsListed)
        m_hintVisible = true;
}

bool DriveTreePage::automaticPartitionSearchDue() const {
    // No search starts while one is already in progress, or when the listing found no
    // partitionless disk.
    return (m_mode == SearchMode::Basic || m_mode == SearchMode::Deep) &&
           !m_session.driveList.PartitionlessDisks.empty() && !m_session.partitionSearch.SearchInProgress;
}

void DriveTreePage::runAutomaticPartitionSearch(ProgressSink& progress, Prompter& prompter,
                                                const StopFlag& stop) {
    // The check is repeated here, so calling this when no search is due does nothing.
    if (!automaticPartitionSearchDue())
        return;
    AutomaticSearchContext context{
        m_session.volumes, m_session.devices, m_tree, m_session.driveList, m_session.partitionSearch, m_mode,
        progress,          prompter,          stop};
    PartitionSearchFinish finish = SearchPartitionlessDisks(context);
    // The search's chosen node is selected only if it still exists in the tree, so a missing or
    // stale node is ignored.
    if (m_tree.contains(finish.selectedNode))
        select(finish.selectedNode);
}

bool DriveTreePage::isRecognisedNode(NodeId node) const {
    // Both tests are needed. The label must contain "Recognised" and the parent record must be a
    // logical drive; a parent with no record gives false.
    if (!m_tree.contains(node) || m_tree.node(node).label.find("Recognised") == std::string::npos)
        return false;
    const DiskRecord* parent = m_tree.record(m_tree.node(node).parent);
    return parent && parent->isLogicalDrive();
}

bool DriveTreePage::bothBranchesEmpty() const {
    // Before the first rebuild the physical root does not exist yet, and the tree counts as empty.
    return !m_tree.contains(m_roots.physical) ||
           (m_tree.node(m_roots.physical).children.empty() && m_tree.node(m_roots.logical).children.empty());
}

bool DriveTreePage::open(DeviceDialogs& dialogs) {
    rebuild();
    // The no-device dialog is shown only when neither branch lists anything.
    return !bothBranchesEmpty() || CheckDevicePresent(dialogs);
}

DriveTreePage::RefreshResult DriveTreePage::refresh(Prompter& prompter, DeviceDialogs& dialogs) {
    // Refresh is refused while recovered items are listed, while work runs, or while the drive
    // list is busy.
    if (m_itemsListed || m_workRunning || m_session.driveList.DriveListBusy) {
        prompter.inform(kRefreshRefused);
        return RefreshResult::Refused;
    }
    rebuild();
    if (bothBranchesEmpty() && !CheckDevicePresent(dialogs))
        return RefreshResult::Exit;
    return RefreshResult::Listed;
}

bool DriveTreePage::CheckDevicePresent(DeviceDialogs& dialogs) {
    // When the dialog is already up, this returns true rather than opening a second one.
    if (dialogs.noDeviceVisible())
        return true;
    // Each Retry relists from scratch. The dialog closes as soon as either branch has a child.
    return dialogs.runNoDevice([this] {
        rebuild();
        if (bothBranchesEmpty() && !m_itemsListed)
            m_hintVisible = false; // the right-hand list is hidden while the dialog stays up
        return !bothBranchesEmpty();
    });
}

const NodeSelection& DriveTreePage::select(NodeId node) {
    m_recognised.reset();
    m_selectedNode = node;
    // In Deep Search a Recognised volume takes the found-volumes panel. The drive selection is
    // emptied and the session records the kind as "Recognised".
    if (m_mode == SearchMode::Deep && isRecognisedNode(node)) {
        m_selection = NodeSelection{};
        m_recognised = SelectRecognisedNode(m_session.driveSearch, m_tree, node,
                                            m_session.driveList.AttachedVolumeEntries);
        m_session.driveList.SelectionKind = "Recognised";
        m_hintVisible = false;
        return m_selection;
    }
    m_selection = SelectDriveNode(m_session.driveList, m_session.volumes, m_tree, node, m_mode);
    m_hintVisible = m_selection.panel.empty() && !m_itemsListed;
    return m_selection;
}

Result<bool> DriveTreePage::attachImage(const std::string& path, bool volume) {
    // The image is checked by attaching it alone. On failure the error is returned and the
    // session's sources stay unchanged.
    auto checked = volume ? attachImages({}, {path}) : attachImages({path}, {});
    if (!checked)
        return checked.error();
    // Recording the path in the session's sources is what makes every later rebuild list the
    // image. The tree itself is not rebuilt here.
    if (volume)
        m_session.sources.volumeImages.push_back(path);
    else
        m_session.sources.diskImages.push_back(path);
    return true;
}

} // namespace salvora
