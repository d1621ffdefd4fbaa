// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/sector_range_box.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "app/carve_window.h"
#include "gui/look.h"
#include "gui/range_slider.h"

namespace salvora::gui {

// Row 0 holds the title, the slider across columns 1 to 6 and the help button in column 7; row 1
// holds the four label and field pairs; column 8 takes the spare width.
SectorRangeBox::SectorRangeBox(QWidget* parent) : QWidget(parent), m_grid(new QGridLayout(this)) {
    setObjectName("sectorRange");
    m_grid->setContentsMargins(0, 4, 0, 0);
    auto* title = new QLabel("Sector Range", this);
    title->setFont(productFont(ProductFont::BoldLabel));
    m_help = new QToolButton(this);
    m_help->setText("?");
    m_help->setObjectName("sectorRangeHelp");
    m_help->setToolTip(kSectorRangeHelpTip);
    m_slider = new CRangeSlider(this);
    m_slider->setObjectName("rangeSlider");
    m_grid->addWidget(title, 0, 0);
    m_grid->addWidget(m_slider, 0, 1, 1, 6);
    m_grid->addWidget(m_help, 0, 7);
    // Min and Max are read-only because they come from the drive; only Start and End are typed by
    // the user.
    const auto field = [this](const char* name, bool readOnly) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setReadOnly(readOnly);
        edit->setMaximumWidth(150);
        return edit;
    };
    m_min = field("minSector", true);
    m_start = field("startSector", false);
    m_end = field("endSector", false);
    m_max = field("maxSector", true);
    // Each caption and field take two columns, so Min lands in columns 0 and 1, Start in 2 and 3,
    // End in 4 and 5, and Max in 6 and 7.
    int column = 0;
    // "S&tart" takes Alt+T, which Stop has only on pages where this box is not shown.
    for (auto [caption, edit] : {std::pair{"Min", m_min}, std::pair{"S&tart Sector", m_start},
                                 std::pair{"&End Sector", m_end}, std::pair{"Max", m_max}}) {
        auto* label = new QLabel(caption, this);
        // The buddy makes the caption's mnemonic put the focus on its field.
        label->setBuddy(edit);
        m_grid->addWidget(label, 1, column++);
        m_grid->addWidget(edit, 1, column++);
    }
    m_grid->setColumnStretch(8, 1); // past "Max" and its field

    connect(m_help, &QToolButton::clicked, this, &SectorRangeBox::helpRequested);
    // Handle positions are written as whole numbers. setText does not emit textEdited, so this
    // never feeds back into followFields.
    connect(m_slider, &CRangeSlider::rangeChanged, this, [this] {
        m_start->setText(QString::number(static_cast<qulonglong>(m_slider->model().left())));
        m_end->setText(QString::number(static_cast<qulonglong>(m_slider->model().right())));
    });
    // textEdited fires only on typing, so both directions of syncing can be connected without
    // looping.
    connect(m_start, &QLineEdit::textEdited, this, &SectorRangeBox::followFields);
    connect(m_end, &QLineEdit::textEdited, this, &SectorRangeBox::followFields);
}

void SectorRangeBox::setSectors(std::uint64_t first, std::uint64_t last) {
    // With the slider's signals blocked, its rangeChanged does not rewrite Start and End; all four
    // fields are written directly below instead. For first 0 and last 1000, the fields read 0, 0,
    // 1000 and 1000.
    const QSignalBlocker block(m_slider);
    // The scale is set before the handles so that the handles fall within it.
    m_slider->setMinMax(static_cast<double>(first), static_cast<double>(last));
    m_slider->setRange(static_cast<double>(first), static_cast<double>(last));
    m_min->setText(QString::number(first));
    m_start->setText(QString::number(first));
    m_end->setText(QString::number(last));
    m_max->setText(QString::number(last));
}

// The texts are taken as given even when they do not parse. The scale changes only when Min and
// Max parse with Min <= Max, and followFields then places the handles from Start and End.
void SectorRangeBox::setFields(const QString& min, const QString& start, const QString& end,
                               const QString& max) {
    m_min->setText(min);
    m_start->setText(start);
    m_end->setText(end);
    m_max->setText(max);
    const auto low = sectorFieldValue(ss(min));
    const auto high = sectorFieldValue(ss(max));
    if (low && high && *low <= *high) {
        const QSignalBlocker block(m_slider);
        m_slider->setMinMax(static_cast<double>(*low), static_cast<double>(*high));
    }
    followFields();
}

QString SectorRangeBox::startText() const {
    return m_start->text();
}

QString SectorRangeBox::endText() const {
    return m_end->text();
}

// The handles move only when both fields parse and start <= end; typing start 500 with end 100
// leaves the slider where it was. The blocker keeps the slider from writing its own formatting
// back over what the user is typing.
void SectorRangeBox::followFields() {
    const auto start = sectorFieldValue(ss(m_start->text()));
    const auto end = sectorFieldValue(ss(m_end->text()));
    if (start && end && *start <= *end) {
        const QSignalBlocker block(m_slider);
        m_slider->setRange(static_cast<double>(*start), static_cast<double>(*end));
    }
}

} // namespace salvora::gui
