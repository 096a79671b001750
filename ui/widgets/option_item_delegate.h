// The drop-down items of the settings window's option boxes: the highlighted item filled
// RGB(185, 204, 236) inside a frame of RGB(122, 160, 218), two pixels thick, with black text;
// the other items white; the text 3 pixels in, on one line, vertically centred, cut with an
// ellipsis.
#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace vantiq::ui {

inline const QColor kOptionItemSelected{185, 204, 236};
inline const QColor kOptionItemFrame{122, 160, 218};
inline constexpr int kOptionItemFrameWidth = 2;
inline constexpr int kOptionItemTextInset = 3;

class TOptionItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace vantiq::ui
