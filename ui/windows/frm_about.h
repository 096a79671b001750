// The about window: the product name and version.
#pragma once

#include <QDialog>

namespace vantiq::ui {

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    TfrmAbout(const QString& productName, const QString& version, QWidget* parent = nullptr);
};

} // namespace vantiq::ui
