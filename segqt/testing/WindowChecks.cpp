#include "segqt/testing/WindowChecks.h"

#include <QApplication>
#include <QByteArray>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPoint>
#include <QPointF>
#include <QPushButton>
#include <QSize>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace segqt::testing {
namespace {

// The text a control shows: a frame's title, a label's, box's or button's text.
QString TextOf(const QWidget& control) {
    if (auto* box = qobject_cast<const QGroupBox*>(&control)) {
        return box->title();
    }
    if (auto* label = qobject_cast<const QLabel*>(&control)) {
        return label->text();
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(&control)) {
        return edit->text();
    }
    if (auto* button = qobject_cast<const QPushButton*>(&control)) {
        return button->text();
    }
    return {};
}

double Advance(const QWidget& control, const QString& text) {
    return QFontMetricsF(control.font(), &control).horizontalAdvance(text);
}

// The box of the pixels where `drawn` differs from `blank`; empty where they are alike.
QRect Difference(const QImage& drawn, const QImage& blank) {
    QRect ink;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixel(x, y) != blank.pixel(x, y)) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

// A button as the user sees it, drawn with `caption`.
QImage Drawn(const QPushButton& button, const QString& caption) {
    QPushButton twin(caption);
    twin.setStyle(button.style());
    twin.setFont(button.font());
    twin.resize(button.size());
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    twin.render(&image);
    return image;
}

// How wide `text` is in ink, drawn alone in `font`.
int InkWidth(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(text) + 40, metrics.height() + 20);
    QImage blank(size, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    QImage drawn = blank;
    QPainter painter(&drawn);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(20, 10 + metrics.ascent()), text);
    painter.end();
    return Difference(drawn, blank).width();
}

} // namespace

void ExpectWholeTexts(const QWidget& window) {
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        SCOPED_TRACE(label->objectName().toStdString() + " \"" + label->text().toStdString() +
                     "\"");
        EXPECT_GE(label->width(), Advance(*label, label->text()));
        EXPECT_GE(label->height(), QFontMetricsF(label->font(), label).height() - 0.5);
        if (label->text().isEmpty()) {
            continue;
        }
        for (const auto* other :
             label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != label) {
                EXPECT_FALSE(label->geometry().intersects(other->geometry()))
                    << "overlaps " << other->objectName().toStdString();
            }
        }
    }
    // A caption is whole when the button shows all of its ink, clear of the button's edge.
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        const QRect ink = Difference(Drawn(*button, button->text()), Drawn(*button, QString()));
        EXPECT_NEAR(ink.width(), InkWidth(button->font(), button->text()), 1);
        EXPECT_TRUE(button->rect().adjusted(2, 2, -2, -2).contains(ink))
            << "the caption's ink " << ink.x() << "," << ink.y() << " " << ink.width() << "x"
            << ink.height() << " in a button of " << button->width() << "x" << button->height();
    }
    for (const QGroupBox* frame : window.findChildren<QGroupBox*>()) {
        SCOPED_TRACE(frame->objectName().toStdString());
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.textAlignment = frame->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect title = frame->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                           QStyle::SC_GroupBoxLabel, frame);
        EXPECT_GE(title.width(), Advance(*frame, frame->title()));
        EXPECT_TRUE(frame->rect().contains(title));
    }
}

void ExpectToolWindow(const QWidget& window, const char* caption, QRect client) {
    EXPECT_EQ(window.objectName(), "Form1");
    EXPECT_EQ(window.windowTitle(), caption);
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.geometry(), client);
    EXPECT_EQ(window.minimumSize(), client.size());
    EXPECT_EQ(window.maximumSize(), client.size());
    EXPECT_FALSE(window.windowIcon().isNull());
}

void ExpectControls(const QWidget& window, const std::vector<ControlRow>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto* control = window.findChild<QWidget*>(QString::fromLatin1(row.name));
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->metaObject()->className(), row.kind);
        EXPECT_EQ(control->parentWidget()->objectName(), row.container);
        if (row.geometry.isEmpty()) {
            EXPECT_EQ(control->pos(), row.geometry.topLeft());
        } else {
            EXPECT_EQ(control->geometry(), row.geometry);
        }
        EXPECT_EQ(TextOf(*control), row.text);
        EXPECT_TRUE(control->isEnabled());
        if (auto* button = qobject_cast<const QPushButton*>(control)) {
            EXPECT_FALSE(button->isDefault() || button->autoDefault());
        }
    }
}

QStringList FocusOrder(QWidget& window) {
    window.show();
    if (!QTest::qWaitForWindowActive(&window, WindowWait)) {
        ADD_FAILURE() << "the window did not become active";
        return {};
    }
    QStringList visited;
    QWidget* first = QApplication::focusWidget();
    QWidget* current = first;
    do {
        visited << (current ? current->objectName() : QStringLiteral("(none)"));
        QTest::keyClick(current, Qt::Key_Tab);
        current = QApplication::focusWidget();
    } while (current != first && visited.size() < 20);
    return visited;
}

bool DragAndDrop(QWidget& target, const QMimeData& data) {
    const QPoint middle = target.rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    return drop.isAccepted();
}

std::unique_ptr<QMimeData> DraggedFiles(const QStringList& urls) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> list;
    for (const QString& url : urls) {
        list << QUrl(url);
    }
    data->setUrls(list);
    return data;
}

std::unique_ptr<QMimeData> DraggedFileAt(const std::string& path, const QByteArray& host) {
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    return DraggedUriList("file://" + host + bytes.toPercentEncoding("/") + "\r\n");
}

std::unique_ptr<QMimeData> DraggedUriList(const QByteArray& list) {
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("text/uri-list"), list);
    return data;
}

std::unique_ptr<QMimeData> DraggedText(const QString& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

} // namespace segqt::testing
