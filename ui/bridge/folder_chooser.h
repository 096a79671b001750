// The folder chooser the Browse buttons call (the directory chooser window, TDirectoryChooser
// in ui/windows/fm_directory.h, stands behind it in the program; tests script it).
#pragma once

#include <string>

namespace vantiq::ui {

class IFolderChooser {
public:
    virtual ~IFolderChooser() = default;
    // Modal; false when cancelled. initial: the folder to open at (the home folder when it
    // does not exist).
    virtual bool ChooseFolder(const std::string& title, const std::string& initial,
                              std::string& folder) = 0;
};

} // namespace vantiq::ui
