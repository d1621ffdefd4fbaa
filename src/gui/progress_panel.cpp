// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/progress_panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "base/size_text.h"
#include "base/text.h"
#include "gui/look.h"

namespace salvora::gui {
namespace {

// The bar counts in thousandths of the range, so it moves in steps of a tenth of a percent.
constexpr int kBarSteps = 1000;
// The position text and bar are redrawn at most once per 100 ms, however often positions arrive.
constexpr int kPositionIntervalMs = 100;

QString clockText(qint64 milliseconds) {
    // Minutes are not wrapped into hours: 3725000 ms gives 3725 s, shown as "62:05".
    const qint64 seconds = milliseconds / 1000;
    return QString("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0'));
}

} // namespace

ProgressPanel::ProgressPanel(QWidget* parent)
    : QWidget(parent), m_ticker(new QTimer(this)), m_positionDue(new QTimer(this)) {
    setObjectName("progressPanel");
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_heading = new QLabel(this);
    m_heading->setFont(productFont(ProductFont::BoldLabel));
    m_range = new QLabel(this);
    m_status = new QLabel(this);
    m_status->setObjectName("progressStatus");
    m_bar = new QProgressBar(this);
    m_bar->setObjectName("scanProgress");
    m_bar->setRange(0, kBarSteps);
    m_position = new QLabel(this);
    m_position->setObjectName("progressPosition");
    m_total = new QLabel(this);
    m_total->setObjectName("progressTotal");
    m_clock = new QLabel(this);
    m_clock->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_heading, 0, 0);
    layout->addWidget(m_range, 0, 1, Qt::AlignRight);
    layout->addWidget(m_bar, 1, 0, 1, 2);
    auto* count = new QHBoxLayout;
    count->addWidget(m_position);
    count->addWidget(m_total, 1);
    layout->addLayout(count, 2, 0);
    layout->addWidget(m_clock, 2, 1);
    layout->addWidget(m_status, 3, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    // A long status or position text wraps or is cut short: it must not widen the window it sits in.
    m_status->setWordWrap(true);
    // The Ignored horizontal policy lets the total label shrink below its text instead of widening
    // the panel.
    m_total->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // Queued connections make these slots run on the panel's thread whatever thread emits the
    // sink's signals.
    connect(&m_sink, &QtProgress::rangeChanged, this, &ProgressPanel::onRange, Qt::QueuedConnection);
    connect(&m_sink, &QtProgress::positionChanged, this, &ProgressPanel::onPosition, Qt::QueuedConnection);
    connect(&m_sink, &QtProgress::statusChanged, this, &ProgressPanel::setStatus, Qt::QueuedConnection);
    connect(&m_sink, &QtProgress::totalTextChanged, this, &ProgressPanel::onTotalText, Qt::QueuedConnection);
    connect(m_ticker, &QTimer::timeout, this, &ProgressPanel::updateClock);
    m_positionDue->setSingleShot(true);
    m_positionDue->setInterval(kPositionIntervalMs);
    connect(m_positionDue, &QTimer::timeout, this, &ProgressPanel::showPosition);
}

void ProgressPanel::start(const QString& heading, const QString& rangeText, const QString& status,
                          std::uint64_t sectorEnd) {
    m_heading->setText(heading);
    m_range->setText(rangeText);
    m_status->setText(status);
    m_position->clear();
    m_total->clear();
    m_clock->clear();
    m_bar->setValue(0);
    m_positionDue->stop();
    // m_countsSectors stays false until a range arrives, so no rate is shown before then. The
    // clock redraws every 500 ms.
    m_first = m_last = m_current = 0;
    m_sectorEnd = sectorEnd;
    m_countsSectors = false;
    m_elapsed.start();
    m_ticker->start(500);
}

void ProgressPanel::setStatus(const QString& text) {
    m_status->setText(text);
}

// What the positions of the range count: the position is shown bare before it, and it replaces the text
// of the step before the count began ("Validating Partition ...").
void ProgressPanel::onTotalText(const QString& text) {
    m_status->clear();
    m_total->setText(text.trimmed()); // the layout puts the space between the position and its total
    m_position->setText(QString::number(m_current));
}

void ProgressPanel::finish() {
    // A pending position is shown at once so that the last value reached stays on screen; the
    // clock then stops at its final time.
    if (m_positionDue->isActive()) {
        m_positionDue->stop();
        showPosition();
    }
    m_ticker->stop();
    updateClock();
}

void ProgressPanel::onRange(quint64 first, quint64 last) {
    m_total->clear();
    m_first = first;
    m_last = last;
    m_current = first;
    m_bar->setValue(0);
    // The range is taken to count sectors only when it ends at the sector end passed to start(); a
    // sector end of 0 never matches.
    m_countsSectors = m_sectorEnd != 0 && last == m_sectorEnd;
    m_rateFrom = first;
    // The rate is measured from the start of this range, not from start(), so an earlier step does
    // not lower it.
    m_rateSince = m_elapsed.isValid() ? m_elapsed.elapsed() : 0;
}

void ProgressPanel::onPosition(quint64 position) {
    m_current = position;
    // Positions are coalesced: the timer is started only when idle, so many positions within 100
    // ms show once, with the latest value.
    if (!m_positionDue->isActive())
        m_positionDue->start();
}

void ProgressPanel::showPosition() {
    const quint64 position = m_current;
    // For example, first 100, last 1100 and position 600 give span 1000, done 500 and bar 500. A
    // position below first gives 0, one past last is clamped to the span, and an empty range
    // leaves the bar at 0.
    const quint64 span = m_last > m_first ? m_last - m_first : 0;
    const quint64 done = position > m_first ? std::min(position - m_first, span) : 0;
    m_bar->setValue(
        span == 0 ? 0 : static_cast<int>(static_cast<double>(done) / static_cast<double>(span) * kBarSteps));
    if (!m_total->text().isEmpty())
        m_position->setText(QString::number(position));
    else
        m_position->setText(m_countsSectors ? QString("Sector %1 of %2").arg(position).arg(m_last)
                                            : QString("%1 of %2").arg(position).arg(m_last));
}

void ProgressPanel::updateClock() {
    if (!m_elapsed.isValid())
        return;
    const qint64 now = m_elapsed.elapsed();
    QString text = "Time " + clockText(now);
    const qint64 sectorTime = now - m_rateSince;
    // Sectors are taken as 512 bytes. For example, 2048 sectors in 1000 ms give 2048 × 512 × 1000
    // / 1000 = 1048576 bytes per second, formatted by FormatSize.
    if (m_countsSectors && sectorTime > 0 && m_current > m_rateFrom) {
        const double bytesPerSecond =
            static_cast<double>(m_current - m_rateFrom) * 512.0 * 1000.0 / static_cast<double>(sectorTime);
        text += "   " + qs(trim(FormatSize(static_cast<std::uint64_t>(bytesPerSecond)))) + "/s";
    }
    m_clock->setText(text);
}

} // namespace salvora::gui
