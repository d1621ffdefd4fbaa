// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/thumbnails.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <pthread.h>
#include <sched.h>

#include "app/thumbnail_layout.h"
#include "carving/exif_thumbnail.h"

namespace salvora::gui {
namespace {

// The Exif segment lies within the first 64 KiB of a JPEG file (a segment cannot be longer), after at most
// a JFIF segment of its own.
constexpr qint64 kExifSearchBytes = 72 * 1024;
// A preview is used in place of the picture when its shape differs by less than this.
constexpr double kPreviewShapeTolerance = 0.02;
// Finished thumbnails are handed over about fifteen times a second.
constexpr int kHandOverIntervalMs = 66;

QImage whiteCanvas() {
    QImage canvas(kThumbnailSize, kThumbnailSize, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    return canvas;
}

QImage drawPlaceholder() {
    QImage picture(199, 151, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 151);
    sky.setColorAt(0, QColor("#8ec5ea"));
    sky.setColorAt(1, QColor("#dff1fb"));
    painter.fillRect(picture.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor("#f7d154"));
    painter.drawEllipse(QPointF(150, 38), 17, 17);
    QPainterPath far;
    far.moveTo(0, 118);
    far.lineTo(58, 52);
    far.lineTo(104, 100);
    far.lineTo(136, 70);
    far.lineTo(199, 124);
    far.lineTo(199, 151);
    far.lineTo(0, 151);
    painter.setBrush(QColor("#6d8fa8"));
    painter.drawPath(far);
    QPainterPath near;
    near.moveTo(0, 151);
    near.lineTo(0, 126);
    near.cubicTo(60, 104, 120, 138, 199, 116);
    near.lineTo(199, 151);
    painter.setBrush(QColor("#5d9c59"));
    painter.drawPath(near);
    painter.setPen(QPen(QColor("#3d5566"), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(1.5, 1.5, 196, 148));
    return picture;
}

QImage stretchedToCanvas(const QImage& picture) {
    if (picture.size() == QSize(kThumbnailSize, kThumbnailSize))
        return picture.convertToFormat(QImage::Format_RGB32);
    return picture.scaled(kThumbnailSize, kThumbnailSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

QImage decodeBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
}

// The Exif preview of a JPEG file's first bytes, decoded; null when there is none.
QImage exifPreview(const QByteArray& head) {
    const auto extent = findExifThumbnail(asBytes(head.constData(), static_cast<std::size_t>(head.size())));
    if (!extent)
        return {};
    return decodeBytes(
        head.mid(static_cast<qsizetype>(extent->offset), static_cast<qsizetype>(extent->length)));
}

// A preview stands in for the picture when it has its shape and at least the pixels drawn.
bool previewFits(const QImage& preview, QSize original, const CanvasPlacement& placement) {
    if (preview.isNull() || preview.width() < placement.width || preview.height() < placement.height)
        return false;
    const double pictureShape = static_cast<double>(original.width()) / original.height();
    const double previewShape = static_cast<double>(preview.width()) / preview.height();
    return std::abs(previewShape - pictureShape) <= kPreviewShapeTolerance * pictureShape;
}

// Decoding thumbnails must not slow the scan down: the decoding threads run only on processors that would
// otherwise be idle.
void lowerThreadPriority() {
    sched_param parameters{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &parameters);
}

} // namespace

const QImage& placeholderPicture() {
    static const QImage picture = drawPlaceholder();
    return picture;
}

QImage canvasThumbnail(const QImage& picture, QSize originalSize) {
    const auto placement = placeInCanvas(originalSize.width(), originalSize.height());
    if (!placement || picture.isNull())
        return {};
    QImage canvas = whiteCanvas();
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(placement->x, placement->y, placement->width, placement->height), picture);
    return canvas;
}

Thumbnail thumbnailOfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {stretchedToCanvas(placeholderPicture()), true};
    const QByteArray head = file.read(kExifSearchBytes);
    file.seek(0);
    QImageReader reader(&file);
    const bool jpeg = reader.format() == "jpeg";
    const QImage preview = jpeg ? exifPreview(head) : QImage();
    const QSize original = reader.size();
    if (const auto placement = placeInCanvas(original.width(), original.height())) {
        if (previewFits(preview, original, *placement))
            return {canvasThumbnail(preview, original), false};
        // Decoders asked for a smaller picture decode less: JPEG at 1/2 to 1/8 of its size.
        if (placement->width < original.width() && placement->height < original.height())
            reader.setScaledSize(QSize(placement->width, placement->height));
    }
    const QImage picture = reader.read();
    if (!picture.isNull())
        return {canvasThumbnail(picture, original.isValid() ? original : picture.size()), false};
    if (!preview.isNull())
        return {canvasThumbnail(preview, preview.size()), false};
    return {stretchedToCanvas(placeholderPicture()), true};
}

ThumbnailDecoder::ThumbnailDecoder(int threads, QObject* parent)
    : QObject(parent), m_handOver(new QTimer(this)) {
    m_handOver->setInterval(kHandOverIntervalMs);
    connect(m_handOver, &QTimer::timeout, this, &ThumbnailDecoder::handOver);
    if (threads <= 0)
        threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] {
            lowerThreadPriority();
            run(false);
        });
}

ThumbnailDecoder::~ThumbnailDecoder() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    for (std::thread& thread : m_briskThreads)
        thread.join();
}

void ThumbnailDecoder::setScanRunning(bool running) {
    if (running) {
        endBriskThreads();
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_brisk)
            return;
        m_brisk = true;
    }
    // Started from this thread, they have its priority.
    for (std::size_t i = 0; i < m_threads.size(); ++i)
        m_briskThreads.emplace_back([this] { run(true); });
}

void ThumbnailDecoder::endBriskThreads() {
    {
        std::lock_guard lock(m_mutex);
        m_brisk = false;
    }
    m_wake.notify_all();
    // Each ends after the picture it decodes, if any.
    for (std::thread& thread : m_briskThreads)
        thread.join();
    m_briskThreads.clear();
}

void ThumbnailDecoder::enqueue(const QString& name, const QString& path) {
    quint64 picture = 0;
    {
        std::lock_guard lock(m_mutex);
        picture = m_queued++;
    }
    // Announced before the picture can be decoded, so that it is listed before its thumbnail arrives.
    emit pictureQueued(picture, name, path);
    {
        std::lock_guard lock(m_mutex);
        m_queue.emplace(picture, Job{path});
    }
    m_wake.notify_one();
    if (!m_handOver->isActive())
        m_handOver->start();
}

void ThumbnailDecoder::preferPictures(quint64 first, quint64 last) {
    std::lock_guard lock(m_mutex);
    m_preferredFirst = first;
    m_preferredLast = last;
}

void ThumbnailDecoder::reset() {
    std::lock_guard lock(m_mutex);
    ++m_generation;
    m_queue.clear();
    m_decoded.clear();
    m_leftOut = 0;
    m_queued = 0;
    m_preferredFirst = 1;
    m_preferredLast = 0;
}

std::size_t ThumbnailDecoder::backlog() const {
    std::lock_guard lock(m_mutex);
    return m_queue.size() + m_busy + m_decoded.size();
}

std::optional<std::pair<quint64, ThumbnailDecoder::Job>> ThumbnailDecoder::takeNext() {
    // The list shows one page at a time: what lies before the newest picture's page will never be seen.
    const quint64 newest = m_queued - 1;
    while (!m_queue.empty() && ThumbnailPages::superseded(m_queue.begin()->first, newest)) {
        m_queue.erase(m_queue.begin());
        ++m_leftOut;
    }
    if (m_queue.empty())
        return std::nullopt;
    auto next = std::prev(m_queue.end());
    if (m_preferredFirst <= m_preferredLast) {
        // The newest of those on screen: the list follows the scan at its bottom.
        auto onScreen = m_queue.upper_bound(m_preferredLast);
        if (onScreen != m_queue.begin() && std::prev(onScreen)->first >= m_preferredFirst)
            next = std::prev(onScreen);
    }
    std::pair<quint64, Job> job{next->first, std::move(next->second)};
    m_queue.erase(next);
    return job;
}

void ThumbnailDecoder::run(bool brisk) {
    while (true) {
        quint64 generation = 0;
        std::optional<std::pair<quint64, Job>> job;
        {
            std::unique_lock lock(m_mutex);
            const auto ended = [&] { return m_stopping || (brisk && !m_brisk); };
            m_wake.wait(lock, [&] { return ended() || !m_queue.empty(); });
            if (ended())
                return;
            generation = m_generation;
            job = takeNext();
            if (!job)
                continue;
            ++m_busy;
        }
        Thumbnail thumbnail = thumbnailOfFile(job->second.path);
        std::lock_guard lock(m_mutex);
        --m_busy;
        if (generation == m_generation)
            m_decoded.push_back({job->first, std::move(thumbnail)});
    }
}

void ThumbnailDecoder::handOver() {
    std::vector<Decoded> decoded;
    quint64 leftOut = 0;
    bool idle = false;
    {
        std::lock_guard lock(m_mutex);
        decoded.swap(m_decoded);
        leftOut = std::exchange(m_leftOut, 0);
        idle = m_queue.empty() && m_busy == 0;
    }
    if (idle)
        m_handOver->stop();
    if (leftOut > 0)
        emit picturesLeftOut(leftOut);
    for (const Decoded& picture : decoded)
        emit thumbnailReady(picture.picture, picture.thumbnail.image, picture.thumbnail.placeholder);
}

} // namespace salvora::gui
