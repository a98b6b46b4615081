#pragma once
#include <QStyledItemDelegate>

class GridModel;

// Draws and edits the cells of a DataGrid by the kind of their column:
// text, number (currency and calculator columns, with their decimals), date
// (a NullableDateEdit: an empty cell opens empty and stays so unless a date
// is typed or picked, Delete empties it), value list with names (image
// combo), list filled by the window (combo), check box, button edit (popup:
// the window opens its panel), picture and progress bar. Cells of the
// current row are drawn bold. A number that does not fit its cell shows the
// mark "…" alone, never a part of its digits; a cut cell shows its whole
// text as its tip.
class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridCellDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    // Check boxes sit in the middle of their cell and a click anywhere in
    // the cell toggles them.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    // The text a cell shows drawn with `option` (its rectangle and font):
    // a number whole or the mark alone, another text as the style elides it.
    QString shownText(const QStyleOptionViewItem &option, const QModelIndex &index) const;

signals:
    void popupRequested(const QModelIndex &index) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
