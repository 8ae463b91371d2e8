#pragma once

#include <QByteArray>
#include <QObject>
#include <string>

class QEvent;
class QLineEdit;
class QWidget;

namespace segqt {

// Takes one local file dropped anywhere on a window, its text boxes included, into the window's
// path box; any other drop is refused and changes nothing.
//
// A file name is bytes, and need not be valid UTF-8 (a disk from another system): the box can
// only show such a name with replacement characters. So the dropped URL is read as bytes, and
// those bytes stay the path until the box's text changes (the user edits it, or it is set anew).
class FileDrop : public QObject {
public:
    // Installs itself on `window` and every text box the window has now.
    FileDrop(QWidget& window, QLineEdit& pathBox);

    // The path the box stands for: the dropped bytes while the box still shows them, otherwise
    // the box's text in the file names' encoding.
    std::string Path() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit& pathBox_;
    QByteArray dropped_; // empty once the box's text changed after a drop
};

} // namespace segqt
