// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/photo_search_window.h"

#include <QLabel>
#include <QVBoxLayout>

#include "gui/look.h"
#include "gui/thumbnail_list.h"

namespace salvora::gui {

PhotoSearchWindow::PhotoSearchWindow(Session& session, Prompter& prompter, DeviceDialogs& dialogs,
                                     DesktopOpener& opener, std::string dataDirectory, QWidget* parent)
    : CarveSearchWindow(session, CarveMode::Photo, prompter, dialogs, opener, std::move(dataDirectory),
                        parent),
      m_thumbnails(new CThumbsListCtrl(this)) {
    auto* title = new QLabel("&Pictures found", this);
    title->setFont(productFont(ProductFont::BoldLabel));
    title->setBuddy(m_thumbnails);
    resultsArea()->addWidget(title);
    resultsArea()->addWidget(m_thumbnails, 1, Qt::AlignHCenter);
    m_thumbnails->setMinimumWidth(m_thumbnails->sizeHint().width());

    // Called on the scan's thread: the picture is on disk, the decoder takes it from there.
    view().onThumbnail = [this](const std::string& name, const std::string& path) {
        ++m_carved;
        m_decoder.enqueue(qs(name), qs(path));
    };
    connect(&m_decoder, &ThumbnailDecoder::pictureQueued, this,
            [this](quint64 generation, quint64 picture, const QString& name, const QString& path) {
                if (generation != m_decoder.generation())
                    return; // from before Back
                m_listed = picture + 1;
                m_thumbnails->addPicture(picture, name, path);
            });
    connect(&m_decoder, &ThumbnailDecoder::thumbnailReady, this,
            [this](quint64 generation, quint64 picture, const QImage& image, bool) {
                if (generation != m_decoder.generation())
                    return;
                m_thumbnails->setThumbnail(picture, image);
                accountFor(1);
            });
    connect(&m_decoder, &ThumbnailDecoder::picturesLeftOut, this, [this](quint64 generation, quint64 count) {
        if (generation == m_decoder.generation())
            accountFor(count);
    });
    connect(m_thumbnails, &CThumbsListCtrl::picturesShown, this,
            [this](quint64 first, quint64 last) { m_decoder.preferPictures(first, last); });
    connect(m_thumbnails, &CThumbsListCtrl::clearedForSize, this, &PhotoSearchWindow::showClearingNote);
    connect(m_thumbnails, &CThumbsListCtrl::openRequested, this, &PhotoSearchWindow::openCarvedFile);
}

void PhotoSearchWindow::forgetPictures() {
    m_decoder.reset();
    m_thumbnails->clearThumbnails();
    m_carved = 0;
    m_listed = 0;
    m_accounted = 0;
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
    m_thumbnails->setFocus();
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
