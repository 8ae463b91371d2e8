/*
 * Declares the splitter's window: its controls, the slots behind its three buttons, and the sink
 * through which a running split moves the bar.
 */
#pragma once

#include "segqt/ProgressBarSink.h"
#include "segqt/ToolWindow.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace segqt {
class OpenFileDialog;
class MessageBox;
} // namespace segqt

namespace partcut {

// The splitter's window. Controls carry their designer names, also as objectName.
class Form1 : public segqt::ToolWindow {
    Q_OBJECT

public:
    Form1(segqt::OpenFileDialog& commonDialog, segqt::MessageBox& messageBox,
          segqt::WindowPump& pump);

private slots:
    void Form_Load();
    void Command1_Click(); // "Split File"
    void Command2_Click(); // "Browse..."
    void Command3_Click(); // "Exit"

private:
    // Held by reference, so the dialog must outlive the window.
    segqt::OpenFileDialog& CommonDialog1;
    // Keep these members in order: initialisation follows it, and later controls take earlier ones
    // as their parent.
    QGroupBox* const Frame1;
    QLabel* const Label1;
    QLineEdit* const Text1;
    QLabel* const Label2;
    QLineEdit* const Text2;
    QPushButton* const Command2;
    QPushButton* const Command1;
    QPushButton* const Command3;
    QGroupBox* const Frame3;
    QProgressBar* const ProgressBar1;
    QLabel* const Label3;
    QLabel* const Label4;
    // Bound to *ProgressBar1, so it stays declared after it.
    segqt::ProgressBarSink progress_;
};

} // namespace partcut
