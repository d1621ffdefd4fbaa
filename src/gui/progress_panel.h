// SPDX-License-Identifier: GPL-3.0-or-later
// The progress area of a mode window: what runs ("Basic Search", "Searching from sectors 63 to 125000"),
// the engine's status text, the bar, the current position followed by what it counts ("1024" "sectors
// scanned of total 2048"), the time taken and, while sectors are read, the reading rate. Workers report
// through sink(), whose calls reach the widgets queued. A scan reports its
// position for every chunk it reads, thousands of times a second: the bar and the position line show the
// latest one at most ten times a second, which is all the eye takes in, and laying their text out for each
// report would cost the user-interface thread more than the scan itself.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <cstdint>

#include "gui/qt_progress.h"

class QLabel;
class QProgressBar;
class QTimer;

namespace salvora::gui {

class ProgressPanel : public QWidget {
    Q_OBJECT
public:
    explicit ProgressPanel(QWidget* parent = nullptr);

    QtProgress& sink() { return m_sink; }
    // A new piece of work: the heading, the range line, and the first status. A range reported later that
    // ends at sectorEnd counts in sectors, which gives the reading rate; 0 shows no rate.
    void start(const QString& heading, const QString& rangeText, const QString& status,
               std::uint64_t sectorEnd = 0);
    void setStatus(const QString& text);
    // The work ended: the clock stops, the bar and texts stay as they were.
    void finish();

    QProgressBar* bar() const { return m_bar; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* positionLabel() const { return m_position; }
    QLabel* totalLabel() const { return m_total; }

private:
    void onRange(quint64 first, quint64 last);
    void onPosition(quint64 position);
    void onTotalText(const QString& text);
    void showPosition();
    void updateClock();

    QtProgress m_sink;
    QLabel* m_heading;
    QLabel* m_range;
    QLabel* m_status;
    QProgressBar* m_bar;
    QLabel* m_position;
    QLabel* m_total;
    QLabel* m_clock;
    QTimer* m_ticker;
    QTimer* m_positionDue; // runs while a position waits to be shown
    QElapsedTimer m_elapsed;
    quint64 m_first = 0;
    quint64 m_last = 0;
    quint64 m_current = 0;
    std::uint64_t m_sectorEnd = 0;
    bool m_countsSectors = false;
    quint64 m_rateFrom = 0; // position when the sector range began, and when
    qint64 m_rateSince = 0;
};

} // namespace salvora::gui
