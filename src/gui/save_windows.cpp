// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/save_windows.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/gui_thread.h"
#include "gui/look.h"
#include "save/current_file_bar.h"

namespace salvora::gui {
namespace {

// Every bar runs from 0 to 1000, so 64-bit byte and file counts fit QProgressBar's int range and
// still move in tenths of a percent.
constexpr int kPerMille = 1000;

// Done is clamped to total, so an over-report shows a full bar, and a zero total also counts as
// full. For example, 36864 of 58316 gives 0.632… × 1000, which the cast truncates to 632.
int perMille(quint64 done, quint64 total) {
    if (total == 0)
        return kPerMille;
    return static_cast<int>(static_cast<double>(std::min(done, total)) / static_cast<double>(total) *
                            kPerMille);
}

// The bar's own text is hidden because a label under each bar shows the counts.
QProgressBar* perMilleBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, kPerMille);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

// Black on white matches the white background that CSaveProgress sets on the dialog.
QLabel* whiteLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet("color: black; background: white;");
    return label;
}

} // namespace

// Browse is not an auto-default button, so Return reaches OK, the default button. OK closes the
// dialog only when the trimmed path is non-empty. Otherwise the window stays open and nothing is
// reported.
CSaveAs::CSaveAs(const QString& initialPath, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Save As");
    setObjectName("CSaveAs");
    auto* layout = new QVBoxLayout(this);
    auto* message =
        new QLabel("Choose the folder to save the recovered files and folders in. Please choose a "
                   "folder on another drive than the one you recover from: saving on it may "
                   "overwrite the data you want back.",
                   this);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel("&Destination folder:", this);
    m_path = new QLineEdit(initialPath, this);
    m_path->setObjectName("destinationEdit");
    m_path->setMinimumWidth(360);
    caption->setBuddy(m_path);
    auto* browse = new QPushButton("&Browse\u2026", this);
    browse->setAutoDefault(false);
    row->addWidget(caption);
    row->addWidget(m_path, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton("OK", this);
    m_ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setAutoDefault(false);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(browse, &QPushButton::clicked, this, &CSaveAs::browse);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (!path().isEmpty())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Focusing and selecting the proposed path lets the user type over it at once.
    m_path->setFocus();
    m_path->selectAll();
}

QString CSaveAs::path() const {
    return m_path->text().trimmed();
}

// The folder chooser opens at the typed path. A cancelled chooser returns an empty string, which
// leaves the field as it was.
void CSaveAs::browse() {
    const QString chosen = QFileDialog::getExistingDirectory(this, "Save As", path());
    if (!chosen.isEmpty())
        m_path->setText(chosen);
}

// CustomizeWindowHint turns off Qt's default title-bar hints. The state and listStop references
// are captured by the Stop lambda, so both must outlive this dialog.
CCountFiles::CCountFiles(QtSaveProgress& progress, SaveState& state, StopFlag& listStop, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint) {
    setObjectName("CCountFiles");
    setModal(true);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Calculating Total Number of Files, Please Wait ...", this), 0, 0, 1, 2);
    layout->addWidget(new QLabel("Total Files :", this), 1, 0);
    m_files = new QLabel("0", this);
    layout->addWidget(m_files, 1, 1);
    layout->addWidget(new QLabel("Total Folders :", this), 2, 0);
    m_folders = new QLabel("0", this);
    layout->addWidget(m_folders, 2, 1);
    m_stop = new QPushButton("S&top", this);
    layout->addWidget(m_stop, 3, 1, Qt::AlignRight);
    connect(&progress, &QtSaveProgress::countedSoFar, this, [this](quint64 files, quint64 folders) {
        m_files->setText(QString::number(files));
        m_folders->setText(QString::number(folders));
    });
    // Stop raises both flags: the listing stop ends the counting, and StopSaving ends the save
    // that would follow it.
    connect(m_stop, &QPushButton::clicked, this, [&state, &listStop] {
        listStop = true;
        state.StopSaving = true;
    });
}

CSaveProgress::CSaveProgress(QtSaveProgress& progress, SaveState& state, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Saving Files...");
    setObjectName("CSaveProgress");
    setModal(true);
    setStyleSheet("QDialog { background: white; }");
    resize(620, 300);
    auto* layout = new QGridLayout(this);
    layout->setColumnStretch(1, 1);
    int row = 0;
    layout->addWidget(whiteLabel("File Name :", this), row, 0);
    m_name = whiteLabel({}, this);
    m_name->setObjectName("savingFileName");
    layout->addWidget(m_name, row++, 1);
    layout->addWidget(whiteLabel("File Path  :", this), row, 0, Qt::AlignTop);
    m_path = whiteLabel({}, this);
    m_path->setWordWrap(true);
    layout->addWidget(m_path, row++, 1);
    layout->addWidget(whiteLabel(" Recovered Current File :", this), row++, 0, 1, 2);
    m_current = perMilleBar(this);
    layout->addWidget(m_current, row++, 0, 1, 2);
    m_bytes = whiteLabel("0 / 0 Bytes", this);
    layout->addWidget(m_bytes, row++, 1, Qt::AlignRight);
    layout->addWidget(whiteLabel("Total Files Recovered :", this), row++, 0, 1, 2);
    m_total = perMilleBar(this);
    layout->addWidget(m_total, row++, 0, 1, 2);
    m_count = whiteLabel("0 / 0", this);
    m_count->setObjectName("savingFileCount");
    layout->addWidget(m_count, row++, 1, Qt::AlignRight);
    layout->addWidget(whiteLabel("Total Folders Recovered :", this), row++, 0, 1, 2);
    m_folders = perMilleBar(this);
    layout->addWidget(m_folders, row++, 0, 1, 2);
    m_folderCount = whiteLabel("0 / 0", this);
    layout->addWidget(m_folderCount, row++, 1, Qt::AlignRight);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_skip = new QPushButton("S&kip", this);
    m_skip->setObjectName("skipButton");
    m_stop = new QPushButton("S&top", this);
    m_stop->setObjectName("stopButton");
    buttons->addWidget(m_skip);
    buttons->addWidget(m_stop);
    layout->addLayout(buttons, row, 0, 1, 2);

    // Each new file resets the current-file bar to zero. Its path passes through
    // wrappablePathText, so the word-wrapped label has places to break a long path.
    connect(&progress, &QtSaveProgress::started, this, [this](const QString& path, const QString& name) {
        m_path->setText(qs(wrappablePathText(ss(path))));
        m_name->setText(name);
        m_current->setValue(0);
    });
    connect(&progress, &QtSaveProgress::bytes, m_bytes, &QLabel::setText);
    // The count text is also parsed for the total bar. For example, "5 / 12" splits into 5 and 12
    // and sets the bar to 416. Text that does not split into exactly two parts updates only the
    // label. A part that is not a number reads as 0.
    connect(&progress, &QtSaveProgress::count, this, [this](const QString& text) {
        m_count->setText(text);
        // "saved / to save": the total bar follows the files started.
        const QStringList parts = text.split(" / ");
        if (parts.size() == 2)
            m_total->setValue(perMille(parts[0].toULongLong(), parts[1].toULongLong()));
    });
    // The range is kept so that later byte positions can be scaled against it. A position that
    // arrives while the range is still 0 shows a full bar, by perMille's zero-total rule.
    connect(&progress, &QtSaveProgress::currentRange, this,
            [this](quint64 range) { m_currentRange = range; });
    connect(&progress, &QtSaveProgress::currentPosition, this,
            [this](quint64 bytes) { m_current->setValue(perMille(bytes, m_currentRange)); });
    connect(&progress, &QtSaveProgress::currentFull, this, [this] { m_current->setValue(kPerMille); });
    connect(&progress, &QtSaveProgress::folder, this, [this](quint64 done, quint64 total) {
        m_folders->setValue(perMille(done, total));
        m_folderCount->setText(QString("%1 / %2").arg(done).arg(total));
    });
    // Skip and Stop only raise flags in the referenced SaveState, which the save engine reads.
    // That state must outlive the dialog.
    connect(m_skip, &QPushButton::clicked, this, [&state] { state.SkipCurrentFile = true; });
    connect(m_stop, &QPushButton::clicked, this, [&state] { state.StopSaving = true; });
}

// QDialog's default Escape would reject and hide the window while the save goes on, so Escape is
// consumed here.
void CSaveProgress::keyPressEvent(QKeyEvent* event) {
    // The window closes when the save ends, not by Escape.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Every button records its answer in m_answer before the dialog closes, and the caller reads that
// answer after exec returns.
Replace::Replace(const QString& existingPath, const QString& proposedPath, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Information");
    setObjectName("Replace");
    setStyleSheet("QLabel { color: black; background: white; }");
    auto* layout = new QGridLayout(this);
    layout->setColumnStretch(1, 1);
    layout->addWidget(new QLabel("File Name            :", this), 0, 0);
    m_existingPath = new QLineEdit(existingPath, this);
    m_existingPath->setReadOnly(true);
    m_existingPath->setMinimumWidth(420);
    layout->addWidget(m_existingPath, 0, 1, 1, 4);
    auto* newName = new QLabel("New File Name    :", this);
    layout->addWidget(newName, 1, 0);
    m_newPath = new QLineEdit(proposedPath, this);
    m_newPath->setObjectName("newPathEdit");
    newName->setBuddy(m_newPath);
    layout->addWidget(m_newPath, 1, 1, 1, 4);
    m_applyToAll = new QCheckBox("&Apply the answer to all the files", this);
    m_applyToAll->setObjectName("applyToAllBox");
    layout->addWidget(m_applyToAll, 2, 0, 1, 5);
    m_overwrite = new QPushButton("&Overwrite", this);
    m_rename = new QPushButton("&Rename", this);
    m_skip = new QPushButton("&Skip", this);
    m_cancel = new QPushButton("Cancel", this);
    // Return keeps both files: a stray key press must not write over a file saved earlier.
    m_rename->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {m_overwrite, m_rename, m_skip, m_cancel})
        buttons->addWidget(button);
    layout->addLayout(buttons, 3, 0, 1, 5);
    connect(m_overwrite, &QPushButton::clicked, this, [this] {
        finish(ConflictAnswer::Overwrite, ConflictAnswer::OverwriteAll, m_existingPath->text());
    });
    connect(m_rename, &QPushButton::clicked, this,
            [this] { finish(ConflictAnswer::Rename, ConflictAnswer::RenameAll, m_newPath->text()); });
    connect(m_skip, &QPushButton::clicked, this, &Replace::reject);
    // Cancel records SkipAll with its third field true and then calls QDialog::reject directly.
    // Calling the overridden reject would replace this answer with a Skip.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_answer = {ConflictAnswer::SkipAll, ss(m_existingPath->text()), true};
        QDialog::reject();
    });
}

// The ticked box picks the variant that applies to all remaining files. The path is the existing
// one for Overwrite and the possibly edited new one for Rename.
void Replace::finish(ConflictAnswer once, ConflictAnswer all, const QString& path) {
    m_answer = {m_applyToAll->isChecked() ? all : once, ss(path), false};
    accept();
}

// Closing by Skip, Escape or the close box all lands here. The answer keeps the existing path and
// sets its third field false, unlike Cancel.
void Replace::reject() {
    // Skip, Escape and the close box.
    m_answer = {m_applyToAll->isChecked() ? ConflictAnswer::SkipAll : ConflictAnswer::Skip,
                ss(m_existingPath->text()), false};
    QDialog::reject();
}

// The dialog is built, run modally and destroyed inside the call given to onGuiThread, and only
// its answer is returned. The worker waits for that answer, so the captured references stay valid
// while the dialog runs.
ReplaceAnswer QtConflictPrompter::askReplace(const std::string& existingPath,
                                             const std::string& proposedPath) {
    return onGuiThread([&] {
        Replace dialog(qs(existingPath), qs(proposedPath), m_owner);
        dialog.exec();
        return dialog.answer();
    });
}

} // namespace salvora::gui
