// The output format picker's drop-down list: owner-drawn rows of 20 pixels, group headers
// (bold, an expand glyph at the left, the group's icon 20 pixels in, text 45 pixels in) and
// format entries (navy, 25 pixels in). It only shows rows and reports presses, hovering and
// keys; what a press does is the owner's business.
#pragma once

#include <QListWidget>
#include <vector>

namespace vantiq::ui {

struct TDropDownRow {
    QString Text;
    bool IsHeader = false;
    bool Collapsed = false; // headers
    int Group = 0;          // headers: the group's number (its icon)
};

inline constexpr int kDropDownRowHeight = 20;

// Row colours.
inline const QColor kDropDownBackground{246, 247, 248};
inline const QColor kDropDownSelected{185, 204, 236};
inline const QColor kDropDownFrame{122, 160, 218};
inline const QColor kDropDownEntryText{0, 0, 128};

class TFormatDropDown : public QListWidget {
    Q_OBJECT
public:
    explicit TFormatDropDown(QWidget* parent = nullptr);

    // Replaces the rows; selected: the selected row or -1.
    void SetRows(const std::vector<TDropDownRow>& rows, int selected);
    void SetSelectedRow(int row);
    const TDropDownRow& RowAt(int row) const { return m_rows.at(static_cast<size_t>(row)); }
    int Count() const { return static_cast<int>(m_rows.size()); }

    // The 20 x 20 icon of a group (0 console, 1 video, 2 audio; others: a plain tile).
    static void PaintGroupIcon(QPainter& painter, const QRect& rect, int group);
    // The expand glyph: a box with "+" (collapsed) or "-" (expanded).
    static void PaintExpandGlyph(QPainter& painter, const QRect& rect, bool collapsed);

signals:
    // A left press on a row at x pixels from its left edge.
    void RowPressed(int row, int x);
    void RowDoubleClicked(int row);
    // The pointer moved onto a row (it is selected now).
    void RowHovered(int row);
    // Return, Enter or Space on the selected row; Right on a collapsed header, Left on an
    // expanded one.
    void RowActivated(int row);
    // Escape.
    void Dismissed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<TDropDownRow> m_rows;
};

} // namespace vantiq::ui
