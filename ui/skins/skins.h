// The seven colour skins of the windows as data: one row per skin with the colours of the
// palette and the file list's odd-row tint. A skin applies to the whole application at once
// (its palette), so every window shows it, including windows made later, without being hidden
// and shown again.
#pragma once

#include <QColor>
#include <QString>
#include <vector>

namespace vantiq::ui {

struct TSkin {
    const char* Name; // menu caption
    QColor Window;    // window and dialog background
    QColor Button;    // buttons, tool bar, header
    QColor Highlight; // selection and focus
    QColor Dark;      // frames
    QColor OddRow;    // the file list's rows 1, 3, 5, ...
};

inline constexpr int kSkinCount = 7;

// Skins 0..6: "Default", "Gray", "Orange", "Purple", "Red", "Green", "Light blue".
const std::vector<TSkin>& Skins();
// The look when no skin applies (a stored index outside 0..6).
const TSkin& NoSkin();
// The skin with that index, NoSkin() for any other index.
const TSkin& SkinAt(int index);

// Makes the skin with that index (NoSkin() outside 0..6) the application's look.
void ApplySkin(int index);
// The index last applied (-1 when no skin applies).
int CurrentSkinIndex();
const TSkin& CurrentSkin();

} // namespace vantiq::ui
