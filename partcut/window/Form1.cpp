#include "partcut/window/Form1.h"

#include "partcut/Module1.h"
#include "partcut/SegmentSize.h"
#include "segqt/OpenFileDialog.h"
#include "segqt/Twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <cstdint>
#include <string>

namespace partcut {

using segqt::Place;
using segqt::TwipsRect;

// Initialisers run in the order of the header's declarations: a group box must exist before the
// controls placed in it, and the bar before progress_ binds to it.
Form1::Form1(segqt::OpenFileDialog& commonDialog, segqt::MessageBox& messageBox,
             segqt::WindowPump& pump)
    : ToolWindow(QStringLiteral("Kalvoro - Splitter"), TwipsRect(2385, 2040, 3855, 2265),
                 messageBox, pump),
      CommonDialog1(commonDialog),
      Frame1(Place<QGroupBox>(this, "Frame1", TwipsRect(120, 75, 3630, 1215),
                              QStringLiteral("Kalvoro Setup"))),
      Label1(Place<QLabel>(Frame1, "Label1", TwipsRect(120, 255, 675, 195),
                           QStringLiteral("Filename:"))),
      Text1(Place<QLineEdit>(Frame1, "Text1", TwipsRect(840, 225, 2625, 240))),
      Label2(Place<QLabel>(Frame1, "Label2", TwipsRect(120, 525, 675, 195),
                           QStringLiteral("Segment:"))),
      Text2(Place<QLineEdit>(Frame1, "Text2", TwipsRect(840, 510, 2625, 240))),
      Command2(Place<QPushButton>(Frame1, "Command2", TwipsRect(390, 825, 915, 290),
                                  QStringLiteral("Browse..."))),
      Command1(Place<QPushButton>(Frame1, "Command1", TwipsRect(1335, 825, 915, 290),
                                  QStringLiteral("Split File"))),
      Command3(Place<QPushButton>(Frame1, "Command3", TwipsRect(2295, 825, 915, 290),
                                  QStringLiteral("Exit"))),
      Frame3(Place<QGroupBox>(this, "Frame3", TwipsRect(120, 1395, 3630, 765),
                              QStringLiteral("Status"))),
      ProgressBar1(Place<QProgressBar>(Frame3, "ProgressBar1", TwipsRect(120, 225, 3390, 195))),
      Label3(Place<QLabel>(Frame3, "Label3", TwipsRect(105, 450, 795, 195),
                           QStringLiteral("Error Code:"))),
      Label4(Place<QLabel>(Frame3, "Label4", TwipsRect(945, 450, 480, 195))),
      progress_(*ProgressBar1) {
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    // Each call puts its second control right after its first, so the chain is built from the
    // front: filename, segment, Browse, Split File, Exit.
    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Command2);
    setTabOrder(Command2, Command1);
    setTabOrder(Command1, Command3);
    Text1->setFocus();
    Label1->setBuddy(Text1);
    Label2->setBuddy(Text2);
    Text1->setAccessibleName(Label1->text());
    Text2->setAccessibleName(Label2->text());
    ProgressBar1->setAccessibleName(QStringLiteral("Progress"));
    TakeFileDrops(*Text1);
    FinishLayout({Label1, Label2}, *Label3, *Label4);

    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    // Called directly and last, since it writes to controls that must already be placed.
    Form_Load();
}

void Form1::Form_Load() {
    ShowCode(QString());
    Text1->clear();
    Text2->clear();
}

// Returns when the split is over, yet the pump lets the window take clicks meanwhile, so this
// handler can be entered again while the first call is still on the stack.
void Form1::Command1_Click() {
    const std::string path = PathInBox();
    const std::int32_t size = ReadSegmentSize(Text2->text().toStdString());
    std::int16_t count = 0;
    const segcore::ResultCode code = SplitIntoSegments(path, size, progress_, Pump(), count);
    // Comes before the report, so that the bar is up to date when the message appears.
    progress_.Flush();
    ReportResult(code,
                 QStringLiteral("The process completed successfully.\nThe file was split to %1 "
                                "segments.")
                     .arg(count),
                 QStringLiteral("Kalvoro Splitter"));
}

void Form1::Command2_Click() {
    Text1->setText(CommonDialog1.AskForFile(this, QStringLiteral("Open Source File")));
}

void Form1::Command3_Click() {
    close();
}

} // namespace partcut
