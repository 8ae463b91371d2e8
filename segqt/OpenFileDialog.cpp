#include "segqt/OpenFileDialog.h"

#include "segqt/DialogPlacement.h"
#include "segqt/X11Hints.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QSize>
#include <QStringList>
#include <QTime>
#include <QTreeView>
#include <algorithm>

namespace segqt {
namespace {

// Wide enough for the detail view's columns (a long name, size, type and a date in the
// user's format) beside the places list, as far as the screen allows.
int ColumnsWidth(const QFileDialog& dialog) {
    const QFontMetrics metrics(dialog.font());
    const int gap = 3 * metrics.height();
    const QString date =
        QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
    const QStringList columns{QStringLiteral("holiday-in-the-mountains.mkv.001"),
                              QStringLiteral("999.9 MiB"), QStringLiteral("Folder"),
                              QFileDialog::tr("Date Modified") + date};
    int width = metrics.horizontalAdvance(QStringLiteral("Documents")) + 2 * gap; // the places
    for (const QString& column : columns) {
        width += metrics.horizontalAdvance(column) + gap;
    }
    return width;
}

} // namespace

QString OpenFileDialog::AskForFile(QWidget* parent, const QString& title) {
    // Qt's own dialog rather than the desktop's: only it lists the names that start with a dot
    // (a segment of `.bashrc` is `.bashrc.001`), and it can be owned and placed like the
    // message box on every desktop.
    QFileDialog dialog(parent, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    // Each column as wide as what it shows, the name taking what is left.
    if (auto* view = dialog.findChild<QTreeView*>()) {
        view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    QSize size = dialog.sizeHint().expandedTo(QSize(ColumnsWidth(dialog), 0));
    if (parent != nullptr && parent->screen() != nullptr) {
        size = size.boundedTo(parent->screen()->availableGeometry().size() * 9 / 10);
    }
    dialog.resize(size);
    CentreOver(dialog, parent);
    MarkDialog(dialog, true, [&](QMargins frame) { CentreOver(dialog, parent, frame); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

} // namespace segqt
