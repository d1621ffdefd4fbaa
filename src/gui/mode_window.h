// SPDX-License-Identifier: GPL-3.0-or-later
// A recovery mode's window. Every mode opens on the same first page: the drive tree, the information panel
// of the selected node, "Refresh Tree", "Search More Partitions" and the attaching of image files; what each
// action does is decided by DriveTreePage and the partition searches of the app layer, and this window
// shows their state and forwards the user's actions. A mode adds its own pages, buttons and "Next" on top;
// the progress area and the workers are shared.
#pragma once

#include <QDialog>
#include <optional>

#include "app/drive_tree_page.h"
#include "app/targets.h"
#include "gui/worker.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace salvora::gui {

class CTreeClass;
class CHideColumn;
class ProductBanner;
class ProgressPanel;

class ModeWindow : public QDialog {
    Q_OBJECT
public:
    ModeWindow(Session& session, SearchMode mode, Prompter& prompter, DeviceDialogs& dialogs,
               QWidget* parent = nullptr);

    DriveTreePage& page() { return m_page; }
    CTreeClass* driveTree() const { return m_tree; }
    CHideColumn* panel() const { return m_panel; }
    CHideColumn* foundVolumesPanel() const { return m_foundVolumes; }
    QLabel* hint() const { return m_hint; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* searchMoreButton() const { return m_searchMore; }
    QPushButton* stopSearchingButton() const { return m_stopSearching; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* stopImageButton() const { return m_stopImage; }
    QAction* saveImageAction() const { return m_saveImage; }
    ProgressPanel* progressPanel() const { return m_progress; }
    // The tree item of a drive-tree node, or null.
    QTreeWidgetItem* itemOf(NodeId node) const;
    // The node selected in the drive tree, or kNoNode.
    NodeId selectedNode() const;
    // What the selected node stands for; none for the fixed nodes.
    std::optional<Target> selectedTarget() const;
    // A lost-partition search (started by the button or when the window opened) runs.
    bool partitionSearchRunning() const { return m_partitionSearch.running(); }
    // "Save an Image of This Card…" runs.
    bool imageRunning() const { return m_imaging.running(); }

public slots:
    void refreshTree();
    // Attaches an image file (a whole disk, or one volume) and lists the drives again.
    void attachImage(const QString& path, bool volume);
    void searchMorePartitions();
    void stopSearchingPartitions();
    // "Save an Image of This Card…": asks for the image file, then copies the selected disk, partition or
    // drive into it on a worker, with progress and Stop.
    void saveImageOfCard();
    // The same into a file already chosen.
    void saveImageOfCardTo(const QString& path);
    void stopImage();

signals:
    // A copy to an image ended (or was refused); its summary was shown.
    void imageFinished();
    // The window has listed its drives and is ready: the main window hides and the wait window closes.
    void ready();
    // A lost-partition search ended and its finds are in the tree.
    void partitionSearchFinished();

protected:
    void showEvent(QShowEvent* event) override;

    // The mode's own additions: a page beside the drive page, widgets below the drive tree, and buttons
    // between the shared ones and "Back".
    int addPage(QWidget* page);
    void showPage(int index);
    int currentPage() const;
    QVBoxLayout* drivePageExtras() const { return m_drivePageExtras; }
    void addModeButton(QPushButton* button);
    // "Refresh Tree", "Attach Disk Image" and "Search More Partitions" belong to the drive page; a mode whose
    // later pages have no use for them hides them there.
    void setDrivePageButtonsVisible(bool visible);
    // The line under the banner's caption: which step of the mode the window is at.
    void setStepText(const QString& text);
    // Shows the drive tree page, listing the drives again when the tree was changed behind it.
    void showDrivePage();
    Session& session() { return m_session; }
    const Session& session() const { return m_session; }
    Prompter& prompter() { return m_prompter; }
    DeviceDialogs& deviceDialogs() { return m_dialogs; }

    // "Next" (shown only when a mode gives it work) and "Back" (by default the window closes).
    virtual void next() {}
    virtual void back() { reject(); }
    // Work of the mode runs: the drive page's buttons refuse or do nothing.
    virtual bool modeWorkRunning() const { return false; }
    // Deep Search: the number in its "End Sector" field, which the partition searches look at.
    virtual std::uint64_t endSectorField() const { return 0; }
    // A node was selected and its panel shown.
    virtual void selectionShown() {}
    // The window is open and its drives are listed.
    virtual void opened() {}

private:
    void initialise();
    void fillTree();
    void addChildren(QTreeWidgetItem* item, NodeId node);
    void showSelection();
    void chooseImage(bool volume);
    void runPartitionSearch(std::function<void()> search, NodeId selectAfter);
    void setPartitionSearchShown(bool running);
    void setImageShown(bool running);
    bool imageCanStart() const;
    void showTreeMenu(const QPoint& position);

    Session& m_session;
    DriveTreePage m_page;
    Prompter& m_prompter;
    DeviceDialogs& m_dialogs;
    bool m_initialised = false;
    ProductBanner* m_banner;
    QStackedWidget* m_pages;
    QWidget* m_drivePage;
    QVBoxLayout* m_drivePageExtras;
    CTreeClass* m_tree;
    CHideColumn* m_panel;
    CHideColumn* m_foundVolumes;
    QLabel* m_hint;
    QStackedWidget* m_right;
    ProgressPanel* m_progress;
    QHBoxLayout* m_modeButtons;
    QPushButton* m_refresh;
    QPushButton* m_attach;
    QPushButton* m_searchMore;
    QPushButton* m_stopSearching;
    QPushButton* m_back;
    QPushButton* m_next;
    QPushButton* m_stopImage;
    QAction* m_saveImage;
    Worker m_partitionSearch;
    Worker m_imaging;
    StopFlag m_imageStop{false};
    StopFlag m_partitionStop{false};
    NodeId m_selectAfterSearch = kNoNode;
};

} // namespace salvora::gui
