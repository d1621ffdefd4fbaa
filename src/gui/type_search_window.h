// SPDX-License-Identifier: GPL-3.0-or-later
// Signature Search and Video Search: the same window over different data files. The user ticks the file
// types to carve in the type chooser (Check All, Uncheck All); while the scan runs, each carved file is
// listed with its type's icon (at most 2000 at a time) and counted per type in the results table.
// Double-click or Return on a listed file opens it.
#pragma once

#include "gui/carve_search_window.h"
#include "gui/carved_files_model.h"
#include "gui/file_icons.h"

class QListView;
class QTreeWidget;

namespace salvora::gui {

class CHideColumn;

// The recovered files as a list: name, where it was saved, and its type's icon.
class RecoveredFilesModel : public CarvedFilesModel<int> {
    Q_OBJECT
public:
    explicit RecoveredFilesModel(CSystemImageList& icons, QObject* parent = nullptr)
        : CarvedFilesModel(parent), m_icons(icons) {}

    void append(const QString& name, const QString& path, int iconIndex) { appendRow(name, path, iconIndex); }

private:
    QVariant decoration(const int& iconIndex) const override;

    CSystemImageList& m_icons;
};

class TypeSearchWindow : public CarveSearchWindow {
    Q_OBJECT
public:
    // mode: Signature or Video.
    TypeSearchWindow(Session& session, CarveMode mode, Prompter& prompter, DeviceDialogs& dialogs,
                     DesktopOpener& opener, SystemIcons& icons, std::string dataDirectory,
                     QWidget* parent = nullptr);
    ~TypeSearchWindow() override;

    QTreeWidget* typeChooser() const { return m_chooser; }
    CHideColumn* typeResults() const { return m_results; }
    QListView* recoveredFiles() const { return m_files; }
    RecoveredFilesModel* recoveredModel() const { return m_model; }
    QPushButton* checkAllButton() const { return m_checkAll; }
    QPushButton* uncheckAllButton() const { return m_uncheckAll; }

public slots:
    void checkAll(bool checked);

protected:
    void optionsShown() override;
    void optionsLeft() override;
    void scanStarting() override;
    void scanEnded() override;
    void resultsDiscarded() override;

private:
    void fileRecovered(const QString& bareExtension, const QString& name, const QString& path,
                       quint64 filesOfType, bool listEmptiedFirst);
    void showResultRows();

    CSystemImageList m_icons;
    QTreeWidget* m_chooser;
    QPushButton* m_checkAll;
    QPushButton* m_uncheckAll;
    CHideColumn* m_results;
    QListView* m_files;
    RecoveredFilesModel* m_model;
};

} // namespace salvora::gui
