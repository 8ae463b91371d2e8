#pragma once

#include "segqt/testing/PrintQString.h"

#include <QByteArray>
#include <QRect>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMimeData;
class QWidget;

namespace segqt::testing {

// One row of a window's layout. A label sized to its text has an empty geometry: only its
// place is fixed (ExpectWholeTexts checks its size).
struct ControlRow {
    const char* name;
    const char* kind;
    const char* container;
    const char* text;
    QRect geometry;
};

// The fixed tool window: caption, frame hints, size and place of its client area, icon.
void ExpectToolWindow(const QWidget& window, const char* caption, QRect client);
// Every row's control exists with its kind, container, geometry and caption, is enabled, and
// no button is a default button.
void ExpectControls(const QWidget& window, const std::vector<ControlRow>& rows);
// No text of the window is clipped or overlapped: every label, button and frame title fits its
// control in the control's own font, and no label overlaps another control.
void ExpectWholeTexts(const QWidget& window);

// How long a window is given to be shown or to become active, in milliseconds: a wait ends as
// soon as the window is, so only a window that never comes meets it, however busy the machine.
inline constexpr int WindowWait = 60'000;

// Shows the window, and the objectNames that take the focus from the start, Tab after Tab,
// until it comes round again.
QStringList FocusOrder(QWidget& window);

// Drags `data` onto `target` and drops it, as a file manager would; true when it was taken.
bool DragAndDrop(QWidget& target, const QMimeData& data);
// What a file manager drags: the URLs of the files.
std::unique_ptr<QMimeData> DraggedFiles(const QStringList& urls);
// What a file manager drags for one file at `path`, any bytes: its text/uri-list as is, the
// URL naming `host` (none, localhost, the machine's name).
std::unique_ptr<QMimeData> DraggedFileAt(const std::string& path, const QByteArray& host = {});
// A text/uri-list of exactly these bytes, as a file manager sends it.
std::unique_ptr<QMimeData> DraggedUriList(const QByteArray& list);
// What a text editor drags.
std::unique_ptr<QMimeData> DraggedText(const QString& text);

} // namespace segqt::testing
