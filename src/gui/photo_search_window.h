// SPDX-License-Identifier: GPL-3.0-or-later
// Photo Search: every picture type of the Photo data files is carved, and each carved picture appears in the
// list while the scan goes on. The scan hands each stored picture to the decoder and goes on at once; the
// thumbnails follow as decoding catches up, those on screen first. The list takes what arrived at the pace of
// the display, a few times a second, so that a fast scan does not have it drawn once for every picture.
// Double-click or Return on a thumbnail opens the picture.
#pragma once

#include <QImage>
#include <atomic>
#include <vector>

#include "gui/carve_search_window.h"
#include "gui/thumbnail_list.h"
#include "gui/thumbnails.h"

class QTimer;

namespace salvora::gui {

class PhotoSearchWindow : public CarveSearchWindow {
    Q_OBJECT
public:
    PhotoSearchWindow(Session& session, Prompter& prompter, DeviceDialogs& dialogs, DesktopOpener& opener,
                      std::string dataDirectory, QWidget* parent = nullptr);

    CThumbsListCtrl* thumbnailList() const { return m_thumbnails; }
    ThumbnailDecoder& decoder() { return m_decoder; }
    // Every picture carved so far is listed and has its thumbnail (or was on a page cleared before it could
    // be drawn).
    bool thumbnailsCaughtUp() const { return m_listed == m_carved && m_accounted == m_carved; }

signals:
    // Every picture carved so far has its thumbnail (or was on a page cleared before it could be drawn).
    void thumbnailsIdle();

protected:
    void scanStarting() override;
    void resultsDiscarded() override;
    QString resultText() const override;

private:
    struct ArrivedThumbnail {
        quint64 picture;
        QImage image;
    };

    void forgetPictures();
    // Something arrived for the list: it is shown at the next turn of the display.
    void showSoon();
    // Hands the list every picture and thumbnail that arrived since it last took them.
    void showArrivals();
    // A picture has its thumbnail or was left out.
    void accountFor(quint64 pictures);

    ThumbnailDecoder m_decoder;
    CThumbsListCtrl* m_thumbnails;
    QTimer* m_display;
    std::vector<ScanPicture> m_arrivedPictures;
    std::vector<ArrivedThumbnail> m_arrivedThumbnails;
    quint64 m_arrivedLeftOut = 0;
    std::atomic<quint64> m_carved{0}; // pictures the scan handed over, counted on its thread
    quint64 m_listed = 0;             // of those, listed here
    quint64 m_accounted = 0;          // and drawn here, or left out for a cleared page
};

} // namespace salvora::gui
