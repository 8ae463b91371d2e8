#include "segcore/report/RuntimeFailure.h"
#include "segqt/ProgramIcon.h"
#include "segqt/ProgressBarSink.h"
#include "segqt/WindowPump.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProgressBar>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(ProgramIconTest, IsAYellowFolderInTheUpperLeftOnTransparency) {
    const QImage image = segqt::ProgramIcon().pixmap(32, 32).toImage();
    ASSERT_EQ(image.size(), QSize(32, 32));
    QSet<QRgb> colours;
    int yellow = 0;
    int black = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QColor c = image.pixelColor(x, y);
            colours.insert(c.rgba());
            if (c.alpha() == 0) {
                continue;
            }
            EXPECT_TRUE(x < 24 && y < 20) << "painted outside the upper left: " << x << "," << y;
            yellow += c == QColor(Qt::yellow);
            black += c == QColor(Qt::black);
        }
    }
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(31, 31).alpha(), 0);
    EXPECT_GT(yellow, 100);
    EXPECT_GT(black, 40);
    EXPECT_LE(colours.size(), 16);
}

// What a picture holds, as parts of its area: how much of it is opaque, and how much of each
// colour it shows. Any size of the icon keeps these, so no outline or edge is lost or thickened.
struct Ink {
    double alpha = 0;
    double red = 0;
    double green = 0;
    double blue = 0;
};

Ink InkOf(const QImage& image) {
    Ink ink;
    const double area = double(image.width()) * image.height() * 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            ink.alpha += c.alpha() / area;
            ink.red += c.alphaF() * c.red() / area;
            ink.green += c.alphaF() * c.green() / area;
            ink.blue += c.alphaF() * c.blue() / area;
        }
    }
    return ink;
}

// A switcher or dock picks the size it shows from the icon's own: every size is there as drawn,
// the multiples of 32 repeat each pixel as a block, and the others keep all the picture's ink.
TEST(ProgramIconTest, ComesAtEverySizeSharpAtMultiplesOf32) {
    const QIcon icon = segqt::ProgramIcon();
    const QImage picture = segqt::ProgramIconImage(32);
    ASSERT_EQ(picture.size(), QSize(32, 32));
    const Ink pictureInk = InkOf(picture);
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        const QImage image = segqt::ProgramIconImage(size);
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(image.format()),
                  image)
            << "the window's icon is the theme's picture";
        if (size % 32 == 0) {
            const int k = size / 32;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    ASSERT_EQ(image.pixel(x, y), picture.pixel(x / k, y / k)) << x << "," << y;
                }
            }
        }
        // Each pixel rounds to 1/255; a row or column of the picture lost or doubled moves a
        // figure by 1/32 of the folder's share.
        const Ink ink = InkOf(image);
        EXPECT_NEAR(ink.alpha, pictureInk.alpha, 0.002);
        EXPECT_NEAR(ink.red, pictureInk.red, 0.002);
        EXPECT_NEAR(ink.green, pictureInk.green, 0.002);
        EXPECT_NEAR(ink.blue, pictureInk.blue, 0.002);
    }
}

// The bar takes a new value at most once per interval, 100 at once, and after a flush shows
// exactly the last value reported.
TEST(ProgressBarSinkTest, ShowsTheLastValueWithoutRepaintingForEach) {
    QProgressBar bar;
    bar.setRange(0, 100);
    std::vector<int> shown;
    QObject::connect(&bar, &QProgressBar::valueChanged, [&](int v) { shown.push_back(v); });
    segqt::ProgressBarSink sink(bar, std::chrono::hours(1));
    for (int percent = 1; percent <= 40; ++percent) {
        sink.Report(percent);
    }
    EXPECT_EQ(shown, std::vector<int>{1}) << "the first value at once, then none for an hour";
    sink.Flush();
    EXPECT_EQ(bar.value(), 40);
    sink.Report(41);
    sink.Report(100);
    EXPECT_EQ(bar.value(), 100) << "the end is shown at once";
    sink.Flush();
    EXPECT_EQ(shown, (std::vector<int>{1, 40, 100}));

    segqt::ProgressBarSink everyTime(bar, std::chrono::seconds(0));
    everyTime.Report(7);
    EXPECT_EQ(bar.value(), 7);
}

TEST(WindowPumpTest, RunsPendingEventsAndStopsOnceAsked) {
    segqt::WindowPump pump(std::chrono::seconds(0));
    int ran = 0;
    QTimer::singleShot(0, [&] { ++ran; });
    pump.Pump();
    EXPECT_EQ(ran, 1);

    QTimer::singleShot(0, [&] {
        ++ran;
        pump.RequestStop();
    });
    EXPECT_THROW(pump.Pump(), segcore::RuntimeFailure);
    EXPECT_EQ(ran, 2) << "the events still run before the pump stops";
    EXPECT_THROW(pump.Pump(), segcore::RuntimeFailure);
}

TEST(WindowPumpTest, RunsEventsAtMostOncePerInterval) {
    segqt::WindowPump pump(std::chrono::hours(1));
    int ran = 0;
    QTimer::singleShot(0, [&] { ++ran; });
    pump.Pump();
    EXPECT_EQ(ran, 1) << "the first pump always runs the events";
    // This one is not run within the test: it goes with `scope`, before `ran` does.
    QObject scope;
    QTimer::singleShot(0, &scope, [&] { ++ran; });
    pump.Pump();
    EXPECT_EQ(ran, 1);
    pump.RequestStop();
    EXPECT_THROW(pump.Pump(), segcore::RuntimeFailure) << "a stop is seen at once all the same";
}

} // namespace
