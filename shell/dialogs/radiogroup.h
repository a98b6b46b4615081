#pragma once
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

// A titled group of radio buttons in columns, one of them chosen (the
// "统计类型" and "分组类型" choices of the statistics windows): the items are
// set in code, the chosen one read by index.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit RadioGroup(QWidget *parent = nullptr);

    // Replaces the buttons: the items in `columns` columns, filled row by
    // row, the first one chosen.
    void setItems(const QStringList &items, int columns = 2);
    QStringList items() const { return items_; }

    int itemIndex() const; // -1 without items
    void setItemIndex(int index);
    QString itemText() const;

signals:
    // The operator chose another item.
    void itemClicked(int index);

private:
    QButtonGroup *buttons_;
    QStringList items_;
};
