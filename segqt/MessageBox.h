#pragma once

class QString;
class QWidget;

namespace segqt {

// An information message box with one OK button. Tests replace Show.
class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual void Show(QWidget* parent, const QString& text, const QString& title);
};

} // namespace segqt
