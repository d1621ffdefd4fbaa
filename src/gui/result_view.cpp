// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/result_view.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

namespace salvora::gui {

ResultView::ResultView(QWidget* parent) : QTreeView(parent) {
    setUniformRowHeights(true); // rows of one height: a long list scrolls without measuring every row
}

// Menu, or Shift+F10 with no other modifier, asks for the menu at the centre of the current row,
// or at (4, 4) near the viewport's corner when no row is current. Space with no modifier asks to
// tick the current row. Space is consumed even without a current row, so the tree never acts on
// it. All other keys reach QTreeView, which keeps arrow navigation.
void ResultView::keyPressEvent(QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey) {
        const QRect rect = visualRect(currentIndex());
        emit menuRequested(rect.isValid() ? rect.center() : QPoint(4, 4));
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (currentIndex().isValid())
            emit tickRequested(currentIndex());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// menuRequested takes viewport points, so a mouse request maps its global position into the
// viewport. A keyboard request uses the current row's centre.
void ResultView::contextMenuEvent(QContextMenuEvent* event) {
    const QPoint pos = event->reason() == QContextMenuEvent::Mouse
                           ? viewport()->mapFromGlobal(event->globalPos())
                           : visualRect(currentIndex()).center();
    emit menuRequested(pos);
    event->accept();
}

} // namespace salvora::gui
