#pragma once

#include "segqt/MessageBox.h"
#include "segqt/testing/PrintQString.h"

#include <QString>
#include <QWidget>
#include <vector>

namespace segqt::testing {

// Remembers every message instead of showing it.
class RecordingMessageBox : public MessageBox {
public:
    struct Message {
        QString text;
        QString title;
    };

    void Show(QWidget* parent, const QString& text, const QString& title) override;

    std::vector<Message> shown;
};

} // namespace segqt::testing
