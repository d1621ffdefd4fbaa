// SPDX-License-Identifier: GPL-3.0-or-later
// Photo Search's thumbnails: a carved picture decoded small and drawn into its 100 x 100 canvas, off the
// user-interface thread. A camera picture is read at a fraction of its size (the JPEG decoder skips the
// detail it would throw away) or, faster still, from the preview the camera stored in its Exif segment;
// what no decoder accepts gets our placeholder picture. The scan hands each finished picture to the
// decoder and goes on at once: decoding catches up behind it, in the pictures' order, and leaves out the
// pictures whose page of the list is already full before they could be drawn. The carved files themselves
// are on disk before they are queued, so nothing is lost when decoding falls behind.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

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

class ThumbnailDecoder : public QObject {
    Q_OBJECT
public:
    // threads 0: one less than the processors, at least one (the scan keeps one busy).
    explicit ThumbnailDecoder(int threads = 0, QObject* parent = nullptr);
    ~ThumbnailDecoder() override;

    // Any thread: the next picture of the scan, stored at path. Returns at once.
    void enqueue(const QString& name, const QString& path);
    // Forgets every picture queued or being decoded; numbering starts again at 0.
    void reset();
    // The generation thumbnailReady carries: results of an earlier one are stale.
    quint64 generation() const;
    // Pictures queued that have not been delivered or left out yet.
    std::size_t backlog() const;

signals:
    // In the pictures' order (picture counts from 0 in a scan), from a decoding thread: connect queued.
    void thumbnailReady(quint64 generation, quint64 picture, const QString& name, const QString& path,
                        const QImage& image, bool placeholder);
    // Every picture queued so far has been delivered or left out.
    void idle(quint64 generation);

private:
    struct Job {
        quint64 picture = 0;
        QString name;
        QString path;
    };
    struct Done {
        bool leftOut = false;
        QString name;
        QString path;
        Thumbnail thumbnail;
    };
    void run();
    void deliverInOrder(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    std::map<quint64, Done> m_done; // finished out of order, waiting for the pictures before them
    quint64 m_generation = 0;
    quint64 m_queued = 0;    // pictures numbered so far in this generation
    quint64 m_delivered = 0; // the next picture to deliver
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace salvora::gui
