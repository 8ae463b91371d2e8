#include "segqt/FileDrop.h"

#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QSysInfo>
#include <optional>

namespace segqt {
namespace {

// Whether a file URL's host names this machine (RFC 8089): none, "localhost", or the machine's
// own name, which XDND sources are asked to send so that a drop from another host is known.
bool NamesThisMachine(const QByteArray& host) {
    return host.isEmpty() || host.compare("localhost", Qt::CaseInsensitive) == 0 ||
           host.compare(QSysInfo::machineHostName().toUtf8(), Qt::CaseInsensitive) == 0;
}

// The local path, as bytes, of a file URL: file:///p, file:/p, file://localhost/p or
// file://<this machine>/p; none for another host, scheme, a query or fragment (no file has
// one), or a path no file can have. The escapes are decoded to bytes, not to text: a name need
// not be UTF-8.
std::optional<QByteArray> LocalPath(QByteArray url) {
    constexpr QByteArrayView Scheme = "file:";
    if (!url.toLower().startsWith(Scheme)) {
        return std::nullopt;
    }
    url.remove(0, Scheme.size());
    if (url.contains('?') || url.contains('#')) {
        return std::nullopt;
    }
    if (url.startsWith("//")) {
        const qsizetype slash = url.indexOf('/', 2);
        if (slash < 0 || !NamesThisMachine(url.mid(2, slash - 2))) {
            return std::nullopt;
        }
        url.remove(0, slash);
    }
    QByteArray path = QByteArray::fromPercentEncoding(url);
    if (!path.startsWith('/') || path.contains('\0')) {
        return std::nullopt;
    }
    return path;
}

// The path of the one file a drag carries; none for anything else (text, several files, a
// remote URL). The text/uri-list is read as the bytes the source sent (RFC 2483): a URL a
// line, lines ending in CRLF (or LF alone), lines starting with '#' comments.
std::optional<QByteArray> DroppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) {
        return std::nullopt;
    }
    std::optional<QByteArray> only;
    for (const QByteArray& line : data->data(QStringLiteral("text/uri-list")).split('\n')) {
        const QByteArray url = line.trimmed();
        if (url.isEmpty() || url.startsWith('#')) {
            continue;
        }
        if (only) {
            return std::nullopt;
        }
        only = url;
    }
    return only ? LocalPath(*only) : std::nullopt;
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
