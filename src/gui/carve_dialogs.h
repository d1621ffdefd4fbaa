// SPDX-License-Identifier: GPL-3.0-or-later
// The two small windows of the carving modes: the destination notice shown before the folder chooser
// (what to keep in mind when choosing where recovered files go), and the short notice that the thumbnail
// or recovered-file list is being cleared to make room.
#pragma once

#include <QDialog>

class QPushButton;

namespace salvora::gui {

class CSaveMsg : public QDialog {
    Q_OBJECT
public:
    explicit CSaveMsg(QWidget* parent = nullptr);
    QPushButton* continueButton() const { return m_continue; }

private:
    QPushButton* m_continue;
};

// Shown without taking the focus, and closes itself after a second; nothing waits for it.
class CRawDlg : public QDialog {
    Q_OBJECT
public:
    CRawDlg(const QString& heading, const QString& note, QWidget* parent = nullptr);
    void showBriefly();
};

} // namespace salvora::gui
