#include "partcut/window/Form1.h"
#include "segqt/MessageBox.h"
#include "segqt/OpenFileDialog.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    segqt::OpenFileDialog dialog;
    segqt::MessageBox messageBox;
    partcut::Form1 form(dialog, messageBox);
    // A tool window does not end the program when it closes; this one must.
    QObject::connect(&form, &partcut::Form1::Closed, &app, &QApplication::quit);
    form.show();
    return app.exec();
}
