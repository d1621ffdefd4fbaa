// SPDX-License-Identifier: GPL-3.0-or-later
// The folder tree and the file list of a search result as views that a keyboard alone can work: Space ticks
// the current row (and all below it), the Menu key and Shift+F10 open the context menu at the current row.
#pragma once

#include <QTreeView>

namespace salvora::gui {

class ResultView : public QTreeView {
    Q_OBJECT
public:
    explicit ResultView(QWidget* parent = nullptr);

signals:
    // Space on the current row.
    void tickRequested(const QModelIndex& index);
    // The context menu, asked for with the mouse or the keyboard, at a point of the viewport.
    void menuRequested(const QPoint& viewportPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace salvora::gui
