/*
 * Draws and drives the output-format drop-down list. TFormatDropDown keeps its rows in m_rows and
 * mirrors each one as a plain list item, while TDropDownDelegate paints every row from m_rows:
 * header rows get an expand glyph, a group icon and a bold caption, and entry rows are indented.
 * Mouse and key handlers replace most of QListWidget's own handling and report presses, hovers,
 * activations and dismissal as signals.
 */
#include "ui/widgets/format_drop_down.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace vantiq::ui {

namespace {

class TDropDownDelegate : public QStyledItemDelegate {
public:
    explicit TDropDownDelegate(TFormatDropDown* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kDropDownRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.row();
        if (row < 0 || row >= m_list->Count())
            return;
        const TDropDownRow& r = m_list->RowAt(row);
        const QRect rect = option.rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        if (option.state & QStyle::State_Selected) {
            // Filling the frame colour and then the selection colour 1 pixel inside leaves a
            // 1-pixel border round the selected row.
            painter->fillRect(rect, kDropDownFrame);
            painter->fillRect(rect.adjusted(1, 1, -1, -1), kDropDownSelected);
        } else {
            painter->fillRect(rect, kDropDownBackground);
        }
        QFont font = option.font;
        int textLeft;
        if (r.IsHeader) {
            // Header layout puts the glyph in the first 20 pixels, the group icon in the next 20
            // and the caption from x 45; entries start their caption at x 25.
            TFormatDropDown::PaintExpandGlyph(*painter, QRect(rect.left(), rect.top(), 20, 20),
                                              r.Collapsed);
            TFormatDropDown::PaintGroupIcon(*painter, QRect(rect.left() + 20, rect.top(), 20, 20),
                                            r.Group);
            font.setBold(true);
            painter->setPen(Qt::black);
            textLeft = 45;
        } else {
            painter->setPen(kDropDownEntryText);
            textLeft = 25;
        }
        painter->setFont(font);
        const QRect textRect = rect.adjusted(textLeft, 0, -2, 0);
        const QString text =
            QFontMetrics(font).elidedText(r.Text, Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }

private:
    TFormatDropDown* m_list;
};

} // namespace

TFormatDropDown::TFormatDropDown(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new TDropDownDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Mouse tracking makes mouseMoveEvent run without a pressed button, so the current row follows
    // the pointer.
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setFocusPolicy(Qt::StrongFocus);
    QPalette p = palette();
    p.setColor(QPalette::Base, kDropDownBackground);
    setPalette(p);
    setAccessibleName(QStringLiteral("Output formats"));
}

void TFormatDropDown::SetRows(const std::vector<TDropDownRow>& rows, int selected) {
    // The scroll position is read before the rebuild and restored after it, so replacing the rows
    // does not move the view.
    const int top = verticalScrollBar() ? verticalScrollBar()->value() : 0;
    m_rows = rows;
    clear();
    for (const auto& r : m_rows) {
        auto* item = new QListWidgetItem(r.Text, this);
        item->setSizeHint(QSize(0, kDropDownRowHeight));
        // The item's text serves accessibility only; the delegate paints from m_rows.
        item->setData(Qt::AccessibleTextRole, r.Text);
    }
    verticalScrollBar()->setValue(top);
    SetSelectedRow(selected);
}

void TFormatDropDown::SetSelectedRow(int row) {
    // Any row outside the current rows, -1 included, leaves nothing selected and no current row.
    if (row < 0 || row >= Count()) {
        clearSelection();
        setCurrentRow(-1);
        return;
    }
    setCurrentRow(row);
}

void TFormatDropDown::mousePressEvent(QMouseEvent* event) {
    // Other buttons are swallowed and the base handler is never called, so a press changes the
    // selection only through setCurrentRow here.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    // x is measured from the row's left edge; with the layout the delegate paints, x below 20
    // falls on a header's expand glyph.
    const int x = event->position().toPoint().x() - visualRect(index).left();
    setCurrentRow(index.row());
    emit RowPressed(index.row(), x);
}

void TFormatDropDown::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        emit RowDoubleClicked(index.row());
}

void TFormatDropDown::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Hovering moves the current row, and RowHovered fires only when the row under the pointer
    // changes.
    if (index.isValid() && index.row() != currentRow()) {
        setCurrentRow(index.row());
        emit RowHovered(index.row());
    }
}

void TFormatDropDown::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void TFormatDropDown::keyPressEvent(QKeyEvent* event) {
    const int row = currentRow();
    switch (event->key()) {
    case Qt::Key_Escape:
        emit Dismissed();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (row >= 0)
            emit RowActivated(row);
        return;
    case Qt::Key_Right:
    case Qt::Key_Left:
        // Collapsed is compared with whether the key is Right, so Right acts only on a collapsed
        // header and Left only on an expanded one; both keys are consumed on entries.
        if (row >= 0 && m_rows[static_cast<size_t>(row)].IsHeader &&
            m_rows[static_cast<size_t>(row)].Collapsed == (event->key() == Qt::Key_Right))
            emit RowActivated(row);
        return;
    default:
        break;
    }
    // Other keys, arrows and paging among them, move the current row through the base class, and a
    // move is reported as a hover.
    QListWidget::keyPressEvent(event);
    if (currentRow() != row && currentRow() >= 0)
        emit RowHovered(currentRow());
}

void TFormatDropDown::PaintExpandGlyph(QPainter& painter, const QRect& rect, bool collapsed) {
    painter.save();
    // The box is 9 by 9 round the rect's centre; in a 20-pixel rect at x 0 the centre is 9, so the
    // box spans 5 to 13.
    const QRect box(rect.center().x() - 4, rect.center().y() - 4, 9, 9);
    painter.fillRect(box, Qt::white);
    painter.setPen(QColor(110, 110, 110));
    // The outline is shrunk by 1 because a drawn outline reaches one pixel past the rect's right
    // and bottom edges; this keeps it inside the filled box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    const QPoint c = box.center();
    painter.drawLine(c.x() - 2, c.y(), c.x() + 2, c.y());
    // A vertical bar turns the minus into a plus for a collapsed group.
    if (collapsed)
        painter.drawLine(c.x(), c.y() - 2, c.x(), c.y() + 2);
    painter.restore();
}

void TFormatDropDown::PaintGroupIcon(QPainter& painter, const QRect& rect, int group) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Each icon is drawn in the rect inset by 2 pixels, which is 16 by 16 in the 20-pixel cells
    // the delegate passes.
    const QRectF r = QRectF(rect).adjusted(2, 2, -2, -2);
    switch (group) {
    case 0: { // a game pad
        QPainterPath pad;
        pad.addRoundedRect(r.adjusted(0, 3, 0, -2), 5, 5);
        painter.fillPath(pad, QColor(70, 70, 78));
        painter.setPen(QPen(QColor(120, 200, 90), 2));
        const QPointF d(r.left() + 4.5, r.center().y() + 0.5);
        painter.drawLine(d + QPointF(-2.5, 0), d + QPointF(2.5, 0));
        painter.drawLine(d + QPointF(0, -2.5), d + QPointF(0, 2.5));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(240, 200, 60));
        painter.drawEllipse(QPointF(r.right() - 4, r.center().y() - 1), 1.6, 1.6);
        painter.setBrush(QColor(230, 80, 70));
        painter.drawEllipse(QPointF(r.right() - 2, r.center().y() + 1.5), 1.6, 1.6);
        break;
    }
    case 1: { // a film strip
        painter.fillRect(r.adjusted(1, 0, -1, 0), QColor(50, 60, 90));
        painter.fillRect(r.adjusted(4, 3, -4, -3), QColor(150, 190, 235));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        for (int i = 0; i < 4; ++i) {
            const qreal y = r.top() + 1 + i * 4;
            painter.drawRect(QRectF(r.left() + 1.5, y, 1.5, 2));
            painter.drawRect(QRectF(r.right() - 3, y, 1.5, 2));
        }
        break;
    }
    case 2: { // a pair of notes
        const QColor ink(40, 80, 160);
        painter.setPen(QPen(ink, 1.5));
        painter.drawLine(QPointF(r.left() + 6, r.bottom() - 3), QPointF(r.left() + 6, r.top() + 2));
        painter.drawLine(QPointF(r.right() - 1, r.bottom() - 5), QPointF(r.right() - 1, r.top()));
        painter.setPen(QPen(ink, 2.5));
        painter.drawLine(QPointF(r.left() + 6, r.top() + 2), QPointF(r.right() - 1, r.top()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(QPointF(r.left() + 3.5, r.bottom() - 2.5), 3, 2.3);
        painter.drawEllipse(QPointF(r.right() - 3.5, r.bottom() - 4.5), 3, 2.3);
        break;
    }
    default:
        painter.fillRect(r, QColor(160, 170, 190));
        break;
    }
    painter.restore();
}

} // namespace vantiq::ui
