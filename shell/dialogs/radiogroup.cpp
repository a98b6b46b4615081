/*
 * Shows a titled grid of radio buttons, each registered in a QButtonGroup under its item's index.
 * The group's checked id is therefore the chosen index, and its idClicked signal is passed on as
 * itemClicked. setItems rebuilds the buttons and the item list together, so itemText reads the
 * text at that same index.
 */
#include "shell/dialogs/radiogroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

RadioGroup::RadioGroup(QWidget *parent) : QGroupBox(parent), buttons_(new QButtonGroup(this))
{
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setVerticalSpacing(4);
    connect(buttons_, &QButtonGroup::idClicked, this, &RadioGroup::itemClicked);
}

void RadioGroup::setItems(const QStringList &items, int columns)
{
    for (QAbstractButton *b : buttons_->buttons()) {
        buttons_->removeButton(b);
        delete b;
    }
    items_ = items;
    auto *grid = static_cast<QGridLayout *>(layout());
    // A zero or negative count falls back to one column; with 2 columns, item 3 lands at row 1,
    // column 1.
    columns = qMax(1, columns);
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items.at(i), this);
        b->setObjectName(objectName() + QStringLiteral("Item%1").arg(i));
        buttons_->addButton(b, i);
        grid->addWidget(b, i / columns, i % columns);
    }
    setItemIndex(0);
}

int RadioGroup::itemIndex() const
{
    return buttons_->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    if (QAbstractButton *b = buttons_->button(index))
        b->setChecked(true);
}

QString RadioGroup::itemText() const
{
    return items_.value(itemIndex());
}
