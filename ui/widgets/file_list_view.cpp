/*
 * Draws and drives the file list. TFileRowDelegate paints each cell and toggles the check box on a
 * press inside it. TFileListView paints each row's background and selection frame, fits the
 * columns to the viewport, and switches between the one-column empty form and the report form
 * whenever the model's rows or columns change. Right presses, the menu key and drops of local
 * files leave the view only as the PopupRequested and PathsDropped signals.
 */
#include "ui/widgets/file_list_view.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace vantiq::ui {

// For example, a cell at (0, 0) of height 18 gives a box from (2, 2) to (13, 15), 12 by 14 pixels;
// the max keeps the height at least 1 in very low cells.
QRect CheckBoxRect(const QRect& cell) {
    return QRect(cell.left() + 2, cell.top() + 2, 12, std::max(cell.height() - 4, 1));
}

void TFileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // The row's background and frame are drawn by the view.
    painter->save();
    QRect rect = option.rect;
    const QVariant check = index.data(Qt::CheckStateRole);
    if (check.isValid()) {
        const QRect box = CheckBoxRect(rect);
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter->setBrush(Qt::NoBrush);
        // A 2-pixel pen centred on the outline, kept inside the box.
        painter->drawRect(QRectF(box).adjusted(1, 1, -1, -1));
        // The tick's points are fixed offsets from the cell's top-left, with x from 4 to 11,
        // inside the box's columns 2 to 13.
        if (check.toInt() == Qt::Checked) {
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPoint o = rect.topLeft();
            const QPointF tick[] = {o + QPointF(4, 6), o + QPointF(6, 11), o + QPointF(11, 5)};
            painter->drawPolyline(tick, 3);
        }
        // The text starts just after the box; with the 3-pixel margin below, a cell at x 0 puts
        // its caption at x 17.
        rect.setLeft(box.right() + 1);
    }
    rect.adjust(3, 0, -3, 0);
    const QString text = index.data(Qt::DisplayRole).toString();
    Qt::Alignment align = Qt::AlignLeft;
    const QVariant a = index.data(Qt::TextAlignmentRole);
    // Only the horizontal bits of the model's alignment are kept; the text is always centred
    // vertically.
    if (a.isValid())
        align = Qt::Alignment(a.toInt()) & Qt::AlignHorizontal_Mask;
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, rect.width());
    painter->drawText(rect, align | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
}

bool TFileRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Only cells that are checkable and carry a check state react; all other events go on to the
    // view.
    if (!(index.flags() & Qt::ItemIsUserCheckable) || !index.data(Qt::CheckStateRole).isValid())
        return false;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A press outside the box, or with another button, is left to the view.
        if (mouse->button() != Qt::LeftButton ||
            !CheckBoxRect(option.rect).contains(mouse->position().toPoint()))
            return false;
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // The state is toggled on the press, not the release; a single press then returns false,
        // so the view still handles it as a normal press.
        model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        return event->type() == QEvent::MouseButtonDblClick; // a double click plays nothing
    }
    return false;
}

TFileListView::TFileListView(QWidget* parent) : QTreeView(parent) {
    setItemDelegate(new TFileRowDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
}

void TFileListView::SetColumnWidths(const std::vector<int>& widths) {
    m_widths = widths;
    UpdateViewKind();
}

void TFileListView::SetOddRowColor(const QColor& color) {
    m_oddRow = color;
    viewport()->update();
}

void TFileListView::setModel(QAbstractItemModel* model) {
    if (QAbstractItemModel* old = this->model())
        old->disconnect(this);
    QTreeView::setModel(model);
    if (model) {
        // Row inserts, removals and resets are the changes that can move the model between empty
        // and non-empty.
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, signal, this, [this] { UpdateViewKind(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { UpdateViewKind(); });
    }
    m_report = true; // make the first update set everything
    UpdateViewKind();
}

void TFileListView::UpdateViewKind() {
    QAbstractItemModel* m = model();
    // The report form is used only when there is at least one row; an empty or missing model gives
    // the plain form.
    const bool report = m && m->rowCount() > 0;
    const int columns = m ? m->columnCount() : 0;
    // Comparing the header's section count catches a model whose column count changed while the
    // form stayed the same.
    if (report == m_report && header()->count() == columns) {
        FitColumns();
        return;
    }
    m_report = report;
    header()->setVisible(report);
    for (int c = 0; c < columns; ++c)
        setColumnHidden(c, !report && c > 0);
    FitColumns();
}

void TFileListView::FitColumns() {
    QAbstractItemModel* m = model();
    const int columns = m ? m->columnCount() : 0;
    if (columns == 0)
        return;
    const int room = std::max(viewport()->width(), 1);
    if (!m_report) {
        header()->resizeSection(0, room);
        return;
    }
    const QFontMetrics metrics(header()->font());
    int others = 0;
    for (int c = 1; c < columns; ++c) {
        // Missing widths default to 80 pixels, and the title's width plus 16 pixels is the floor
        // for each column.
        int width = c < static_cast<int>(m_widths.size()) ? m_widths[static_cast<size_t>(c)] : 80;
        const QString title = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        width = std::max(width, metrics.horizontalAdvance(title) + 16);
        header()->resizeSection(c, width);
        others += width;
    }
    // For example, with room 600, stored widths {200, 100, 80} and narrower titles, column 0 gets
    // max(200, 600 - 180) = 420; in a 300-pixel viewport it keeps 200 and the columns run past the
    // viewport.
    const int first = m_widths.empty() ? 140 : m_widths[0];
    header()->resizeSection(0, std::max(first, room - others));
}

void TFileListView::SetEmptyText(const QString& text) {
    m_emptyText = text;
    viewport()->update();
}

void TFileListView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    FitColumns();
}

void TFileListView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    // The hint is drawn over the base paint only while the list has no rows, inset 12 pixels and
    // word-wrapped.
    if (m_emptyText.isEmpty() || (model() && model()->rowCount() > 0))
        return;
    QPainter painter(viewport());
    painter.setPen(QColor(140, 140, 140));
    painter.drawText(viewport()->rect().adjusted(12, 12, -12, -12),
                     Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
}

void TFileListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const bool selected =
        selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
    const bool focus = hasFocus();
    QRect rowRect = option.rect;
    // The fill spans the whole viewport width, past the last column, so a row reads as one band.
    rowRect.setLeft(0);
    rowRect.setRight(viewport()->width() - 1);
    const QColor fill = selected ? (focus ? kRowSelectedFocus : kRowSelected)
                                 : (index.row() % 2 ? m_oddRow : QColor(Qt::white));
    painter->fillRect(rowRect, fill);
    QStyleOptionViewItem plain = option;
    // Clearing the selected and focus states keeps the style and delegate from painting their own
    // highlight over this fill; the black text colour is what the delegate uses.
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    plain.palette.setColor(QPalette::Text, Qt::black);
    QTreeView::drawRow(painter, plain, index);
    if (selected) {
        painter->save();
        painter->setPen(focus ? kRowFrameFocus : kRowFrame);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rowRect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
}

void TFileListView::keyPressEvent(QKeyEvent* event) {
    QTreeView::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        break;
    default:
        return;
    }
    if (event->modifiers() & Qt::ControlModifier)
        return; // Ctrl moves the keyboard's row without selecting, on purpose
    const QModelIndex current = currentIndex();
    // Selects only when nothing is selected, so a move that already selected a row is left alone.
    if (current.isValid() && selectionModel() && !selectionModel()->hasSelection())
        selectionModel()->select(current,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TFileListView::mousePressEvent(QMouseEvent* event) {
    // The base press handler is not called for a right press; the row under the pointer becomes
    // current first, and a press on empty space still requests the pop-up.
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            setCurrentIndex(index);
        emit PopupRequested(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TFileListView::contextMenuEvent(QContextMenuEvent* event) {
    // A right press opened the pop-up already; the menu key opens it at the current row.
    if (event->reason() == QContextMenuEvent::Mouse) {
        event->accept();
        return;
    }
    // For the menu key, the pop-up opens below the current row, or at the viewport's top-left
    // corner when there is no current row.
    QPoint at = viewport()->rect().topLeft();
    if (currentIndex().isValid())
        at = visualRect(currentIndex()).bottomLeft();
    emit PopupRequested(viewport()->mapToGlobal(at));
    event->accept();
}

namespace {

QStringList LocalPaths(const QMimeData* mime) {
    QStringList paths;
    // Non-local URLs are skipped; a drag carrying only such URLs yields an empty list, which the
    // drag handlers below refuse.
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
    return paths;
}

} // namespace

void TFileListView::dragEnterEvent(QDragEnterEvent* event) {
    if (!LocalPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFileListView::dragMoveEvent(QDragMoveEvent* event) {
    if (!LocalPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFileListView::dropEvent(QDropEvent* event) {
    const QStringList paths = LocalPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit PathsDropped(paths);
}

} // namespace vantiq::ui
