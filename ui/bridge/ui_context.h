/*
 * Bundles references to the shared application objects handed to the windows; it owns none of
 * them, so each must outlive any context that refers to it.
 */
#pragma once

#include "app/dialogs.h"
#include "app/file_list.h"
#include "app/format_catalogue.h"
#include "app/global_object.h"
#include "app/settings.h"
#include "convert/convert_engine.h"
#include "ui/bridge/qt_dispatcher.h"

namespace vantiq::ui {

struct TUiContext {
    app::TGlobalObject& Global;
    app::TSettings& Settings;
    app::TFormatCatalogue& Catalogue;
    engine::TConvertEngine& Engine;
    app::TFileListModel& Files;
    app::IDialogs& Dialogs;
    TQtDispatcher& Dispatcher;
};

} // namespace vantiq::ui
