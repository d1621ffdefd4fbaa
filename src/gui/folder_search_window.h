// SPDX-License-Identifier: GPL-3.0-or-later
// The Basic Search and Deep Search windows. After the drive page: the scan with its progress and Stop, the
// folder tree and the file list of the result with their tick boxes, Save (with "Save As", the counting and
// "Saving Files..." windows and the name-conflict question), Open, Save Log, Load Log, and Back. Deep Search
// adds the sector range and the file-system box to the drive page. What each command does in each phase is
// decided by FolderSearchWindowState; scans, listings, saves and logs run through the app layer's
// controllers on a worker, and a worker's questions wait for the user without blocking the window.
#pragma once

#include <QPointer>
#include <memory>

#include "app/folder_search_window.h"
#include "app/load_log_run.h"
#include "app/save_run.h"
#include "app/search_result.h"
#include "gui/mode_window.h"
#include "gui/sector_range_box.h"
#include "gui/worker.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace salvora::gui {

class CPopulate;
class CRangeSlider;
class FileListModel;
class FolderTreeModel;
class ResultView;
class SystemIcons;

class FolderSearchWindow : public ModeWindow {
    Q_OBJECT
public:
    FolderSearchWindow(Session& session, SearchMode mode, Prompter& prompter, DeviceDialogs& dialogs,
                       SystemIcons& icons, QWidget* parent = nullptr);
    ~FolderSearchWindow() override;

    const FolderSearchWindowState& state() const { return m_state; }
    ResultView* folderTree() const { return m_folderTree; }
    ResultView* fileList() const { return m_fileList; }
    FolderTreeModel* folderModel() const { return m_treeModel; }
    FileListModel* listModel() const { return m_listModel; }
    QLabel* countsLabel() const { return m_counts; }
    QLabel* folderPathLabel() const { return m_folderPath; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* saveLogButton() const { return m_saveLog; }
    QPushButton* loadLogButton() const { return m_loadLog; }
    QPushButton* stopButton() const { return m_stop; }
    // Deep Search's sector range and file-system box; null in Basic Search.
    QLineEdit* startSectorEdit() const { return m_range ? m_range->startEdit() : nullptr; }
    QLineEdit* endSectorEdit() const { return m_range ? m_range->endEdit() : nullptr; }
    QComboBox* fileSystemBox() const { return m_fileSystem; }
    CRangeSlider* rangeSlider() const { return m_range ? m_range->slider() : nullptr; }
    // A scan, listing, save, log or Open runs on the window's worker.
    bool working() const { return m_worker.running(); }
    // The last scan ended on Stop.
    bool scanStopped() const { return m_scanStopped; }
    // What the last save reported.
    const SaveRunReport& lastSave() const { return m_lastSave; }

public slots:
    void stop();
    void save();
    void saveLog();
    void loadLog();
    void openCurrentFile();
    // Closing: refused while work runs; offers to save the log of a result not saved yet.
    void reject() override;

signals:
    // A scan or a log load ended and its result is shown.
    void resultShown();
    // A folder's list is shown.
    void listingShown();
    // A save ended (its windows are closed).
    void saveEnded();
    // A log of the other search was loaded here: the window closes and that search's window loads it.
    void switchMode(SearchMode mode);

protected:
    void next() override;
    void back() override;
    bool modeWorkRunning() const override;
    std::uint64_t endSectorField() const override;
    void selectionShown() override;
    void opened() override;

private:
    void buildResultsPage();
    void buildRangeControls();
    void startScan(const Target& target, std::function<void()> scan, std::uint64_t start, std::uint64_t end);
    void basicNext(const std::optional<Target>& target);
    void deepNext(const std::optional<Target>& target);
    void scanEnded(bool foundNothing);
    void showResult();
    void returnToDrives();
    void listFolder(TreeItem item);
    void listingEnded(TreeItem item, std::shared_ptr<FileList> list);
    void runSave(const QString& destination, std::function<SaveRunReport(SaveRun&)> save);
    void saveRows(const std::vector<int>& rows);
    QString chooseDestination();
    QString chooseLogFile(bool forSaving);
    bool writeLogNow(const QString& path);
    void showFolderMenu(const QPoint& pos);
    void showListMenu(const QPoint& pos);
    void updateButtons();
    bool anyTicked() const;
    QString folderPathText(TreeItem item) const;

    SearchMode m_mode;
    SystemIcons& m_icons;
    FolderSearchWindowState m_state;
    Worker m_worker;
    StopFlag m_stopRequest{false};
    std::unique_ptr<SearchResult> m_scan;
    std::unique_ptr<LoadLogRun> m_load;
    SearchResult* m_result = nullptr;
    std::unique_ptr<FolderFileWalker> m_listingWalker; // the result's walker, folders already named
    bool m_scanFoundFolders = false;
    bool m_scanStopped = false;
    SaveRunReport m_lastSave;
    int m_resultsPage = 0;

    FolderTreeModel* m_treeModel;
    FileListModel* m_listModel;
    ResultView* m_folderTree = nullptr;
    ResultView* m_fileList = nullptr;
    QLabel* m_counts = nullptr;
    QLabel* m_folderPath = nullptr;
    QLabel* m_note = nullptr;
    QPointer<CPopulate> m_populate;
    QPushButton* m_save;
    QPushButton* m_loadLog;
    QPushButton* m_saveLog;
    QPushButton* m_stop;

    SectorRangeBox* m_range = nullptr;
    QComboBox* m_fileSystem = nullptr;
    std::uint64_t m_volumeStart = 0; // the selection's own start, for Deep Search's NTFS branch
};

} // namespace salvora::gui
