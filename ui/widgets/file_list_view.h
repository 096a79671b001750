// The file list's view: a table in report form over any model whose first column carries a
// check state. Every row is owner-drawn: even rows white, odd rows in a tint, a selected row
// filled and framed (darker with the keyboard focus), in the first column a check box (a
// 2-pixel square, a tick when checked) before the caption; each cell on one line, vertically
// centred, cut with an ellipsis. A press inside the check box toggles it. With no rows the
// list is plain: no header, only the first column.
//
// Qt only: it shows the model's display, check-state, alignment and tooltip roles.
#pragma once

#include <QStyledItemDelegate>
#include <QTreeView>
#include <vector>

namespace vantiq::ui {

inline const QColor kRowSelectedFocus{185, 204, 236};
inline const QColor kRowSelected{229, 235, 248};
inline const QColor kRowFrameFocus{122, 160, 218};
inline const QColor kRowFrame{152, 182, 226};

// The check box of a first-column cell: from 2 pixels inside the cell's left and top edges,
// 12 pixels wide, down to 2 pixels above its bottom.
QRect CheckBoxRect(const QRect& cell);

class TFileRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

class TFileListView : public QTreeView {
    Q_OBJECT
public:
    explicit TFileListView(QWidget* parent = nullptr);

    // Column widths in pixels, used whenever the columns come back.
    void SetColumnWidths(const std::vector<int>& widths);
    void SetOddRowColor(const QColor& color);
    QColor OddRowColor() const { return m_oddRow; }
    // True while the list shows the header and every column.
    bool IsReportView() const { return m_report; }
    // Shown in the empty list.
    void SetEmptyText(const QString& text);

    void setModel(QAbstractItemModel* model) override;

signals:
    // Right press at a global point (the pop-up menu opens there).
    void PopupRequested(const QPoint& globalPos);
    // Paths dropped on the list (local files and folders), in the order given.
    void PathsDropped(const QStringList& paths);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    // A moving key that leaves nothing selected (the keyboard's row is the last one already,
    // or the first of a list that was never clicked) selects the keyboard's row.
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void UpdateViewKind();
    // Each column at least as wide as its width and its title; the first one takes the room
    // the others leave.
    void FitColumns();

    std::vector<int> m_widths;
    QColor m_oddRow{235, 235, 235};
    bool m_report = false;
    QString m_emptyText;
};

} // namespace vantiq::ui
