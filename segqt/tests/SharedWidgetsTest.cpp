#include "segcore/RuntimeFailure.h"
#include "segqt/ProgramIcon.h"
#include "segqt/WindowPump.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>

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
    QTimer::singleShot(0, [&] { ++ran; });
    pump.Pump();
    EXPECT_EQ(ran, 1);
    pump.RequestStop();
    EXPECT_THROW(pump.Pump(), segcore::RuntimeFailure) << "a stop is seen at once all the same";
}

} // namespace
