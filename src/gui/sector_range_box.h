// SPDX-License-Identifier: GPL-3.0-or-later
// The sector range of a drive page: the two-handled slider over the selected drive's sectors, the four
// fields "Min", "Start Sector", "End Sector" and "Max" beside it, and the help button. Moving the slider
// writes its handles into Start and End; typing in Start or End moves the handles while start <= end.
#pragma once

#include <QWidget>
#include <cstdint>

class QGridLayout;
class QLineEdit;
class QToolButton;

namespace salvora::gui {

class CRangeSlider;

class SectorRangeBox : public QWidget {
    Q_OBJECT
public:
    explicit SectorRangeBox(QWidget* parent = nullptr);

    // A drive was selected: the scale and both handles become its sectors.
    void setSectors(std::uint64_t first, std::uint64_t last);
    // The fields as the user left them; the slider follows when they make a range.
    void setFields(const QString& min, const QString& start, const QString& end, const QString& max);

    QString startText() const;
    QString endText() const;
    QLineEdit* startEdit() const { return m_start; }
    QLineEdit* endEdit() const { return m_end; }
    CRangeSlider* slider() const { return m_slider; }
    QToolButton* helpButton() const { return m_help; }
    // Room below the fields for a mode's own controls (Deep Search's file-system box).
    QGridLayout* grid() const { return m_grid; }

signals:
    void helpRequested();

private:
    void followFields();

    QGridLayout* m_grid;
    CRangeSlider* m_slider;
    QToolButton* m_help;
    QLineEdit* m_min;
    QLineEdit* m_start;
    QLineEdit* m_end;
    QLineEdit* m_max;
};

} // namespace salvora::gui
