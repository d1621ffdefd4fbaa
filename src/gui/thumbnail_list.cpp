// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/thumbnail_list.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace salvora::gui {
namespace {

// Each item is kThumbnailSize wide and kThumbnailSize plus this strip high.
constexpr int kNameHeight = 22; // the file name under a thumbnail
// Padding around an item for the highlight, the focus frame and the repainted selection region.
constexpr int kSelectionMargin = 3;

} // namespace

// The view creates and owns its model and is its only view. Activation emits the picture's path,
// and scrolling re-reports which pictures are on screen.
CThumbsListCtrl::CThumbsListCtrl(QWidget* parent)
    : QAbstractItemView(parent), m_model(new ThumbnailModel(this)) {
    setObjectName("thumbnailList");
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With the vertical bar always present, the viewport width does not change once the rows
    // outgrow the view.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::StyledPanel);
    viewport()->setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setMouseTracking(true);
    connect(this, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        emit openRequested(index.data(ThumbnailModel::PathRole).toString());
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CThumbsListCtrl::announceShownPictures);
}

// Wide enough for every grid column, the margin, the scroll bar and the frame; two grid pitches
// high.
QSize CThumbsListCtrl::sizeHint() const {
    const int width = kThumbnailGridColumns * kThumbnailGridPitch + kThumbnailGridMargin;
    return {width + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(), 2 * kThumbnailGridPitch};
}

// In content coordinates, without the scroll offset.
QRect CThumbsListCtrl::itemRect(int row) const {
    const GridPosition at = thumbnailGridPosition(static_cast<std::size_t>(row));
    return {at.x, at.y, kThumbnailSize, kThumbnailSize + kNameHeight};
}

// Rows are rounded up: 7 items in five columns make 2 rows, so the height is 2 pitches plus the
// margin.
int CThumbsListCtrl::contentHeight() const {
    const int rows = (rowCount() + kThumbnailGridColumns - 1) / kThumbnailGridColumns;
    return rows * kThumbnailGridPitch + kThumbnailGridMargin;
}

// Gives a null rect for an invalid index or one from another model; scrollTo relies on this to do
// nothing.
QRect CThumbsListCtrl::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != m_model)
        return {};
    return itemRect(index.row()).translated(-horizontalOffset(), -verticalOffset());
}

// Works in content coordinates. Points in the leading margin, past the last column, past the last
// item or in the gap between cells (outside itemRect) give an invalid index.
QModelIndex CThumbsListCtrl::indexAt(const QPoint& point) const {
    const QPoint at = point + QPoint(horizontalOffset(), verticalOffset());
    const int column = (at.x() - kThumbnailGridMargin) / kThumbnailGridPitch;
    const int row = (at.y() - kThumbnailGridMargin) / kThumbnailGridPitch;
    if (at.x() < kThumbnailGridMargin || at.y() < kThumbnailGridMargin || column >= kThumbnailGridColumns)
        return {};
    const int item = row * kThumbnailGridColumns + column;
    if (item >= rowCount() || !itemRect(item).contains(at))
        return {};
    return m_model->index(item);
}

// The hint is ignored and only vertical scrolling is done. An item above the view goes to the top
// with one margin above it, and one below goes to the bottom with one margin below it. A fully
// visible item causes no scroll.
void CThumbsListCtrl::scrollTo(const QModelIndex& index, ScrollHint) {
    const QRect rect = visualRect(index);
    if (rect.isNull())
        return;
    const QRect area = viewport()->rect();
    if (rect.top() < area.top())
        verticalScrollBar()->setValue(verticalOffset() + rect.top() - kThumbnailGridMargin);
    else if (rect.bottom() > area.bottom())
        verticalScrollBar()->setValue(verticalOffset() + rect.bottom() - area.bottom() +
                                      kThumbnailGridMargin);
}

// Without a current item, every move selects the first one. The result is clamped, so moving down
// from row 3 of 6 items gives 8, which becomes row 5. A page is the number of whole grid rows that
// fit, at least one, times the columns.
QModelIndex CThumbsListCtrl::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int count = rowCount();
    if (count == 0)
        return {};
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    const int rowsPerPage = std::max(1, viewport()->height() / kThumbnailGridPitch) * kThumbnailGridColumns;
    int next = current;
    switch (action) {
    case MoveLeft:
    case MovePrevious:
        next = current - 1;
        break;
    case MoveRight:
    case MoveNext:
        next = current + 1;
        break;
    case MoveUp:
        next = current - kThumbnailGridColumns;
        break;
    case MoveDown:
        next = current < 0 ? 0 : current + kThumbnailGridColumns;
        break;
    case MovePageUp:
        next = current - rowsPerPage;
        break;
    case MovePageDown:
        next = current + rowsPerPage;
        break;
    case MoveHome:
        next = 0;
        break;
    case MoveEnd:
        next = count - 1;
        break;
    }
    if (current < 0)
        next = 0;
    return m_model->index(std::clamp(next, 0, count - 1));
}

int CThumbsListCtrl::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int CThumbsListCtrl::verticalOffset() const {
    return verticalScrollBar()->value();
}

// Only the first item in row order that the rectangle touches is selected, which fits single
// selection. With none touched, an invalid index still carries the flags, so a Clear among them
// can empty the selection.
void CThumbsListCtrl::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) {
    const QRect area = rect.normalized().translated(horizontalOffset(), verticalOffset());
    for (int row = 0; row < rowCount(); ++row)
        if (itemRect(row).intersects(area)) {
            selectionModel()->select(m_model->index(row), flags);
            return;
        }
    selectionModel()->select(QModelIndex(), flags);
}

// Widened by the selection margin, so a repaint also covers the highlight around each item.
QRegion CThumbsListCtrl::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    for (const QModelIndex& index : selection.indexes())
        region += visualRect(index).adjusted(-kSelectionMargin, -kSelectionMargin, kSelectionMargin,
                                             kSelectionMargin);
    return region;
}

// A horizontal range exists only when the viewport is narrower than the grid; a wheel or arrow
// step scrolls a third of a grid pitch.
void CThumbsListCtrl::updateGeometries() {
    const int width = kThumbnailGridColumns * kThumbnailGridPitch + kThumbnailGridMargin;
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setRange(0, std::max(0, contentHeight() - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(kThumbnailGridPitch / 3);
    QAbstractItemView::updateGeometries();
}

// A new height changes which rows are visible, so the shown pictures are reported again.
void CThumbsListCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
    announceShownPictures();
}

// The top is raised by the margin and the name strip, so a row whose names still show counts as
// shown. The range is then extended by one row past the bottom. An empty list reports 1, 0. The
// numbers are scan numbers: with m_pageStart 2000, places 0 to 9 report 2000 to 2009.
void CThumbsListCtrl::announceShownPictures() {
    const int top = verticalOffset() - kThumbnailGridMargin - kNameHeight;
    const int bottom = verticalOffset() + viewport()->height();
    const int first = std::max(0, top / kThumbnailGridPitch) * kThumbnailGridColumns;
    const int end = std::min(rowCount(), (bottom / kThumbnailGridPitch + 1) * kThumbnailGridColumns);
    if (first >= end)
        emit picturesShown(1, 0);
    else
        emit picturesShown(m_pageStart + static_cast<quint64>(first),
                           m_pageStart + static_cast<quint64>(end - 1));
}

// The damaged area is turned into content coordinates and only the items of the rows it touches
// are drawn. The highlight uses the active colours only while the view has focus.
void CThumbsListCtrl::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect().translated(horizontalOffset(), verticalOffset());
    // Only the rows the damaged area touches are drawn.
    const int firstRow = std::max(0, (area.top() - kThumbnailGridMargin - kNameHeight) / kThumbnailGridPitch);
    const int lastRow = std::max(0, (area.bottom() - kThumbnailGridMargin) / kThumbnailGridPitch);
    const int first = firstRow * kThumbnailGridColumns;
    const int end = std::min(rowCount(), (lastRow + 1) * kThumbnailGridColumns);
    const QPalette& colours = palette();
    for (int row = first; row < end; ++row) {
        const QModelIndex index = m_model->index(row);
        const QRect rect = visualRect(index);
        const bool selected = selectionModel()->isSelected(index);
        if (selected) {
            const QRect frame =
                rect.adjusted(-kSelectionMargin, -kSelectionMargin, kSelectionMargin, kSelectionMargin);
            painter.fillRect(frame, colours.color(hasFocus() ? QPalette::Active : QPalette::Inactive,
                                                  QPalette::Highlight));
        }
        const QPixmap thumbnail = index.data(Qt::DecorationRole).value<QPixmap>();
        if (thumbnail.isNull()) // still being drawn
            painter.fillRect(QRect(rect.topLeft(), QSize(kThumbnailSize, kThumbnailSize)),
                             colours.color(QPalette::AlternateBase));
        else
            painter.drawPixmap(rect.topLeft(), thumbnail);
        // The name strip reaches 15 pixels past each side of the thumbnail, so a name longer than
        // the thumbnail can still be centred under it.
        const QRect nameRect(rect.left() - 15, rect.top() + kThumbnailSize, rect.width() + 30, kNameHeight);
        painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(nameRect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
        if (index == currentIndex() && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect =
                rect.adjusted(-kSelectionMargin, -kSelectionMargin, kSelectionMargin, kSelectionMargin);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
}

// Being within one grid pitch of the bottom still counts as following.
bool CThumbsListCtrl::followingNewest() const {
    return verticalOffset() >= verticalScrollBar()->maximum() - kThumbnailGridPitch;
}

// m_pages gives the picture's place in the current page and whether the list must be emptied
// first. m_pageStart turns that place back into scan numbers. The signal is also sent for the
// first picture of any page after an earlier clearing.
bool CThumbsListCtrl::takePicture(const ScanPicture& picture) {
    const ThumbnailPages::Arrival arrival = m_pages.arrive(picture.number);
    if (arrival.clearFirst) {
        m_model->clear();
        m_sinceScroll = 0;
        verticalScrollBar()->setValue(0);
    }
    m_pageStart = picture.number - arrival.position;
    if (arrival.clearFirst || (arrival.position == 0 && m_pages.clearedOnce()))
        emit clearedForSize();
    m_model->append(picture.name, picture.path);
    // The newest thumbnail is followed at each new row and every fourth one.
    const bool newRow = arrival.position % kThumbnailGridColumns == 0;
    if (++m_sinceScroll < 4 && !newRow)
        return false;
    m_sinceScroll = 0;
    return true;
}

// Whether the list follows is measured before adding, because adding raises the scroll bar's
// maximum. The layout, the scroll and the repaint are then done once for the whole batch.
void CThumbsListCtrl::addPictures(const std::vector<ScanPicture>& pictures) {
    // As long as the user has not scrolled up to look at earlier thumbnails.
    const bool following = followingNewest();
    int firstNew = rowCount();
    bool scrollDue = false;
    for (const ScanPicture& picture : pictures) {
        scrollDue = takePicture(picture) || scrollDue;
        firstNew = std::min(firstNew, rowCount() - 1); // 0 after the list was emptied for a new page
    }
    updateGeometries();
    if (following && scrollDue)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    // False when the batch was empty, because firstNew stays at the row count.
    if (firstNew < rowCount()) {
        // The rows from the first new thumbnail to the last, across the whole width.
        const int top = visualRect(m_model->index(firstNew)).top();
        const int bottom = visualRect(m_model->index(rowCount() - 1)).bottom();
        viewport()->update(QRect(QPoint(0, top), QPoint(viewport()->width(), bottom)));
    }
    announceShownPictures();
}

// The first test keeps the unsigned subtraction from wrapping. Only the picture's own item is
// repainted.
void CThumbsListCtrl::setThumbnail(quint64 picture, const QImage& thumbnail) {
    if (picture < m_pageStart || picture - m_pageStart >= static_cast<quint64>(rowCount()))
        return; // its page was cleared
    const int row = static_cast<int>(picture - m_pageStart);
    m_model->setThumbnail(row, QPixmap::fromImage(thumbnail));
    viewport()->update(visualRect(m_model->index(row)));
}

// The page tracking and the number offset go back to their start, so the next scan's picture 0
// lands in place 0.
void CThumbsListCtrl::clearThumbnails() {
    m_model->clear();
    m_pages.reset();
    m_pageStart = 0;
    m_sinceScroll = 0;
    updateGeometries();
    viewport()->update();
}

} // namespace salvora::gui
