// SPDX-License-Identifier: GPL-3.0-or-later
// Photo Search: every picture type of the Photo data files is carved, and each carved picture appears in the
// list while the scan goes on. The scan hands each stored picture over and goes on at once; the thumbnails
// follow as decoding catches up, those on screen first. The list takes the pictures and thumbnails at the
// pace of the display, a few at a time, so that a fast scan does not have it laid out and drawn once for
// every picture. Double-click or Return on a thumbnail opens the picture.
#pragma once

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
    ~PhotoSearchWindow() override;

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
    void scanEnded() override;
    void resultsDiscarded() override;
    QString resultText() const override;

private:
    void forgetPictures();
    // Lists the pictures queued since the list last took them.
    void listArrivedPictures();
    // A picture has its thumbnail or was left out.
    void accountFor(quint64 pictures);

    ThumbnailDecoder m_decoder;
    CThumbsListCtrl* m_thumbnails;
    QTimer* m_display; // runs while queued pictures wait to be listed
    std::vector<ScanPicture> m_arrivedPictures;
    std::atomic<quint64> m_carved{0}; // pictures the scan handed over, counted on its thread
    quint64 m_listed = 0;             // of those, listed here
    quint64 m_accounted = 0;          // and drawn here, or left out for a cleared page
};

} // namespace salvora::gui
