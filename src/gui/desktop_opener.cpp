// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/desktop_opener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "gui/gui_thread.h"
#include "gui/look.h"

namespace salvora::gui {

// Returns openUrl's answer, so false tells the caller that the desktop could not open the file in
// an application of its own.
bool QtDesktopOpener::openWithDefaultApplication(const std::string& path) {
    return onGuiThread([&] { return QDesktopServices::openUrl(QUrl::fromLocalFile(qs(path))); });
}

// Opens the folder that holds the file rather than the file itself, because
// QFileInfo::absolutePath drops the file name.
void QtDesktopOpener::chooseApplication(const std::string& path) {
    onGuiThread([&] { QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(qs(path)).absolutePath())); });
}

} // namespace salvora::gui
