// What every window works with, made once by the program and handed down: no window reaches
// for a global. All members live longer than every window.
#pragma once

#include <functional>
#include <string>

namespace vantiq::engine {
class TConvertEngine;
}
namespace vantiq::media {
class TMediaPlayer;
}
namespace vantiq::app {
class TGlobalObject;
class TSettings;
class TFormatCatalogue;
class TFileListModel;
class IDialogs;
} // namespace vantiq::app

namespace vantiq::ui {

class TQtDispatcher;

struct TUiContext {
    app::TGlobalObject& Global;
    app::TSettings& Settings;
    app::TFormatCatalogue& Catalogue;
    engine::TConvertEngine& Engine;
    app::TFileListModel& Files;
    app::IDialogs& Dialogs;
    TQtDispatcher& Dispatcher;
    // The preview player, when the program has one.
    media::TMediaPlayer* Player = nullptr;
    // Opens a folder or a web address with the desktop's handler; false with the reason.
    // Tests replace it.
    std::function<bool(const std::string& pathOrUrl, std::string& error)> OpenWithDesktop = {};
    // The output format the main window shows (its code): Add and Start convert to it even
    // when the settings file could not be written. Unset: "FormatCode" of the settings file.
    std::function<int()> CurrentFormatCode = {};
};

} // namespace vantiq::ui
