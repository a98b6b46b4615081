#include "shell/dialogs/controlhelpers.h"

#include <QCheckBox>
#include <typeinfo>
#include <QPainter>

namespace {

template <typename Pick> void setCheckBoxes(QWidget *parent, bool flag, Pick pick)
{
    if (!parent)
        return;
    for (QCheckBox *box : parent->findChildren<QCheckBox *>(Qt::FindDirectChildrenOnly))
        if (typeid(*box) == typeid(QCheckBox) && pick(box))
            box->setChecked(flag);
}

} // namespace

void SetEnabledCheckBoxes(QWidget *parent, bool flag)
{
    setCheckBoxes(parent, flag, [](QCheckBox *b) { return b->isEnabled(); });
}

void SetPanelCheckBoxes(QWidget *panel, bool flag)
{
    setCheckBoxes(panel, flag, [](QCheckBox *) { return true; });
}

void DrawRightsGridCell(QPainter *p, const QRect &rect, const QString &text, int column, int row,
                        const QPalette &palette)
{
    p->save();
    QFont font = p->font();
    const int singleLine = Qt::TextSingleLine | Qt::AlignVCenter;
    if (row == 0 || column == 0) {
        p->fillRect(rect, palette.button());
        p->setPen(palette.color(QPalette::ButtonText));
        p->drawText(rect, singleLine | Qt::AlignHCenter, text);
    } else if (column == 1) {
        font.setBold(false);
        p->setFont(font);
        p->fillRect(rect, palette.button());
        p->setPen(Qt::black);
        p->drawText(rect.adjusted(4, 0, -2, 0), singleLine | Qt::AlignLeft, text);
    } else {
        font.setBold(true);
        p->setFont(font);
        p->fillRect(rect, palette.base());
        p->setPen(Qt::red);
        p->drawText(rect, singleLine | Qt::AlignHCenter, text);
    }
    p->restore();
}

void RightsGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->setFont(option.font);
    DrawRightsGridCell(painter, option.rect, index.data().toString(), index.column(), index.row() + firstRow_,
                       option.palette);
}
