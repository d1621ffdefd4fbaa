// SPDX-License-Identifier: GPL-3.0-or-later
// The small windows of the Basic and Deep Search windows: "Populating List Items, Please wait...." with
// Cancel while a folder is listed, and the window saying that recovery is not possible in a mode.
#pragma once

#include <QDialog>

#include "base/seams.h"
#include "volumes/disk_record.h"

class QPushButton;

namespace salvora::gui {

// Modeless; Cancel (or Return on it) stops the listing, Escape is swallowed.
class CPopulate : public QDialog {
    Q_OBJECT
public:
    CPopulate(StopFlag& listStop, QWidget* parent = nullptr);
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* m_cancel;
};

// "Recovery is not possible in Basic Search Mode, ..." with its points and OK.
class CMsgStand : public QDialog {
    Q_OBJECT
public:
    CMsgStand(SearchMode mode, QWidget* parent = nullptr);
    QPushButton* okButton() const { return m_ok; }

private:
    QPushButton* m_ok;
};

} // namespace salvora::gui
