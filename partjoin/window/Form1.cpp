#include "partjoin/window/Form1.h"

#include "partjoin/Module1.h"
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

namespace partjoin {

using segqt::Place;
using segqt::TwipsRect;

Form1::Form1(segqt::OpenFileDialog& commonDialog, segqt::MessageBox& messageBox,
             segqt::WindowPump& pump)
    : ToolWindow(QStringLiteral("Kalvoro - Merge"), TwipsRect(2385, 2040, 3855, 2055), messageBox,
                 pump),
      CommonDialog1(commonDialog),
      Frame1(Place<QGroupBox>(this, "Frame1", TwipsRect(105, 75, 3630, 1005),
                              QStringLiteral("Files to merge"))),
      Label1(Place<QLabel>(Frame1, "Label1", TwipsRect(120, 255, 1155, 195),
                           QStringLiteral("Image Filename:"))),
      Text1(Place<QLineEdit>(Frame1, "Text1", TwipsRect(1350, 240, 2115, 240))),
      Command2(Place<QPushButton>(Frame1, "Command2", TwipsRect(360, 555, 915, 290),
                                  QStringLiteral("Browse..."))),
      Command1(Place<QPushButton>(Frame1, "Command1", TwipsRect(1320, 555, 915, 290),
                                  QStringLiteral("Merge"))),
      Command4(Place<QPushButton>(Frame1, "Command4", TwipsRect(2280, 555, 915, 290),
                                  QStringLiteral("Exit"))),
      Frame2(Place<QGroupBox>(this, "Frame2", TwipsRect(105, 1140, 3630, 765),
                              QStringLiteral("Status"))),
      ProgressBar1(Place<QProgressBar>(Frame2, "ProgressBar1", TwipsRect(120, 270, 3390, 195))),
      Label2(Place<QLabel>(Frame2, "Label2", TwipsRect(105, 495, 795, 195),
                           QStringLiteral("Error Code:"))),
      Label3(Place<QLabel>(Frame2, "Label3", TwipsRect(975, 495, 480, 195))),
      progress_(*ProgressBar1) {
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    setTabOrder(Text1, Command2);
    setTabOrder(Command2, Command1);
    setTabOrder(Command1, Command4);
    Text1->setFocus();
    Label1->setBuddy(Text1);
    Text1->setAccessibleName(Label1->text());
    ProgressBar1->setAccessibleName(QStringLiteral("Progress"));
    TakeFileDrops(*Text1);
    FinishLayout({Label1}, *Label2, *Label3);

    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command4, &QPushButton::clicked, this, &Form1::Command4_Click);
    Form_Load();
}

void Form1::Form_Load() {
    ShowCode(QString());
    Text1->clear();
}

void Form1::Command1_Click() {
    const std::string path = PathInBox();
    std::int16_t count = 0;
    const segcore::ResultCode code = JoinSegments(path, progress_, Pump(), count);
    progress_.Flush();
    ReportResult(code,
                 QStringLiteral("The process completed successfully.\n%1 file segments were "
                                "merged.")
                     .arg(count),
                 QStringLiteral("Kalvoro Merge"));
}

void Form1::Command2_Click() {
    Text1->setText(CommonDialog1.AskForFile(this, QStringLiteral("Select file segment to merge")));
}

// Ends the program at once: a merge under way stops at its next pump.
void Form1::Command4_Click() {
    close();
}

} // namespace partjoin
