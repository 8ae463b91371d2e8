#pragma once

class QString;
class QWidget;

namespace segqt {

// An information message box with one OK button, which draws its own title bar where its
// window does (`ownTitleBar`: DrawsOwnTitleBar). Tests replace Show.
class MessageBox {
public:
    explicit MessageBox(bool ownTitleBar = false) : ownTitleBar_(ownTitleBar) {}
    virtual ~MessageBox() = default;
    virtual void Show(QWidget* parent, const QString& text, const QString& title);

private:
    bool ownTitleBar_;
};

} // namespace segqt
