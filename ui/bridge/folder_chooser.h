// The folder chooser the Browse buttons call. Qt's own folder dialog stands behind it until
// the application's directory chooser window takes its place.
#pragma once

#include <string>

class QWidget;

namespace vantiq::ui {

class IFolderChooser {
public:
    virtual ~IFolderChooser() = default;
    // Modal; false when cancelled. initial: the folder to open at (the home folder when it
    // does not exist).
    virtual bool ChooseFolder(const std::string& title, const std::string& initial,
                              std::string& folder) = 0;
};

class TQtFolderChooser : public IFolderChooser {
public:
    bool ChooseFolder(const std::string& title, const std::string& initial,
                      std::string& folder) override;
};

} // namespace vantiq::ui
