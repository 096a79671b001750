// What a batch may do after its last job finished: open the output folder, power the computer
// off. The system's actions by default; tests install their own.
#pragma once

#include <string>

namespace vantiq::app {

class IEndActions {
public:
    virtual ~IEndActions() = default;
    // Opens the folder in the desktop's file browser; false with the reason.
    virtual bool OpenFolder(const std::string& folder, std::string& error) = 0;
    // Asks the system to power off; may take long (the system may ask for a password), so it
    // is called on a thread of its own, never on the GUI thread. False with the reason.
    virtual bool PowerOff(std::string& error) = 0;
};

// The system's actions: the folder is opened through the desktop's URL handler as a file URL
// of its absolute path (no shell, no child left behind); the power-off is
// platform::PowerOff.
class TSystemEndActions : public IEndActions {
public:
    bool OpenFolder(const std::string& folder, std::string& error) override;
    bool PowerOff(std::string& error) override;
};

// The actions in use. SetEndActions(nullptr) restores the system's; the caller keeps
// ownership and installs before a batch starts (main thread).
IEndActions& EndActions();
void SetEndActions(IEndActions* actions);

// "Cannot open the output folder " + folder + ": " + reason + "."
std::string OpenFolderFailedText(const std::string& folder, const std::string& reason);
// "Cannot shut down the computer: " + reason + "."
std::string PowerOffFailedText(const std::string& reason);

} // namespace vantiq::app
