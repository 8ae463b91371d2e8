#include "desktop/icontool/ThemeIcon.h"

#include "segqt/ProgramIcon.h"

#include <QImage>
#include <QRect>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr QRgb Outline = 0xff000000;
constexpr QRgb Fill = 0xffffff00;

bool Ink(const QImage& image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() &&
           qAlpha(image.pixel(x, y)) != 0;
}

QRect InkBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (Ink(image, x, y)) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

// At every size the theme asks for: the folder centred in the square, about four fifths of it
// wide, in the picture's two colours on full transparency (no blended edge), closed by its
// outline all round, with yellow inside, and still a folder: a tab at the left over a wider
// body.
TEST(ThemeIconTest, FramesTheFolderCrispAtEverySize) {
    for (const int size : segqt::ProgramIconSizes) {
        SCOPED_TRACE(std::to_string(size) + " px");
        const QImage image = kalvoro::icons::ThemeIconImage(size);
        ASSERT_EQ(image.size(), QSize(size, size));
        const QRect ink = InkBounds(image);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_LE(std::abs(ink.left() - (size - 1 - ink.right())), 1) << "centred across";
        EXPECT_LE(std::abs(ink.top() - (size - 1 - ink.bottom())), 1) << "centred down";
        EXPECT_GE(ink.width(), size * 3 / 4);
        EXPECT_LE(ink.width(), size * 17 / 20);

        int filled = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb c = image.pixel(x, y);
                if (!Ink(image, x, y)) {
                    EXPECT_EQ(c, 0u) << x << "," << y;
                    continue;
                }
                EXPECT_TRUE(c == Outline || c == Fill) << x << "," << y;
                const bool edge = !Ink(image, x - 1, y) || !Ink(image, x + 1, y) ||
                                  !Ink(image, x, y - 1) || !Ink(image, x, y + 1);
                if (edge) {
                    EXPECT_EQ(c, Outline) << "the outline is open at " << x << "," << y;
                }
                filled += c == Fill ? 1 : 0;
            }
        }
        EXPECT_GT(filled, 0);

        int tabEnd = ink.left();
        for (int x = ink.left(); x <= ink.right(); ++x) {
            tabEnd = Ink(image, x, ink.top()) ? x : tabEnd;
        }
        EXPECT_LT(tabEnd, ink.left() + ink.width() / 2) << "a tab at the left";
        EXPECT_FALSE(Ink(image, ink.right(), ink.top())) << "the body is lower at the right";
    }
}

} // namespace
