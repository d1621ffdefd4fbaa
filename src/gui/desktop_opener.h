// SPDX-License-Identifier: GPL-3.0-or-later
// Files and folders handed to the desktop: a file opens in the application the desktop has for its type;
// without one, the folder holding it is shown so that the user can choose. Callable from any thread.
#pragma once

#include "save/open_found_file.h"

namespace salvora::gui {

class QtDesktopOpener final : public DesktopOpener {
public:
    bool openWithDefaultApplication(const std::string& path) override;
    void chooseApplication(const std::string& path) override;
};

} // namespace salvora::gui
