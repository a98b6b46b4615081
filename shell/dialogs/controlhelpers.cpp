/*
 * Helpers for the dialogs: ticking or clearing the check boxes placed directly on a panel,
 * painting the cells of the rights grid, and moving tab pages into scroll areas. Both check-box
 * calls share one template that keeps only exact QCheckBox objects passing a predicate. The grid
 * delegate shifts each table row by firstRow_ and hands the cell to DrawRightsGridCell, which
 * picks colours from the row and column alone.
 */
#include "shell/dialogs/controlhelpers.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <typeinfo>
#include <QPainter>

namespace {

template <typename Pick> void setCheckBoxes(QWidget *parent, bool flag, Pick pick)
{
    if (!parent)
        return;
    // The typeid test matches the exact class only, so a subclass of QCheckBox is skipped even
    // when the predicate accepts it.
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
    // Saved and restored so the font, bold weight and pen set for this cell do not carry over into
    // the next cell the delegate paints.
    p->save();
    QFont font = p->font();
    const int singleLine = Qt::TextSingleLine | Qt::AlignVCenter;
    // Captions are tested first, so a cell in row 0 stays a caption even in column 1.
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
    // With firstRow 1, table row 0 is drawn as grid row 1, a module row rather than the caption
    // row.
    DrawRightsGridCell(painter, option.rect, index.data().toString(), index.column(), index.row() + firstRow_,
                       option.palette);
}

void ScrollTabPages(QTabWidget *tabs)
{
    const int current = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget *page = tabs->widget(i);
        // Pages already in a scroll area are skipped, so a second call adds no second layer.
        if (qobject_cast<QScrollArea *>(page))
            continue;
        const QString title = tabs->tabText(i);
        const QIcon icon = tabs->tabIcon(i);
        // The page is reinserted at the same index, so index i now holds the scroll area and the
        // loop moves on to the next page.
        tabs->removeTab(i);
        auto *scroll = new QScrollArea;
        scroll->setObjectName(page->objectName() + QStringLiteral("Scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(page);
        // as wide as the page with the scroll bar beside it
        scroll->setMinimumWidth(page->minimumSizeHint().width() +
                                scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll));
        // Both fills are off so the tab widget's own background shows behind the page.
        page->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        tabs->insertTab(i, scroll, icon, title);
    }
    // Removing and inserting tabs can move the current tab, so the one shown before is brought
    // back.
    tabs->setCurrentIndex(current);
}
