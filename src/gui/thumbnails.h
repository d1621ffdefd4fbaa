// SPDX-License-Identifier: GPL-3.0-or-later
// Photo Search's thumbnails: a carved picture decoded small and drawn into its 100 x 100 canvas, off the
// user-interface thread. A camera picture is read at a fraction of its size (the JPEG decoder skips the
// detail it would throw away) or, faster still, from the preview the camera stored in its Exif segment;
// what no decoder accepts gets our placeholder picture. The scan hands each finished picture over and goes
// on at once; the picture takes its place in the list at once, and its thumbnail follows
// when decoding catches up: the pictures on screen first, then the newest, leaving out the pictures whose
// page of the list was cleared before they could be drawn. The carved files themselves are on disk before
// they are queued, so nothing is lost when decoding falls behind.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QTimer;

namespace salvora::gui {

// The placeholder for a picture that cannot be decoded: a small landscape, 199 x 151 pixels.
const QImage& placeholderPicture();

// The picture drawn into a white 100 x 100 canvas at the place the canvas rule gives a picture of
// originalSize (the picture itself may already be decoded at the drawn size). A null image when the size
// has no pixels.
QImage canvasThumbnail(const QImage& picture, QSize originalSize);

struct Thumbnail {
    QImage image; // 100 x 100
    bool placeholder = false;
};

// The thumbnail of a stored picture: the Exif preview when it has the picture's shape and enough pixels,
// otherwise the picture decoded at the size it is drawn, otherwise (a damaged picture whose preview
// survived) the preview, otherwise the placeholder stretched to the canvas.
Thumbnail thumbnailOfFile(const QString& path);

// Decodes thumbnails on threads of its own and hands them over on its own thread (the user-interface
// thread) at the pace of the display. Its decoding threads never post to that thread or share a lock with
// anyone but it: at their low priority they could otherwise hold up a scan that hands pictures over.
class ThumbnailDecoder : public QObject {
    Q_OBJECT
public:
    // threads 0: one for each processor, at most four. They run at a lower priority than the scan, which
    // keeps its pace while they work and leaves them the processors once it has ended.
    explicit ThumbnailDecoder(int threads = 0, QObject* parent = nullptr);
    ~ThumbnailDecoder() override;

    // Once the scan has ended, the thumbnails still missing are what the user waits for: as many threads
    // again decode them at the program's own priority, since the low one may get no processor at all on
    // a busy machine. They go when the next scan starts.
    void setScanRunning(bool running);

    // The next picture of the scan, stored at path. Announces it (pictureQueued) and returns.
    void enqueue(const QString& name, const QString& path);
    // The pictures the list shows now (numbers from first to last): decoded before any other.
    void preferPictures(quint64 first, quint64 last);
    // Forgets every picture queued, being decoded or decoded and not yet handed over; numbering starts again
    // at 0.
    void reset();
    // Pictures queued whose thumbnail has not been handed over or left out yet.
    std::size_t backlog() const;

signals:
    // A picture was queued (picture counts from 0 in a scan, in the scan's order). It comes before the
    // picture's thumbnail.
    void pictureQueued(quint64 picture, const QString& name, const QString& path);
    // A picture's thumbnail. Thumbnails come in no fixed order: the pictures on screen first, then the
    // newest.
    void thumbnailReady(quint64 picture, const QImage& image, bool placeholder);
    // Pictures left out because their page of the list was cleared before they could be drawn: they get
    // no thumbnail.
    void picturesLeftOut(quint64 count);

private:
    struct Job {
        QString path;
    };
    struct Decoded {
        quint64 picture;
        Thumbnail thumbnail;
    };
    // A decoding thread's work; a brisk one (at the program's own priority) ends when a scan starts.
    void run(bool brisk);
    void endBriskThreads();
    // The next picture to decode: one on screen, else the newest. Pictures of a cleared page are dropped
    // and counted as left out.
    std::optional<std::pair<quint64, Job>> takeNext();
    // Hands over what the decoding threads finished since the last time.
    void handOver();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<quint64, Job> m_queue; // by picture number
    std::vector<Decoded> m_decoded; // not handed over yet
    quint64 m_leftOut = 0;          // not handed over yet
    quint64 m_generation = 0;       // a decoding thread's picture from before reset() is dropped
    quint64 m_queued = 0;           // pictures numbered so far in this generation
    std::size_t m_busy = 0;         // pictures being decoded
    quint64 m_preferredFirst = 1;
    quint64 m_preferredLast = 0;
    bool m_stopping = false;
    bool m_brisk = false; // no scan runs: the brisk threads work
    std::vector<std::thread> m_threads;
    std::vector<std::thread> m_briskThreads;
    QTimer* m_handOver; // runs while there is a backlog
};

} // namespace salvora::gui
