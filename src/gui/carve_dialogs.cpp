// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/carve_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "app/carve_window.h"
#include "gui/look.h"

namespace salvora::gui {
// Closed only by Continue, which accepts, or by the window's close box.
CSaveMsg::CSaveMsg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(DestinationNoticeTexts::caption);
    setObjectName("CSaveMsg");
    setStyleSheet("CSaveMsg { background: white; }");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    // Top-aligned so the icon stays beside the heading when the paragraphs wrap over several
    // lines.
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(40, 40));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->addWidget(paragraph(DestinationNoticeTexts::heading, this, true));
    for (const char* point :
         {DestinationNoticeTexts::first, DestinationNoticeTexts::second, DestinationNoticeTexts::third})
        texts->addWidget(paragraph(point, this));
    row->addLayout(texts, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_continue = new QPushButton(QIcon::fromTheme("go-next"), DestinationNoticeTexts::continueButton, this);
    // As the default button, Enter accepts the notice.
    m_continue->setDefault(true);
    buttons->addWidget(m_continue);
    layout->addLayout(buttons);
    fitToWidth(this, 560);
    connect(m_continue, &QPushButton::clicked, this, &QDialog::accept);
}

CRawDlg::CRawDlg(const QString& heading, const QString& note, QWidget* parent) : QDialog(parent) {
    setWindowTitle(DestinationNoticeTexts::caption);
    setObjectName("CRawDlg");
    // Keeps the focus on the window behind it. With WA_DeleteOnClose, the timer's close also frees
    // the dialog, so a caller creates it with new and keeps no pointer.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(paragraph(heading, this, true));
    layout->addWidget(paragraph(note, this));
    fitToWidth(this, 420);
}

void CRawDlg::showBriefly() {
    show();
    // The timer has this dialog as its context, so the call is dropped if the dialog is gone
    // before the second is up.
    QTimer::singleShot(1000, this, &QDialog::close);
}

} // namespace salvora::gui
