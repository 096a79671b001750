/*
 * Holds the skin table and applies one skin by building a QPalette from its colours and setting
 * it, with the Fusion style, on the whole application. ApplySkin records the chosen index in
 * g_current, which CurrentSkinIndex and CurrentSkin read back. Any index outside the table maps to
 * -1 and the NoSkin colours.
 */
#include "ui/skins/skins.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

namespace vantiq::ui {

namespace {

// This is -1 until ApplySkin first runs, so CurrentSkin gives NoSkin() before then.
int g_current = -1; // GUI thread only

// Starts from the palette Qt derives from the button and window colours, then sets each role
// explicitly; all text is black and the list base stays white whatever the skin.
QPalette MakePalette(const TSkin& skin) {
    QPalette p(skin.Button, skin.Window);
    const QColor text(0, 0, 0);
    p.setColor(QPalette::Window, skin.Window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, skin.OddRow);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, skin.Button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, skin.Highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Dark, skin.Dark);
    // lighter(130), lighter(112) and lighter(106) give the colour at 130%, 112% and 106%
    // brightness, shading the frame and bevel roles from the skin's own colours.
    p.setColor(QPalette::Mid, skin.Dark.lighter(130));
    p.setColor(QPalette::Light, skin.Button.lighter(112));
    p.setColor(QPalette::Midlight, skin.Button.lighter(106));
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Link, skin.Highlight.darker(130));
    const QColor disabled(128, 128, 128);
    // Disabled widgets get gray text but keep the skin's button colour.
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Button, skin.Button);
    return p;
}

} // namespace

const std::vector<TSkin>& Skins() {
    static const std::vector<TSkin> skins = {
        {"Default",
         {233, 238, 248},
         {214, 225, 244},
         {74, 120, 196},
         {122, 160, 218},
         {226, 231, 246}},
        {"Gray",
         {232, 231, 232},
         {214, 212, 214},
         {110, 110, 116},
         {150, 148, 150},
         {236, 234, 236}},
        {"Orange",
         {250, 241, 226},
         {246, 220, 176},
         {218, 122, 24},
         {214, 162, 96},
         {248, 242, 224}},
        {"Purple",
         {244, 234, 242},
         {230, 208, 226},
         {146, 72, 138},
         {184, 136, 178},
         {246, 230, 241}},
        {"Red", {248, 233, 233}, {240, 202, 202}, {192, 52, 52}, {212, 132, 132}, {247, 225, 225}},
        {"Green",
         {234, 246, 233},
         {204, 234, 202},
         {52, 144, 64},
         {126, 184, 126},
         {226, 247, 225}},
        {"Light blue",
         {233, 245, 250},
         {202, 232, 246},
         {40, 148, 200},
         {118, 184, 214},
         {225, 241, 247}},
    };
    return skins;
}

const TSkin& NoSkin() {
    static const TSkin none = {
        "", {239, 239, 239}, {239, 239, 239}, {48, 140, 198}, {160, 160, 160}, {235, 235, 235}};
    return none;
}

const TSkin& SkinAt(int index) {
    return index >= 0 && index < kSkinCount ? Skins()[static_cast<size_t>(index)] : NoSkin();
}

void ApplySkin(int index) {
    // The index is recorded before the application check, so CurrentSkin answers correctly even
    // when nothing could be painted.
    g_current = index >= 0 && index < kSkinCount ? index : -1;
    // Without a QApplication, as with a console-only QCoreApplication or none at all, there is no
    // palette to set.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // One style for every skin, so that the palettes look alike on every desktop.
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(MakePalette(SkinAt(g_current)));
}

int CurrentSkinIndex() {
    return g_current;
}

const TSkin& CurrentSkin() {
    return SkinAt(g_current);
}

} // namespace vantiq::ui
