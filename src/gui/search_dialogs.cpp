// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/search_dialogs.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/folder_search_window.h"
#include "app/main_window_logic.h"
#include "gui/look.h"

namespace salvora::gui {

// The Cancel handler holds listStop by reference, so the flag must outlive this dialog; Cancel
// only raises the flag and hides the window, so the same dialog can be shown again for the next
// listing.
CPopulate::CPopulate(StopFlag& listStop, QWidget* parent) : QDialog(parent) {
    setObjectName("CPopulate");
    setWindowTitle(kProductName);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(kPopulatingListText, this));
    m_cancel = new QPushButton("Cancel", this);
    // As the default button, Cancel is also pressed by Return.
    m_cancel->setDefault(true);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
    connect(m_cancel, &QPushButton::clicked, this, [this, &listStop] {
        listStop = true;
        hide();
    });
}

// QDialog would reject, and so close, the window on Escape; swallowing it leaves Cancel as the
// only way to stop the listing. The Copy shortcut is swallowed as well, and every other key goes
// to QDialog.
void CPopulate::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Copy)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The first message depends on the search mode; the heading and its two points below it are the
// same in every mode.
CMsgStand::CMsgStand(SearchMode mode, QWidget* parent) : QDialog(parent) {
    setObjectName("CMsgStand");
    setWindowTitle(NothingFoundTexts::caption);
    setStyleSheet("QDialog { background: white; }");
    auto* layout = new QVBoxLayout(this);
    auto* message = new QLabel(nothingFoundMessage(mode), this);
    message->setObjectName("nothingFoundMessage");
    message->setWordWrap(true);
    message->setFont(productFont(ProductFont::Heading14));
    layout->addWidget(message);
    auto* heading = new QLabel(NothingFoundTexts::heading, this);
    heading->setFont(productFont(ProductFont::BoldLabel));
    layout->addWidget(heading);
    for (const char* point : {NothingFoundTexts::first, NothingFoundTexts::second}) {
        auto* label = new QLabel(point, this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    // The label is in the layout but hidden, so it takes no room until something shows it.
    auto* hidden = new QLabel(NothingFoundTexts::hidden, this);
    hidden->setWordWrap(true);
    hidden->hide();
    layout->addWidget(hidden);
    m_ok = new QPushButton("OK", this);
    m_ok->setDefault(true);
    layout->addWidget(m_ok, 0, Qt::AlignRight);
    // OK only accepts; the dialog stays in existence for its owner.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    resize(520, 260);
}

} // namespace salvora::gui
