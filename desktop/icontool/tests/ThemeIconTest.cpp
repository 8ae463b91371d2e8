#include "desktop/icontool/ThemeIcon.h"

#include "segqt/ProgramIcon.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

const QString Pictures = QStringLiteral(KALVORO_ICON_PICTURES);

// Where the picture is opaque more than half.
QRect Ink(const QImage& image) {
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) >= 128) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

int Luma(QRgb c) {
    return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000;
}

// The window's folder, as the icon theme shows it: centred in the square to a pixel, about
// 80 % of its width, of the window's picture's shape; a dark outline whose outer edges are sharp
// (an opaque pixel beside a clear one, no soft seam); yellow, lighter at the top of its front
// than at the bottom.
void ExpectTheFolder(const QImage& image, int size, bool sharp) {
    ASSERT_EQ(image.size(), QSize(size, size));
    const QRect ink = Ink(image);
    const QRect window = segqt::ProgramIconInk();
    EXPECT_LE(std::abs(ink.left() - (size - 1 - ink.right())), 1);
    EXPECT_LE(std::abs(ink.top() - (size - 1 - ink.bottom())), 1);
    EXPECT_NEAR(double(ink.width()) / size, 0.8, 0.05);
    EXPECT_NEAR(double(ink.height()) / ink.width(), double(window.height()) / window.width(), 0.07)
        << "the folder's shape";
    const int middle = ink.center().y() + ink.height() / 6; // through the front
    for (const int x : {ink.left(), ink.right()}) {
        const QRgb edge = image.pixel(x, middle);
        EXPECT_LT(Luma(edge), 90) << "a dark outline at " << x;
        if (sharp) {
            EXPECT_EQ(qAlpha(edge), 255) << x;
            EXPECT_EQ(qAlpha(image.pixel(x == ink.left() ? x - 1 : x + 1, middle)), 0) << x;
        }
    }
    const int centre = ink.center().x();
    EXPECT_LT(Luma(image.pixel(centre, ink.bottom())), 90) << "the outline below";
    if (sharp) {
        EXPECT_EQ(qAlpha(image.pixel(centre, ink.bottom())), 255);
        EXPECT_LT(qAlpha(image.pixel(centre, ink.bottom() + 1)), 128) << "a shadow at most";
    }
    // The front, inside its outline: yellow, shaded from light above to darker below.
    const int outline = std::max(1, size / 32);
    const QRgb high = image.pixel(centre, ink.top() + ink.height() * 3 / 5);
    const QRgb low = image.pixel(centre, ink.bottom() - 2 * outline);
    for (const QRgb c : {high, low}) {
        EXPECT_GT(qRed(c), 200);
        EXPECT_GT(qGreen(c), 160);
        EXPECT_LT(qBlue(c), 140);
    }
    EXPECT_GT(Luma(high), Luma(low)) << "light from above";
}

TEST(ThemeIconTest, DrawsTheFolderCentredAndSharpAtEverySize) {
    for (const int size : kalvoro::ThemeIconSizes) {
        SCOPED_TRACE(size);
        const QImage image = kalvoro::ThemeIconImage(Pictures, size);
        ASSERT_FALSE(image.isNull());
        ExpectTheFolder(image, size, true);
    }
}

// The scalable picture as a software centre draws it: the whole drawing into 512 pixels.
TEST(ThemeIconTest, TheScalablePictureIsTheSameFolder) {
    QSvgRenderer renderer(kalvoro::ScalableIconFile(Pictures));
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 64, 64)) << "a square";
    QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    ExpectTheFolder(image.convertToFormat(QImage::Format_ARGB32), 512, true);
}

} // namespace
