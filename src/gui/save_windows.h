// SPDX-License-Identifier: GPL-3.0-or-later
// The windows of a save from a Basic or Deep Search result: "Save As" (where to), the counting window, the
// "Saving Files..." progress window with Skip and Stop, and the name-conflict question ("Information") with
// its six answers. The save itself runs on a worker; these windows are fed through queued signals and set
// the save engine's flags.
#pragma once

#include <QDialog>
#include <QObject>

#include "base/seams.h"
#include "save/conflicts.h"
#include "save/save_progress.h"
#include "save/save_run.h"
#include "save/save_state.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace salvora::gui {

// "Save As": the destination folder of a save. The path field has the focus; Return accepts.
class CSaveAs : public QDialog {
    Q_OBJECT
public:
    explicit CSaveAs(const QString& initialPath, QWidget* parent = nullptr);
    QString path() const;
    QLineEdit* pathEdit() const { return m_path; }
    QPushButton* okButton() const { return m_ok; }

private:
    void browse();
    QLineEdit* m_path;
    QPushButton* m_ok;
};

// The writers' and the run's progress as queued signals, safe to call from the save's worker.
class QtSaveProgress : public QObject, public SaveProgress, public SaveRunProgress {
    Q_OBJECT
public:
    using QObject::QObject;
    void fileStarted(const std::string& path, const std::string& displayName) override {
        emit started(QString::fromStdString(path), QString::fromStdString(displayName));
    }
    void bytesText(const std::string& text) override { emit bytes(QString::fromStdString(text)); }
    void countText(const std::string& text) override { emit count(QString::fromStdString(text)); }
    void currentBarRange(std::uint64_t range) override { emit currentRange(range); }
    void currentBarPosition(std::uint64_t bytes) override { emit currentPosition(bytes); }
    void currentBarFull() override { emit currentFull(); }
    void totalBarStep() override { emit totalStep(); }
    void counted(const SaveRunTotals& totals) override { emit countedSoFar(totals.files, totals.folders); }
    void folderSaved(std::uint64_t done, std::uint64_t total) override { emit folder(done, total); }

signals:
    void started(const QString& path, const QString& displayName);
    void bytes(const QString& text);
    void count(const QString& text);
    void currentRange(quint64 range);
    void currentPosition(quint64 bytes);
    void currentFull();
    void totalStep();
    void countedSoFar(quint64 files, quint64 folders);
    void folder(quint64 done, quint64 total);
};

// The counting window: "Calculating Total Number of Files, Please Wait ..." with the totals so far and Stop.
class CCountFiles : public QDialog {
    Q_OBJECT
public:
    CCountFiles(QtSaveProgress& progress, SaveState& state, StopFlag& listStop, QWidget* parent = nullptr);
    QLabel* filesLabel() const { return m_files; }
    QPushButton* stopButton() const { return m_stop; }

private:
    QLabel* m_files;
    QLabel* m_folders;
    QPushButton* m_stop;
};

// "Saving Files...": the file being written, its bar and bytes, the files and folders done, Skip and Stop.
class CSaveProgress : public QDialog {
    Q_OBJECT
public:
    CSaveProgress(QtSaveProgress& progress, SaveState& state, QWidget* parent = nullptr);
    QLabel* nameLabel() const { return m_name; }
    QLabel* countLabel() const { return m_count; }
    QPushButton* skipButton() const { return m_skip; }
    QPushButton* stopButton() const { return m_stop; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_name;
    QLabel* m_path;
    QProgressBar* m_current;
    QLabel* m_bytes;
    QProgressBar* m_total;
    QLabel* m_count;
    QProgressBar* m_folders;
    QLabel* m_folderCount;
    QPushButton* m_skip;
    QPushButton* m_stop;
    quint64 m_currentRange = 0;
};

// The name-conflict question, titled "Information": Overwrite, Rename (to the proposed path, which the user
// may edit), Skip (also Escape and the close box) and Cancel (which stops the save), each for this file or,
// with the box ticked, for all the files that follow.
class Replace : public QDialog {
    Q_OBJECT
public:
    Replace(const QString& existingPath, const QString& proposedPath, QWidget* parent = nullptr);
    ReplaceAnswer answer() const { return m_answer; }
    QLineEdit* newPathEdit() const { return m_newPath; }
    QCheckBox* applyToAllBox() const { return m_applyToAll; }
    QPushButton* overwriteButton() const { return m_overwrite; }
    QPushButton* renameButton() const { return m_rename; }
    QPushButton* skipButton() const { return m_skip; }
    QPushButton* cancelButton() const { return m_cancel; }

    void reject() override;

private:
    void finish(ConflictAnswer once, ConflictAnswer all, const QString& path);

    ReplaceAnswer m_answer;
    QLineEdit* m_existingPath;
    QLineEdit* m_newPath;
    QCheckBox* m_applyToAll;
    QPushButton* m_overwrite;
    QPushButton* m_rename;
    QPushButton* m_skip;
    QPushButton* m_cancel;
};

// The conflict seam shown with Replace; the save's worker waits for the answer.
class QtConflictPrompter final : public ConflictPrompter {
public:
    explicit QtConflictPrompter(QWidget* owner) : m_owner(owner) {}
    ReplaceAnswer askReplace(const std::string& existingPath, const std::string& proposedPath) override;

private:
    QWidget* m_owner;
};

} // namespace salvora::gui
