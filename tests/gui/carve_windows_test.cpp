// SPDX-License-Identifier: GPL-3.0-or-later
// Photo, Signature and Video Search as a user drives them, offscreen: the thumbnails, their list and the
// windows. Message boxes go through a scripted prompter.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <fstream>

#include "app/thumbnail_layout.h"
#include "gui/look.h"
#include "gui/thumbnail_list.h"
#include "gui/thumbnails.h"
#include "support/fixtures.h"

using namespace salvora;
using namespace salvora::gui;

namespace {

QString picture(const char* name) {
    return QString::fromStdString(test::fixturePath(std::string("thumbnails/") + name));
}

// A colour near another (JPEG moves colours a little).
bool near(QRgb a, QColor b) {
    const QColor c(a);
    return std::abs(c.red() - b.red()) < 24 && std::abs(c.green() - b.green()) < 24 &&
           std::abs(c.blue() - b.blue()) < 24;
}

} // namespace

class CarveWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { prepareIconTheme(); }

    // The canvas rule on real pictures: the picture where the rule puts it, white around it.
    void picturesKeepTheirShapeInTheCanvas() {
        struct Case {
            const char* name;
            QColor colour;
            QRect drawn;
        };
        const Case cases[] = {
            {"wide.jpg", QColor(255, 0, 0), QRect(0, 25, 100, 50)},
            {"tall.jpg", QColor(0, 0, 255), QRect(25, 0, 50, 100)},
            {"square.jpg", QColor(0, 255, 0), QRect(0, 0, 100, 100)},
        };
        for (const Case& c : cases) {
            const Thumbnail thumbnail = thumbnailOfFile(picture(c.name));
            QVERIFY2(!thumbnail.placeholder, c.name);
            QCOMPARE(thumbnail.image.size(), QSize(100, 100));
            for (int y = 0; y < 100; y += 3)
                for (int x = 0; x < 100; x += 3) {
                    const QRect inner = c.drawn.adjusted(2, 2, -2, -2);
                    const QRect outer = c.drawn.adjusted(-2, -2, 2, 2);
                    if (inner.contains(x, y))
                        QVERIFY2(near(thumbnail.image.pixel(x, y), c.colour),
                                 qPrintable(QString("%1 at %2,%3").arg(c.name).arg(x).arg(y)));
                    else if (!outer.contains(x, y))
                        QVERIFY2(near(thumbnail.image.pixel(x, y), Qt::white),
                                 qPrintable(QString("%1 at %2,%3").arg(c.name).arg(x).arg(y)));
                }
        }
    }

    // A picture cut inside its headers gets the placeholder; one cut halfway through its data is still
    // shown (its top part); a missing file gets the placeholder too.
    void damagedPicturesGetThePlaceholder() {
        const QImage placeholder = placeholderPicture()
                                       .scaled(100, 100, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                       .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(placeholderPicture().size(), QSize(199, 151));
        for (const char* name : {"cut-header.jpg", "no-such-picture.jpg"}) {
            const Thumbnail thumbnail = thumbnailOfFile(picture(name));
            QVERIFY2(thumbnail.placeholder, name);
            QCOMPARE(thumbnail.image, placeholder);
        }
        const Thumbnail cut = thumbnailOfFile(picture("cut-data.jpg"));
        QVERIFY(!cut.placeholder);
        QVERIFY(cut.image != placeholder);
    }

    // A camera picture is drawn from the preview in its Exif segment: the thumbnail is the preview's.
    void aCameraPictureIsDrawnFromItsExifPreview() {
        QImage preview(picture("exif-intel.preview.jpg"));
        QVERIFY(!preview.isNull());
        const Thumbnail thumbnail = thumbnailOfFile(picture("exif-intel.jpg"));
        QVERIFY(!thumbnail.placeholder);
        QCOMPARE(thumbnail.image, canvasThumbnail(preview, QSize(640, 480)));
    }

    // 2001 pictures through the decoder and into the list: they arrive in their order, and the last one
    // is the only thumbnail left, at the grid's first place, with the note due.
    void theTwoThousandAndFirstThumbnailStandsAloneAtTheFirstPlace() {
        const QString tiny = picture("square.jpg");
        ThumbnailDecoder decoder(3); // several threads: delivery keeps the pictures' order all the same
        CThumbsListCtrl list;
        list.resize(760, 500);
        list.show();
        QSignalSpy cleared(&list, &CThumbsListCtrl::clearedForSize);
        quint64 last = 0;
        bool inOrder = true;
        int delivered = 0;
        connect(&decoder, &ThumbnailDecoder::thumbnailReady, &list,
                [&](quint64 generation, quint64 n, const QString& name, const QString& path,
                    const QImage& image, bool) {
                    if (generation != decoder.generation())
                        return;
                    inOrder = inOrder && (delivered == 0 || n > last);
                    last = n;
                    ++delivered;
                    list.addThumbnail(n, name, path, image);
                });
        for (int n = 1; n <= 2001; ++n)
            decoder.enqueue(QString("GNDR%1.jpg").arg(n, 5, 10, QChar('0')), tiny);
        QTRY_VERIFY_WITH_TIMEOUT(decoder.backlog() == 0, 60000);
        QTRY_COMPARE(last, quint64(2000));
        QVERIFY(inOrder);
        QCOMPARE(list.thumbnails()->rowCount(), 1);
        QCOMPARE(list.thumbnails()->index(0).data().toString(), QString("GNDR02001.jpg"));
        QCOMPARE(list.itemRect(0).topLeft(), QPoint(35, 35));
        QVERIFY(list.clearedOnce());
        QCOMPARE(cleared.count(), 1);

        // Back: a fresh list, numbered from the start again.
        decoder.reset();
        list.clearThumbnails();
        QCOMPARE(list.thumbnails()->rowCount(), 0);
        QVERIFY(!list.clearedOnce());
    }

    // The grid places, and the keyboard: arrows move between thumbnails, Return asks to open one.
    void thumbnailsSitOnTheGridAndOpenByKeyboard() {
        CThumbsListCtrl list;
        list.resize(760, 400);
        list.show();
        const QImage image = placeholderPicture().scaled(100, 100);
        for (int n = 0; n < 7; ++n)
            list.addThumbnail(n, QString("GNDR%1.jpg").arg(n + 1), QString("/cards/%1.jpg").arg(n + 1),
                              image);
        const int xs[] = {35, 170, 305, 440, 575};
        for (int n = 0; n < 5; ++n)
            QCOMPARE(list.itemRect(n).topLeft(), QPoint(xs[n], 35));
        QCOMPARE(list.itemRect(5).topLeft(), QPoint(35, 170));
        QCOMPARE(list.indexAt(QPoint(180, 180)).row(), 6);
        QVERIFY(!list.indexAt(QPoint(10, 10)).isValid());

        QSignalSpy open(&list, &CThumbsListCtrl::openRequested);
        list.setFocus();
        list.setCurrentIndex(list.thumbnails()->index(0));
        QTest::keyClick(&list, Qt::Key_Right);
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(list.currentIndex().row(), 6);
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(open.count(), 1);
        QCOMPARE(open.first().first().toString(), QString("/cards/7.jpg"));
        // A real double-click: press and release, then the second press that the system reports as double.
        const QPoint third = list.visualRect(list.thumbnails()->index(2)).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, third);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, third);
        QCOMPARE(open.count(), 2);
        QCOMPARE(open.last().first().toString(), QString("/cards/3.jpg"));
    }
};

QTEST_MAIN(CarveWindowsTest)
#include "carve_windows_test.moc"
