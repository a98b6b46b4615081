/*
 * Turns a QTableWidget into a two-column mapping grid: each row pairs a fixed system-field label
 * with a file column picked from a drop-down. The second column's item keeps the picked position
 * in the pick list under kChoiceRole, with -1 for none, and shows the column's name as its text.
 * setChoice and the drop-down both index into the pick list, so setPickList must fill it before
 * they are used. Backspace or Delete on the current row clears its choice through the event
 * filter.
 */
#include "registry/ui/importmappingeditor.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace {

constexpr int kChoiceRole = Qt::UserRole;

// The drop-down list of a row's second column.
class PickListDelegate : public QStyledItemDelegate {
public:
    PickListDelegate(ImportMappingEditor *editor, QObject *parent) : QStyledItemDelegate(parent), editor_(editor) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // Only the choice column gets an editor; the labels stay read-only.
        if (index.column() != 1)
            return nullptr;
        auto *box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("PickList"));
        box->setMaxVisibleItems(20);
        // The blank first entry stands for no choice, so combo index i is pick-list position i-1.
        box->addItem(QString());
        box->addItems(editor_->pickList());
        // a choice ends the edit at once
        connect(box, &QComboBox::activated, this, [this, box] {
            auto *self = const_cast<PickListDelegate *>(this);
            emit self->commitData(box);
            emit self->closeEditor(box);
        });
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QVariant choice = index.data(kChoiceRole);
        // A stored -1 or a missing value maps to 0, the blank entry; e.g. a choice of 2 selects
        // combo index 3.
        static_cast<QComboBox *>(editor)->setCurrentIndex(choice.isValid() ? choice.toInt() + 1 : 0);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // Index 0 gives -1, stored with empty text; index 3 gives position 2 and that column's
        // name.
        const int picked = static_cast<QComboBox *>(editor)->currentIndex() - 1;
        model->setData(index, picked >= 0 ? editor_->pickList().value(picked) : QString(), Qt::DisplayRole);
        model->setData(index, picked, kChoiceRole);
    }

private:
    ImportMappingEditor *editor_;
};

} // namespace

ImportMappingEditor::ImportMappingEditor(QTableWidget *grid) : QObject(grid), grid_(grid)
{
    grid_->setColumnCount(2);
    grid_->setHorizontalHeaderLabels({QStringLiteral("系统字段"), QStringLiteral("文件字段")});
    grid_->setColumnWidth(0, 300);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are fixed at 20 pixels and cannot be resized by the user.
    grid_->verticalHeader()->setDefaultSectionSize(20);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // the keys stay with the grid (Backspace, Delete) until a row is opened
    grid_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked
                           | QAbstractItemView::EditKeyPressed);
    // The grid parents the delegate, so it is deleted with the grid.
    grid_->setItemDelegate(new PickListDelegate(this, grid_));
    grid_->installEventFilter(this);
}

void ImportMappingEditor::setRows(const QStringList &labels)
{
    // The headers are kept. Every row gets a read-only label and an editable, empty choice set to
    // -1.
    grid_->clearContents();
    grid_->setRowCount(int(labels.size()));
    for (int r = 0; r < labels.size(); ++r) {
        auto *key = new QTableWidgetItem(labels[r]);
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid_->setItem(r, 0, key);
        auto *value = new QTableWidgetItem;
        value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        value->setData(kChoiceRole, -1);
        grid_->setItem(r, 1, value);
    }
}

void ImportMappingEditor::setPickList(const QStringList &fileColumns) { pickList_ = fileColumns; }

int ImportMappingEditor::rowCount() const { return grid_->rowCount(); }

QString ImportMappingEditor::label(int row) const
{
    const QTableWidgetItem *item = grid_->item(row, 0);
    return item ? item->text() : QString();
}

int ImportMappingEditor::choice(int row) const
{
    const QTableWidgetItem *item = grid_->item(row, 1);
    // A missing item reads as -1, the same as no choice.
    return item ? item->data(kChoiceRole).toInt() : -1;
}

QString ImportMappingEditor::choiceText(int row) const
{
    const QTableWidgetItem *item = grid_->item(row, 1);
    return item ? item->text() : QString();
}

void ImportMappingEditor::setChoice(int row, int fileColumn)
{
    QTableWidgetItem *item = grid_->item(row, 1);
    if (!item)
        return;
    // Any position outside the pick list, -1 included, clears the choice; e.g. 5 with a
    // three-entry list gives empty text and -1.
    const bool valid = fileColumn >= 0 && fileColumn < pickList_.size();
    item->setText(valid ? pickList_[fileColumn] : QString());
    item->setData(kChoiceRole, valid ? fileColumn : -1);
}

QList<int> ImportMappingEditor::choices() const
{
    QList<int> out;
    for (int r = 0; r < rowCount(); ++r)
        out << choice(r);
    return out;
}

bool ImportMappingEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Acts only when there is a current row, and returns true so the grid never handles the
        // key itself.
        if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && grid_->currentRow() >= 0) {
            setChoice(grid_->currentRow(), -1);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
