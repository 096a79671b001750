/*
 * Paints option box items itself rather than through the style: a framed highlight for the
 * selected or hovered item, white for the others, and elided single-line text. Its size hint only
 * raises the default height.
 */
#include "ui/widgets/option_item_delegate.h"

#include <QFontMetrics>
#include <QPainter>

namespace vantiq::ui {

void TOptionItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QRect rect = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const bool highlighted = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
    if (highlighted) {
        // The frame colour fills the whole row, then the highlight colour covers all of it except
        // a band kOptionItemFrameWidth pixels wide, which stays as the frame.
        painter->fillRect(rect, kOptionItemFrame);
        painter->fillRect(rect.adjusted(kOptionItemFrameWidth, kOptionItemFrameWidth,
                                        -kOptionItemFrameWidth, -kOptionItemFrameWidth),
                          kOptionItemSelected);
    } else {
        painter->fillRect(rect, Qt::white);
    }
    painter->setPen(Qt::black);
    painter->setFont(option.font);
    const QRect textRect = rect.adjusted(kOptionItemTextInset, 0, -kOptionItemTextInset, 0);
    const QString text =
        QFontMetrics(option.font)
            .elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

QSize TOptionItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Keeps at least 3 pixels above and below the text: a font 16 pixels high gives rows at least
    // 22 pixels high.
    size.setHeight(std::max(size.height(), QFontMetrics(option.font).height() + 6));
    return size;
}

} // namespace vantiq::ui
