/*
 * Paints and edits grid cells according to the GridColumn that GridModel holds for the cell's view
 * column, which columnOf looks up. paint draws progress bars and centred check boxes itself for
 * data rows; any other cell is drawn by the style, after numbers are shortened with
 * FittedNumberText to the width textRoom gives. shownText repeats that text choice, so helpEvent
 * can show the whole text as a tip whenever the drawn text differs. createEditor picks a widget by
 * editor kind, while setEditorData and setModelData recognise the widgets by their type with
 * qobject_cast rather than by the column.
 */
#include "shell/grid/griddelegate.h"

#include "shell/dialogs/nullabledateedit.h"
#include "shell/grid/gridmodel.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace {

// Null when the index belongs to another model or its column has no GridColumn; callers then use
// the plain QStyledItemDelegate behaviour.
const GridColumn *columnOf(const QModelIndex &index)
{
    const auto *model = qobject_cast<const GridModel *>(index.model());
    if (!model || index.column() >= model->columns().size())
        return nullptr;
    return &model->columns().at(index.column());
}

// The width a style gives a cell's text: its text rectangle less the margin
// the style keeps on either side.
int textRoom(const QStyleOptionViewItem &opt)
{
    const QWidget *w = opt.widget;
    const QStyle *style = w ? w->style() : QApplication::style();
    const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
    // The margin is the focus frame margin plus one, taken on both sides: a 100-pixel text
    // rectangle with a metric of 2 leaves 100 - 2 * 3 = 94 pixels.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
    return r.width() - 2 * margin;
}

int decimalsOf(const GridColumn &c)
{
    // An explicit decimals value wins; otherwise every character after the first dot of the format
    // counts, so "#,##0.00" gives 8 - 5 - 1 = 2, and a format without a dot gives 0.
    if (c.decimals >= 0)
        return c.decimals;
    const int dot = int(c.displayFormat.indexOf(QLatin1Char('.')));
    return dot < 0 ? 0 : int(c.displayFormat.size()) - dot - 1;
}

} // namespace

GridCellDelegate::GridCellDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void GridCellDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // Runs after the base fills the option, so every selected cell is bold in each paint path that
    // calls it, including the backgrounds under bars and check boxes.
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->state & QStyle::State_Selected)
        option->font.setBold(true);
}

void GridCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const GridColumn *col = columnOf(index);
    // RowKindRole separates data rows from group and summary rows; only data rows get the bar or
    // check box, so a summary in such a column is drawn as text.
    const auto kind = index.data(GridModel::RowKindRole).toInt();
    if (col && kind == GridModel::DataRow && col->kind == EditorKind::ProgressBar) {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        // Text is cleared so the style draws only the background and selection under the bar.
        base.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, base.widget);
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(2, 2, -2, -2);
        bar.minimum = 0;
        bar.maximum = 100;
        // The EditRole value is truncated and clamped to 0..100: 57.9 gives 57, 130 gives 100, and
        // a null or non-number value gives 0.
        bar.progress = qBound(0, int(index.data(Qt::EditRole).toDouble()), 100);
        bar.text = QString::number(bar.progress) + QLatin1Char('%');
        bar.textVisible = true;
        bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);
        return;
    }
    if (col && kind == GridModel::DataRow && col->kind == EditorKind::CheckBox) {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        // The style's own indicator at the left is switched off, because a centred one is drawn
        // below.
        base.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        base.text.clear();
        const QStyle *style = base.widget ? base.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &base, painter, base.widget);
        QStyleOptionViewItem check = base;
        const int side = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, base.widget);
        // A square of the indicator's side centred on the cell: a cell (0,0,100,20) has centre
        // (49,9), so a side of 13 gives the square at (43,3).
        check.rect = QRect(option.rect.center().x() - side / 2, option.rect.center().y() - side / 2, side, side);
        // Focus is dropped from the indicator. Only Qt::Checked draws as on, so a partially
        // checked value draws as off.
        check.state = (check.state & ~QStyle::State_HasFocus) |
                      (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, base.widget);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Only cells the model marks with NumberRole are shortened here; other texts are left for the
    // style to elide.
    if (index.data(GridModel::NumberRole).toBool())
        opt.text = FittedNumberText(opt.text, opt.font, textRoom(opt));
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, option.widget);
}

// Prepares the option exactly as paint does, so the width and font match the drawing. Text that
// TextFitsWidth accepts stays whole, and any other text is elided at the right to the same room.
QString GridCellDelegate::shownText(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const int room = textRoom(opt);
    if (index.data(GridModel::NumberRole).toBool())
        return FittedNumberText(opt.text, opt.font, room);
    return TextFitsWidth(opt.text, opt.font, room) ? opt.text
                                                    : QFontMetrics(opt.font).elidedText(opt.text, Qt::ElideRight, room);
}

bool GridCellDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        const QString whole = index.data(Qt::DisplayRole).toString();
        // Empty cells and cells shown whole go to the base handler; returning true keeps the base
        // from handling a tip that was already shown.
        if (!whole.isEmpty() && shownText(option, index) != whole) {
            QToolTip::showText(event->globalPos(), whole, view, option.rect);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool GridCellDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    const GridColumn *col = columnOf(index);
    // Only checkable cells of check box columns are handled here. A check box column without
    // ItemIsUserCheckable behaves like any other cell.
    if (!col || col->kind != EditorKind::CheckBox || !(index.flags() & Qt::ItemIsUserCheckable))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    bool toggle = false;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *me = static_cast<QMouseEvent *>(event);
        // The toggle happens on release of the left button inside the cell, so a press that is
        // dragged out of the cell changes nothing.
        toggle = me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint());
    } else if (event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseButtonPress) {
        // Presses and double clicks are consumed so the view opens no editor; the toggle waits for
        // the release.
        return true; // no editor for check boxes
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        toggle = key == Qt::Key_Space || key == Qt::Key_Select;
    }
    // Other events and keys return false and pass on to the view.
    if (!toggle)
        return false;
    const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // Writes the opposite of the current Checked state and returns whether the model accepted it.
    return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

QWidget *GridCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    const GridColumn *col = columnOf(index);
    if (!col)
        return QStyledItemDelegate::createEditor(parent, option, index);
    switch (col->kind) {
    case EditorKind::Currency:
    case EditorKind::Calc: {
        auto *e = new QDoubleSpinBox(parent);
        e->setDecimals(decimalsOf(*col));
        // The range is ±1e12 and there are no step buttons; decimals come from decimalsOf.
        e->setRange(-1e12, 1e12);
        e->setButtonSymbols(QAbstractSpinBox::NoButtons);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setFrame(false);
        return e;
    }
    case EditorKind::Date: {
        // an empty cell opens empty and stays so until a date is typed or
        // picked: opening and leaving it never writes a date
        auto *e = new NullableDateEdit(parent);
        e->setFrame(false);
        return e;
    }
    case EditorKind::ImageCombo: {
        auto *e = new QComboBox(parent);
        // Each name becomes an item whose data is its code. setEditorData finds the item by that
        // code and setModelData writes the code back, so the cell stores the code and not the
        // name.
        for (const auto &[code, name] : col->valueNames)
            e->addItem(name, code);
        return e;
    }
    case EditorKind::Combo: {
        auto *e = new QComboBox(parent);
        // Editable, so the user may type text outside the list; setModelData writes currentText.
        e->setEditable(true);
        e->addItems(col->comboItems);
        return e;
    }
    case EditorKind::Popup: {
        auto *e = new QLineEdit(parent);
        e->setFrame(false);
        QAction *button = e->addAction(QApplication::style()->standardIcon(QStyle::SP_ArrowDown),
                                       QLineEdit::TrailingPosition);
        // A persistent index follows the cell when rows move, and once the cell is gone it is
        // invalid, so nothing is emitted.
        const QPersistentModelIndex at(index);
        // The button only emits popupRequested; opening the panel is left to whoever is connected.
        connect(button, &QAction::triggered, this, [this, at] {
            if (at.isValid())
                emit popupRequested(at);
        });
        return e;
    }
    default: {
        auto *e = new QLineEdit(parent);
        e->setFrame(false);
        return e;
    }
    }
}

void GridCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // EditRole feeds the spin box, the date edit and the combos, while plain line edits take
    // DisplayRole further down.
    const QVariant v = index.data(Qt::EditRole);
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(editor)) {
        spin->setValue(v.toDouble());
    } else if (auto *date = qobject_cast<NullableDateEdit *>(editor)) {
        // A QDate is used as it is; anything else goes through toDateTime, so a date-time gives
        // its date and a null or non-date value gives an invalid QDate.
        date->setNullableDate(v.typeId() == QMetaType::QDate ? v.toDate() : v.toDateTime().date());
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        if (combo->isEditable()) {
            combo->setCurrentText(v.toString());
        } else {
            int at = -1;
            // The item is matched by comparing codes as text. With no match the index stays -1, an
            // empty selection, and setModelData then writes the invalid QVariant that currentData
            // gives.
            for (int i = 0; i < combo->count() && at < 0; ++i)
                if (combo->itemData(i).toString() == v.toString())
                    at = i;
            combo->setCurrentIndex(at);
        }
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        // DisplayRole, so the user edits the text the cell shows.
        line->setText(index.data(Qt::DisplayRole).toString());
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void GridCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(editor)) {
        // interpretText commits text still being typed, such as "12.5", before value() is read.
        spin->interpretText();
        model->setData(index, spin->value());
    } else if (auto *date = qobject_cast<NullableDateEdit *>(editor)) {
        date->interpretText();
        // An empty date edit writes a null QVariant, so clearing the editor empties the cell
        // rather than storing a date.
        model->setData(index, date->isNull() ? QVariant() : QVariant(date->date()));
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        model->setData(index, combo->isEditable() ? QVariant(combo->currentText()) : combo->currentData());
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        model->setData(index, line->text());
    } else {
        QStyledItemDelegate::setModelData(editor, model, index);
    }
}
