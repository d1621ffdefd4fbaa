// SPDX-License-Identifier: GPL-3.0-or-later
// What the Photo, Signature and Video Search windows share after the drive page: the sector range on the
// drive page, the options page (the summary of the search, the thorough scan box with its explanation,
// the destination with Browse), and the scanning page (the progress panel, Stop, "Open Containing
// Folder", the clearing note), Back through the pages, and the close question that ends the program.
// What each command does is decided by CarveWindowState; the scan is CarveRun's, on a worker, and reaches
// the window through CarveView calls that arrive queued. A mode adds its lists: the thumbnails of Photo
// Search, the type chooser and recovered files of Signature and Video Search.
#pragma once

#include <QObject>
#include <functional>

#include "app/carve_window.h"
#include "carving/carving_scan.h"
#include "gui/mode_window.h"
#include "gui/worker.h"
#include "save/open_found_file.h"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace salvora::gui {

class CHideColumn;
class ProgressPanel;
class SectorRangeBox;

// The scan's view of the window, called on the worker: progress goes to the progress panel, and the hooks
// for finished files to what the mode sets (they run on the worker too).
class WindowCarveView : public QObject, public CarveView {
    Q_OBJECT
public:
    explicit WindowCarveView(ProgressPanel& panel, QObject* parent = nullptr);

    void setTotalText(const std::string& text) override;
    void setBasisText(const std::string& text) override;
    void progressSetup(std::uint64_t startSector, std::uint64_t endSector, std::uint64_t steps) override;
    void progressStep(std::uint64_t nextSector) override;
    void restoreWindow() override { emit restoreRequested(); }
    void AddThumbnail(std::span<const std::byte> bytes, const std::string& name,
                      const std::string& savedPath) override;
    void AppendRecoveredFile(const std::string& bareExtension, const std::string& name,
                             const std::string& savedPath) override;

    std::function<void(const std::string& name, const std::string& path)> onThumbnail;
    std::function<void(const std::string& bareExtension, const std::string& name, const std::string& path)>
        onRecoveredFile;

signals:
    void restoreRequested();

private:
    ProgressPanel& m_panel;
    std::uint64_t m_end = 0;
    std::string m_total;
};

class CarveSearchWindow : public ModeWindow {
    Q_OBJECT
public:
    // dataDirectory: where the signature data files lie.
    CarveSearchWindow(Session& session, CarveMode mode, Prompter& prompter, DeviceDialogs& dialogs,
                      DesktopOpener& opener, std::string dataDirectory, QWidget* parent = nullptr);
    ~CarveSearchWindow() override;

    const CarveWindowState& state() const { return m_state; }
    SectorRangeBox* rangeBox() const { return m_range; }
    CHideColumn* summaryList() const { return m_summary; }
    QCheckBox* thoroughBox() const { return m_thorough; }
    QLineEdit* destinationEdit() const { return m_destination; }
    QPushButton* browseButton() const { return m_browse; }
    QPushButton* stopButton() const { return m_stop; }
    QPushButton* openFolderButton() const { return m_openFolder; }
    QLabel* helpLabel() const { return m_help; }
    QLabel* clearingNoteLabel() const { return m_clearingNote; }
    QLabel* resultLabel() const { return m_result; }
    // A scan runs on the window's worker.
    bool scanning() const { return m_worker.running(); }
    // What the last scan reported.
    const CarveScanOutcome& lastScan() const { return m_lastScan; }

public slots:
    void stop();
    void browse();
    void openContainingFolder();

signals:
    // A scan ended (by itself, by Stop or by a full destination) and the window shows so.
    void scanFinished();
    // The user chose to leave the program from this window; the window has closed.
    void exitRequested();

protected:
    void next() override;
    void back() override;
    bool modeWorkRunning() const override;
    void selectionShown() override;
    // The close box and Escape ask whether to leave the program; reject() itself (no drive to read) closes.
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    CarveMode mode() const { return m_state.mode(); }
    // The scan's hooks for finished files run on its thread and reach into the mode's own parts: a mode
    // that sets them ends the scan (endScan) before those parts go.
    WindowCarveView& view() { return m_view; }
    // Stops a running scan and waits for it to end; questions it asks meanwhile are still answered.
    void endScan();
    // The row of the options page that ends with the summary, and the lists of the scanning page.
    QHBoxLayout* optionsTop() const { return m_optionsTop; }
    QVBoxLayout* resultsArea() const { return m_resultsArea; }
    // The options page is shown (after the data files were read) and left for the drive page.
    virtual void optionsShown() {}
    virtual void optionsLeft() {}
    // The scan is about to start (its tables are ready to read), has ended, and its results are discarded
    // by Back.
    virtual void scanStarting() = 0;
    virtual void scanEnded() {}
    virtual void resultsDiscarded() = 0;
    // The list was emptied to make room: the note tells why from now on.
    void showClearingNote();
    // Opens a carved file as Open does, or says that it does not exist.
    void openCarvedFile(const QString& path);
    // The text of the result line after a scan; a mode may add to it, and have it shown again when what
    // it adds changes.
    virtual QString resultText() const;
    void refreshResultText();

private:
    void buildOptionsPage();
    void buildScanningPage();
    void showStep();
    void startScan();
    void finishScan(const CarveScanOutcome& outcome);
    void askToLeave();
    void endProgram();

    CarveWindowState m_state;
    DesktopOpener& m_opener;
    Worker m_worker;
    WindowCarveView m_view;
    CarveScanOutcome m_lastScan;

    SectorRangeBox* m_range;
    int m_optionsPage = 0;
    int m_scanningPage = 0;
    QHBoxLayout* m_optionsTop = nullptr;
    QVBoxLayout* m_resultsArea = nullptr;
    CHideColumn* m_summary = nullptr;
    QCheckBox* m_thorough = nullptr;
    QLineEdit* m_destination = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_stop;
    QPushButton* m_openFolder;
    QLabel* m_help;
    QLabel* m_clearingNote = nullptr;
    QLabel* m_result = nullptr;
};

} // namespace salvora::gui
