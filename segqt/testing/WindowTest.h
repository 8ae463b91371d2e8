#pragma once

#include "segcore/testing/fixtures/TempDir.h"
#include "segqt/testing/FakeOpenFileDialog.h"
#include "segqt/testing/RecordingMessageBox.h"
#include "segqt/testing/TestPump.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>

namespace segqt::testing {

// The message of every failure.
inline const QString ErrorMessage = QStringLiteral("An error occured!");

// A path of the core as a window's text box shows it.
inline QString Name(const std::string& path) {
    return QFile::decodeName(path.c_str());
}

// A fixture for a program window: the window with fake dialogs, a scratch folder, and lookups
// of controls by their designer names.
template <typename Form> class WindowTest : public ::testing::Test {
protected:
    template <typename Control> static Control* Find(const QWidget& window, const char* name) {
        auto* control = window.findChild<Control*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    template <typename Control> Control* Find(const char* name) {
        return Find<Control>(form, name);
    }
    void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
    QLineEdit* Box(const char* name) { return Find<QLineEdit>(name); }
    QLabel* Label(const char* name) { return Find<QLabel>(name); }
    QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
    QProgressBar* ProgressBar(const char* name) { return Find<QProgressBar>(name); }
    static QPushButton* Button(const QWidget& window, const char* name) {
        return Find<QPushButton>(window, name);
    }
    QString LabelText(const char* name) { return Find<QLabel>(name)->text(); }

    segcore::testing::TempDir dir;
    FakeOpenFileDialog dialog;
    RecordingMessageBox messages;
    TestPump pump;
    Form form{dialog, messages, pump};
};

} // namespace segqt::testing
