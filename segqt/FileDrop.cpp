#include "segqt/FileDrop.h"

#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <optional>

namespace segqt {
namespace {

// The local path, as bytes, of the one file a drag carries; none for anything else (text,
// several files, a remote URL). The URL keeps bytes that are no UTF-8 percent-encoded, so its
// encoded path is decoded to bytes, not to text.
std::optional<QByteArray> DroppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) {
        return std::nullopt;
    }
    const QUrl url = data->urls().front();
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!url.host().isEmpty()) {
        path.prepend("//" + url.host().toUtf8()); // as QUrl::toLocalFile names a share
    }
    return path;
}

} // namespace

FileDrop::FileDrop(QWidget& window, QLineEdit& pathBox) : QObject(&window), pathBox_(pathBox) {
    window.setAcceptDrops(true);
    window.installEventFilter(this);
    for (QLineEdit* box : window.findChildren<QLineEdit*>()) {
        box->installEventFilter(this);
    }
    connect(&pathBox_, &QLineEdit::textChanged, this, [this] { dropped_.clear(); });
}

std::string FileDrop::Path() const {
    return (dropped_.isEmpty() ? QFile::encodeName(pathBox_.text()) : dropped_).toStdString();
}

bool FileDrop::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove &&
        event->type() != QEvent::Drop) {
        return QObject::eventFilter(watched, event);
    }
    // A text box would paste a dropped file's URL as text; the window decides instead. Enter
    // and move events are drop events too.
    auto* drag = static_cast<QDropEvent*>(event);
    const std::optional<QByteArray> file = DroppedFile(drag->mimeData());
    if (!file) {
        drag->ignore();
        return true;
    }
    drag->acceptProposedAction();
    if (event->type() == QEvent::Drop) {
        pathBox_.setText(QFile::decodeName(*file));
        dropped_ = *file;
    }
    return true;
}

} // namespace segqt
