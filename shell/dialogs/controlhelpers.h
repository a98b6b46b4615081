#pragma once
#include <QStyledItemDelegate>

class QTabWidget;
class QWidget;

// Ticks (flag true) or clears the check boxes placed directly on parent that
// are plain QCheckBox objects and enabled; nested and derived ones are left.
void SetEnabledCheckBoxes(QWidget *parent, bool flag);
// The same for every plain QCheckBox placed directly on the panel, enabled
// or not.
void SetPanelCheckBoxes(QWidget *panel, bool flag);

// Puts each page of the tab widget into a scroll area of its own (the page
// keeps its name and its children): the tab widget may then be shorter than
// its tallest page, whose rows scroll, and what lies beside or below it keeps
// its place in a short window.
void ScrollTabPages(QTabWidget *tabs);

// One cell of the staff editor's rights grid (module names in column 1,
// rights in the columns after it; row 0 and column 0 are fixed captions):
// captions centred on the fixed colour; module names left-aligned, black, on
// the button colour; rights centred in red bold on the base colour, selected
// or not. Text stays on one line, vertically centred.
void DrawRightsGridCell(QPainter *painter, const QRect &rect, const QString &text, int column, int row,
                        const QPalette &palette);

// Draws a QTableWidget's cells with DrawRightsGridCell. `firstRow` is the
// grid row of the table's row 0 (1 when the captions of row 0 are the
// table's own header).
class RightsGridDelegate : public QStyledItemDelegate {
public:
    explicit RightsGridDelegate(QObject *parent = nullptr, int firstRow = 0)
        : QStyledItemDelegate(parent), firstRow_(firstRow)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int firstRow_ = 0;
};
