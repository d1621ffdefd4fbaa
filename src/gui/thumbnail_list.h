// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail list of Photo Search: the carved pictures as 100 x 100 thumbnails with their file names on a
// fixed grid, five to a row, at most 2000 at a time (the 2001st picture of a scan empties the list first).
// The view computes every place from the row number alone, so adding a thumbnail costs the same at the
// 2000th as at the first; pictures may come many at a time, and the list is laid out and scrolled once
// for them. Double-click or Return on a thumbnail asks for its picture to be opened; the
// arrow keys, Page Up/Down, Home and End move between thumbnails.
#pragma once

#include <QAbstractItemView>
#include <QPixmap>
#include <vector>

#include "app/thumbnail_layout.h"
#include "gui/carved_files_model.h"

namespace salvora::gui {

class ThumbnailModel : public CarvedFilesModel<QPixmap> {
    Q_OBJECT
public:
    using CarvedFilesModel::CarvedFilesModel;

    // A picture whose thumbnail is still being drawn.
    void append(const QString& name, const QString& path) { appendRow(name, path, QPixmap()); }
    void setThumbnail(int row, const QPixmap& thumbnail) { setLook(row, thumbnail, Qt::DecorationRole); }

private:
    QVariant decoration(const QPixmap& thumbnail) const override { return thumbnail; }
};

// A picture of a scan, numbered from 0 through both passes in the scan's order, as the list receives it.
struct ScanPicture {
    quint64 number = 0;
    QString name;
    QString path;
};

class CThumbsListCtrl : public QAbstractItemView {
    Q_OBJECT
public:
    explicit CThumbsListCtrl(QWidget* parent = nullptr);

    ThumbnailModel* thumbnails() const { return m_model; }
    // Adds a scan's next pictures, in order; their thumbnails follow.
    void addPictures(const std::vector<ScanPicture>& pictures);
    void addPicture(quint64 picture, const QString& name, const QString& path) {
        addPictures({{picture, name, path}});
    }
    // A picture's thumbnail; nothing when the picture's page was cleared meanwhile.
    void setThumbnail(quint64 picture, const QImage& thumbnail);
    // Back: every thumbnail goes and the next scan starts a fresh list.
    void clearThumbnails();
    // The list has been emptied for its size at least once in this scan: the note tells the user why.
    bool clearedOnce() const { return m_pages.clearedOnce(); }
    // Where the thumbnail of a row lies in the list's contents (its top left corner is the grid place).
    QRect itemRect(int row) const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    QSize sizeHint() const override;

signals:
    // The list was emptied to make room (the first time and every later time).
    void clearedForSize();
    void openRequested(const QString& path);
    // The pictures on screen changed: numbers first to last (none when first > last).
    void picturesShown(quint64 first, quint64 last);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int rowCount() const { return m_model->rowCount(); }
    int contentHeight() const;
    // The list is at its bottom, following the newest thumbnails.
    bool followingNewest() const;
    // Takes a picture into the model, emptying it first when the picture starts a new page. True when the
    // list is due to scroll to its newest thumbnail for it.
    bool takePicture(const ScanPicture& picture);
    void announceShownPictures();

    ThumbnailModel* m_model;
    ThumbnailPages m_pages;
    quint64 m_pageStart = 0; // the number of the picture in the list's first place
    int m_sinceScroll = 0;
};

} // namespace salvora::gui
