#pragma once
// The key/value grid of the import wizard's mapping page: one row per
// mapping row, its label in the first column and the chosen file column in
// the second, picked from a drop-down list (never typed: an empty entry
// first, then the file's columns); Backspace or Delete empties the current
// row's choice.
#include <QObject>
#include <QStringList>

class QTableWidget;

class ImportMappingEditor : public QObject {
    Q_OBJECT
public:
    explicit ImportMappingEditor(QTableWidget *grid);

    // The rows (labels), every choice empty.
    void setRows(const QStringList &labels);
    // The names every row offers, in file column order.
    void setPickList(const QStringList &fileColumns);
    const QStringList &pickList() const { return pickList_; }

    int rowCount() const;
    QString label(int row) const;
    // The chosen file column of a row (its index in the pick list), -1 when empty.
    int choice(int row) const;
    QString choiceText(int row) const;
    void setChoice(int row, int fileColumn);
    // Every row's choice in row order.
    QList<int> choices() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableWidget *grid_;
    QStringList pickList_;
};
