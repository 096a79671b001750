/*
 * Builds the about dialog: the splash picture for the product and version, a centred line with the
 * name and the trimmed version, and an OK button that accepts.
 */
#include "ui/windows/frm_about.h"

#include "ui/windows/frm_splash.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantiq::ui {

TfrmAbout::TfrmAbout(const QString& productName, const QString& version, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("About ") + productName);
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(SplashPicture(productName, version));
    picture->setAccessibleName(productName);
    layout->addWidget(picture);
    auto* text = new QLabel(productName + QStringLiteral(" ") + version.trimmed(), this);
    text->setAlignment(Qt::AlignCenter);
    text->setAccessibleName(text->text());
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // With a fixed size constraint, the dialog takes its layout's size hint and cannot be resized,
    // so it fits the picture exactly.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace vantiq::ui
