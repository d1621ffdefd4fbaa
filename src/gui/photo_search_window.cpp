// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/photo_search_window.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/look.h"
#include "gui/thumbnail_list.h"

namespace salvora::gui {
namespace {

// How long what arrived for the list waits at most before it is shown: about fifteen times a second.
constexpr int kDisplayIntervalMs = 66;

} // namespace

PhotoSearchWindow::PhotoSearchWindow(Session& session, Prompter& prompter, DeviceDialogs& dialogs,
                                     DesktopOpener& opener, std::string dataDirectory, QWidget* parent)
    : CarveSearchWindow(session, CarveMode::Photo, prompter, dialogs, opener, std::move(dataDirectory),
                        parent),
      m_thumbnails(new CThumbsListCtrl(this)), m_display(new QTimer(this)) {
    auto* title = new QLabel("&Pictures found", this);
    title->setFont(productFont(ProductFont::BoldLabel));
    title->setBuddy(m_thumbnails);
    resultsArea()->addWidget(title);
    resultsArea()->addWidget(m_thumbnails, 1, Qt::AlignHCenter);
    m_thumbnails->setMinimumWidth(m_thumbnails->sizeHint().width());

    // Called on the scan's thread: the picture is on disk. It is queued for its thumbnail here, on the
    // user-interface thread, so that the scan shares nothing with the decoding threads.
    view().onThumbnail = [this](const std::string& name, const std::string& path) {
        ++m_carved;
        QMetaObject::invokeMethod(
            this, [this, name = qs(name), path = qs(path)] { m_decoder.enqueue(name, path); },
            Qt::QueuedConnection);
    };
    connect(&m_decoder, &ThumbnailDecoder::pictureQueued, this,
            [this](quint64 picture, const QString& name, const QString& path) {
                m_arrivedPictures.push_back({picture, name, path});
                if (!m_display->isActive())
                    m_display->start();
            });
    // The decoder hands thumbnails over a few at a time, at the display's pace; each picture is listed
    // before its thumbnail is set.
    connect(&m_decoder, &ThumbnailDecoder::thumbnailReady, this,
            [this](quint64 picture, const QImage& image, bool) {
                listArrivedPictures();
                m_thumbnails->setThumbnail(picture, image);
                accountFor(1);
            });
    connect(&m_decoder, &ThumbnailDecoder::picturesLeftOut, this, [this](quint64 count) {
        listArrivedPictures();
        accountFor(count);
    });
    m_display->setSingleShot(true);
    m_display->setInterval(kDisplayIntervalMs);
    connect(m_display, &QTimer::timeout, this, &PhotoSearchWindow::listArrivedPictures);
    connect(m_thumbnails, &CThumbsListCtrl::picturesShown, this,
            [this](quint64 first, quint64 last) { m_decoder.preferPictures(first, last); });
    connect(m_thumbnails, &CThumbsListCtrl::clearedForSize, this, &PhotoSearchWindow::showClearingNote);
    connect(m_thumbnails, &CThumbsListCtrl::openRequested, this, &PhotoSearchWindow::openCarvedFile);
}

PhotoSearchWindow::~PhotoSearchWindow() {
    endScan(); // its hook queues pictures for this window's decoder
}

void PhotoSearchWindow::forgetPictures() {
    m_decoder.reset();
    m_display->stop();
    m_arrivedPictures.clear();
    m_thumbnails->clearThumbnails();
    m_carved = 0;
    m_listed = 0;
    m_accounted = 0;
}

void PhotoSearchWindow::listArrivedPictures() {
    m_display->stop();
    if (m_arrivedPictures.empty())
        return;
    m_listed = m_arrivedPictures.back().number + 1;
    m_thumbnails->addPictures(std::exchange(m_arrivedPictures, {}));
}

void PhotoSearchWindow::accountFor(quint64 pictures) {
    m_accounted += pictures;
    if (!thumbnailsCaughtUp())
        return;
    refreshResultText(); // no longer "still being drawn"
    emit thumbnailsIdle();
}

void PhotoSearchWindow::scanStarting() {
    forgetPictures();
    m_decoder.setScanRunning(true);
    m_thumbnails->setFocus();
}

void PhotoSearchWindow::scanEnded() {
    m_decoder.setScanRunning(false);
}

void PhotoSearchWindow::resultsDiscarded() {
    forgetPictures();
}

QString PhotoSearchWindow::resultText() const {
    QString text = CarveSearchWindow::resultText();
    if (!thumbnailsCaughtUp())
        text += " Thumbnails are still being drawn.";
    return text;
}

} // namespace salvora::gui
