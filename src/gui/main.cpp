// SPDX-License-Identifier: GPL-3.0-or-later
// quillwort-salvora: the desktop program.
#include <QApplication>
#include <new>

#include "app/out_of_memory.h"
#include "carving/data_files.h"
#include "gui/orvane_app.h"
#include "gui/qt_prompter.h"
#include "recoverylog/log_association.h"

namespace {

// The association's complaints are boxes titled with the program's name, as the start-up's others are.
class StartupPrompter final : public salvora::Prompter {
public:
    void inform(const std::string& text) override { m_boxes.informFatal(text); }
    bool askYesNo(const std::string& text) override { return m_boxes.askYesNo(text); }

private:
    salvora::gui::QtPrompter m_boxes;
};

} // namespace

int main(int argc, char** argv) {
    salvora::EndOnUncaughtAllocationFailure();
    auto arguments = [&argc, argv] {
        return salvora::parseDesktopArguments(std::vector<std::string>(argv + 1, argv + argc));
    };
    if (auto exitCode = salvora::gui::answerOnTerminal(arguments()))
        return *exitCode;
    QApplication app(argc, argv); // takes Qt's own options (-platform ...) out of argv
    salvora::gui::StartupSteps steps;
    steps.registerAssociation = [] {
        const salvora::AssociationPaths paths{salvora::runningExecutable(), salvora::userDataHome()};
        if (salvora::AssociationInstalled(paths, salvora::systemDataDirs()))
            return;
        StartupPrompter prompter;
        salvora::RegisterLogAssociation(paths, prompter);
    };
    steps.checkSignatureFiles = [] {
        return salvora::CheckSignatureFiles(salvora::signatureDataDirectory());
    };
    try {
        salvora::gui::COrvaneApp program(app, std::move(steps));
        return program.run(arguments());
    } catch (const std::bad_alloc&) {
        // What the failed allocation asked for is not held: there is room again for the box.
        salvora::gui::QtPrompter().informFatal(salvora::kNotEnoughMemoryMessage);
        return 1;
    }
}
