/*
 * Implements what the lookup frames share. bindControls wires the search box, the list and the
 * buttons, and beginInit, holdValue and endInit prepare each drop-down and start its first load.
 * Every text change starts another load, and showRows swaps its rows into FDM_Pop and places the
 * list on the held value. Keys, clicks and Enter go through eventFilter and pickOnEnter, which
 * either keep the held value, ask for a row or call the subclass's PickRow. A pick ends by closing
 * the drop-down and moving the focus back to the host box or on to the host grid's next cell.
 */
#include "shell/lookup/lookupframe.h"

#include "charging/chargeitemnames.h"
#include "charging/pickrules.h"
#include "core/settings/systemsettings.h"
#include "core/util/infobox.h"
#include "shell/dialogs/entermovesfocus.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridformat.h"
#include "shell/lookup/lookuppopup.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>


LookupFrameBase::LookupFrameBase(LookupKind kind, QWidget *parent) : QFrame(parent), kind_(kind), workers_(this) {}

LookupFrameBase::~LookupFrameBase()
{
    // Waiting for the workers first means no load is still running when the frame's members are
    // destroyed.
    workers_.cancelAndWait();
    // The grid lets go of FDM_Pop, which is destroyed with the frame.
    if (grid_)
        grid_->setMemTable(nullptr);
}

void LookupFrameBase::bindControls(QLineEdit *edit, DataGrid *grid, QToolButton *search, QToolButton *clear,
                                   QToolButton *add, QToolButton *close, QWidget *indicator)
{
    edit_ = edit;
    grid_ = grid;
    clearButton_ = clear;
    addButton_ = add;
    indicator_ = indicator;

    // The list always shows FDM_Pop; loads swap new rows into it rather than replacing the table.
    grid_->setMemTable(&FDM_Pop);
    grid_->setHeaderHidden(true);
    grid_->setFooterVisible(false);
    grid_->setIndicatorVisible(false); // a pick list, not numbered rows
    grid_->setEditable(false);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setFocusPolicy(Qt::StrongFocus);
    // The viewport is watched for resizes and clicks, the grid for keys that move the row, and the
    // box for Up, Down and double clicks (see eventFilter).
    grid_->viewport()->installEventFilter(this);
    grid_->installEventFilter(this);
    edit_->installEventFilter(this);
    // Enter in the text or the list picks the current row
    RunOnEnter(edit_, [this] { pickOnEnter(); });
    RunOnEnter(grid_, [this] { pickOnEnter(); });
    if (indicator_)
        indicator_->hide();

    // Each keystroke starts a new search; busy_ keeps beginInit's own clearing of the box from
    // doing so.
    connect(edit_, &QLineEdit::textChanged, this, [this] { SpBtSearchClick(); });
    connect(search, &QToolButton::clicked, this, [this] { SpBtSearchClick(); });
    connect(clear, &QToolButton::clicked, this, [this] { SpBtClearClick(); });
    connect(add, &QToolButton::clicked, this, [this] { SpBtAddClick(); });
    connect(close, &QToolButton::clicked, this, [this] { SpBtCloseClick(); });
    // A double-clicked row becomes current and is picked.
    connect(grid_, &DataGrid::rowDoubleClicked, this, [this](int row) { pickRowAt(row); });
}

bool LookupFrameBase::isLoading() const { return loading_; }

// ---------------------------------------------------------------- set-up

QVector<GridColumn> LookupGridColumns(LookupKind kind, const QString &table, bool houseRows)
{
    const bool chargeItems = table.compare(QStringLiteral("aa_chargeitem"), Qt::CaseInsensitive) == 0;
    // Maps each name to its index as the stored value: with the names A and B, a stored 1 shows B.
    const auto names = [](const QStringList &list) {
        QList<QPair<QVariant, QString>> out;
        for (int i = 0; i < list.size(); ++i)
            out.append({i, list[i]});
        return out;
    };
    QVector<GridColumn> out;
    for (const LookupColumn &c : LookupListColumns(kind, table, houseRows)) {
        GridColumn g;
        g.field = c.field;
        g.caption = c.caption;
        g.width = c.width;
        g.readOnly = true;
        // Only charge-item lists get named flags and currency prices.
        if (chargeItems && c.field == u"chargeflag") {
            g.kind = EditorKind::ImageCombo;
            g.valueNames = names(gChargeFlagNames);
        } else if (chargeItems && c.field == u"cycleflag") {
            g.kind = EditorKind::ImageCombo;
            g.valueNames = names(gCycleFlagNames);
        } else if (chargeItems && (c.field == u"price" || c.field == u"hc_listprice")) {
            g.kind = EditorKind::Currency;
            // Price decimals follow the system settings.
            g.decimals = CurrentSettings().pointPrice;
            g.displayFormat = NumberDisplayFormat(1);
        }
        out.append(g);
    }
    return out;
}

void LookupFrameBase::beginInit(const Setup &setup)
{
    // Set first, so the textChanged from clearing the box below does not start a search.
    busy_ = true;
    edit_->clear();
    FDM_Pop.close();
    searchText_.clear();

    mode_ = setup.mode;
    // Subclasses set the house rows after this call, and they apply to this init only.
    houseRows_ = 0;
    container_ = setup.container;
    table_ = setup.table;
    keyField_ = setup.keyField;
    columns_ = setup.columns;
    order_ = setup.order;
    filter_ = setup.filter;
    // The previous drop-down's held value must not place this list.
    held_.clear();
    heldRow_ = -1;
    if (mode_ == kControlMode) {
        targetBox_ = setup.targetBox;
        // A box with a tag holds that key: with tag 7, the list looks for the row whose key field
        // is 7.
        pickedId_ = targetBox_ ? targetBox_->tag() : 0;
        // Control mode writes into no grid, so grid targets left from an earlier drop-down are
        // dropped.
        targetDataset_ = nullptr;
        hostGrid_ = nullptr;
        targetField_.clear();
        if (pickedId_ != 0)
            holdValue({keyField_}, {pickedId_});
    } else {
        targetDataset_ = setup.targetDataset;
        hostGrid_ = setup.hostGrid;
        targetField_ = setup.targetField;
    }
}

void LookupFrameBase::holdValue(const QStringList &fields, const QList<QVariant> &values)
{
    held_.append({fields, values});
}

void LookupFrameBase::setListColumns(const QVector<GridColumn> &columns)
{
    grid_->clearColumns();
    grid_->setColumns(columns);
    // The set widths are kept as proportions for fitColumns.
    columnWidths_.clear();
    for (const GridColumn &c : columns)
        columnWidths_ << c.width;
    fitColumns();
}

void LookupFrameBase::setContainerWidth(int width)
{
    constexpr int kMinHeight = 280;
    if (container_)
        container_->resize(width, qMax(container_->height(), kMinHeight));
}

void LookupFrameBase::endInit(const QString &lastKeyField)
{
    // The first load uses the empty search text beginInit left, so it lists everything.
    startLoad();
    busy_ = false;
    // The last table and key are what addRequest hands to the editor.
    lastTable_ = table_;
    lastKeyField_ = lastKeyField;
}

// Columns share the list's width in proportion to their set widths.
void LookupFrameBase::fitColumns()
{
    const int avail = grid_->viewport()->width();
    int total = 0;
    for (int w : columnWidths_)
        total += w;
    // Nothing is sized before the viewport has a width.
    if (total <= 0 || avail <= 0)
        return;
    int used = 0;
    for (int c = 0; c < columnWidths_.size(); ++c) {
        // Each column takes its share, rounded down, and the last takes what is left so the widths
        // add up to the viewport. For example, set widths of 100 and 200 over 600 pixels give 200
        // for the first column and 600 - 200 = 400 for the last.
        const int w = c + 1 == columnWidths_.size() ? avail - used : columnWidths_[c] * avail / total;
        // A column is never narrower than 8 pixels.
        grid_->header()->resizeSection(c, qMax(8, w));
        used += w;
    }
}

// ---------------------------------------------------------------- loads

void LookupFrameBase::SpBtSearchClick()
{
    // Ignored during InitLookup and before any table is set.
    if (busy_ || table_.isEmpty())
        return;
    searchText_ = edit_->text();
    startLoad();
}

// Every search starts a load of its own; the rows of a load that a newer
// keystroke has overtaken never reach the list, and an overtaken load that
// has not started its query yet does not run it.
void LookupFrameBase::startLoad()
{
    // Built on the UI thread from the current state and captured by value, so the worker reads no
    // member of the frame.
    const LookupLoad load =
        BuildLookupLoad(kind_, table_, keyField_, columns_, filter_, searchText_, CurrentSettings().pageSize, houseRows_);
    // isLoading stays true until the finishing step below runs.
    loading_ = true;
    if (indicator_)
        indicator_->show();
    workers_.startLatest(
        [load, this](const WorkerLink &link) {
            // A load that has been overtaken stops before running its query.
            if (link.cancelled())
                return;
            MemTable rows;
            RunLookupLoad(rows, load);
            // Made writable because an editor handed the list may put its saved row there.
            if (rows.isActive())
                rows.setFieldsReadOnly(false);
            // showRows runs on the UI thread and swaps the worker's rows into FDM_Pop.
            link.ui([&] { showRows(rows); });
        },
        [this] {
            // The finishing step clears the loading flag and hides the indicator before
            // loadFinished is emitted.
            loading_ = false;
            if (indicator_)
                indicator_->hide();
            emit loadFinished();
        });
}

void LookupFrameBase::showRows(MemTable &rows)
{
    FDM_Pop.swapContents(rows);
    // A new list means the clerk has not chosen a row in it yet.
    rowChosen_ = false;
    heldRow_ = findHeldRow();
    if (FDM_Pop.isEmpty())
        return;
    // the list starts on the target's own value; the first row would be
    // taken by an Enter meant to keep it
    const int start = std::max(heldRow_, 0);
    FDM_Pop.setRecNo(start);
    grid_->setCurrentSourceRow(start);
    // With a search typed, the first row stays current.
    if (heldRow_ < 0 && !held_.isEmpty() && searchText_.isEmpty()) {
        // the value is not among the listed (past the first page, stopped):
        // no row is current until the clerk moves to one
        grid_->selectionModel()->clear();
        grid_->setCurrentIndex(QModelIndex());
    }
}

int LookupFrameBase::findHeldRow() const
{
    if (!FDM_Pop.isActive())
        return -1;
    // Fallbacks are tried in holdValue order, and the first one that finds a row wins.
    for (const auto &[fields, values] : held_) {
        const int row = FDM_Pop.findRow(fields, values);
        if (row >= 0)
            return row;
    }
    return -1;
}

// ---------------------------------------------------------------- keys and clicks

bool LookupFrameBase::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edit_) {
        if (event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            // Up and Down are consumed here (the filter returns true), so the box's caret does not
            // move; with an empty list the key is simply swallowed.
            if (k->key() == Qt::Key_Down || k->key() == Qt::Key_Up) {
                if (FDM_Pop.isActive() && !FDM_Pop.isEmpty()) {
                    if (grid_->currentSourceRow() < 0) { // no row current yet: the first one
                        FDM_Pop.first();
                        grid_->setCurrentSourceRow(0);
                    } else {
                        k->key() == Qt::Key_Down ? FDM_Pop.next() : FDM_Pop.prior();
                    }
                    // Moving through the list from the box counts as the clerk's choice.
                    rowChosen_ = true;
                }
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // Emptying the box changes its text, which reloads the whole list.
            edit_->clear();
            return true;
        }
    } else if (grid_ && watched == grid_ && event->type() == QEvent::KeyPress) {
        // a key that moves the list's row is the clerk's choice of it
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_PageDown:
        case Qt::Key_PageUp:
        case Qt::Key_Home:
        case Qt::Key_End:
            // The key still reaches the grid, which moves the row.
            rowChosen_ = true;
            break;
        default:
            break;
        }
    } else if (grid_ && watched == grid_->viewport() && event->type() == QEvent::Resize) {
        // Column widths follow the list's width.
        fitColumns();
    } else if (grid_ && watched == grid_->viewport() && event->type() == QEvent::MouseButtonPress) {
        rowChosen_ = true;
    }
    return QFrame::eventFilter(watched, event);
}

void LookupFrameBase::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    edit_->setFocus(Qt::PopupFocusReason);
}

void LookupFrameBase::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    fitColumns();
}

bool LookupFrameBase::choiceAwaited() const
{
    const int row = FDM_Pop.recNo();
    // Enter waits when the current row is one of several rows of an item the house holds, was
    // reached by a load rather than by the clerk, and is not the row the line names.
    return !rowChosen_ && houseRows_ > 0 && FDM_Pop.isActive() && row >= 0 && row != heldRow_
           && ItemHeldInMoreRows(FDM_Pop, row);
}

bool LookupFrameBase::keepsHeldValue() const
{
    // An empty target, a move in the list or a typed search always leads to a pick rather than a
    // keep.
    if (held_.isEmpty() || rowChosen_ || !edit_->text().isEmpty())
        return false;
    if (heldRow_ >= 0)
        return FDM_Pop.recNo() == heldRow_;
    // When the held value is not listed, it is kept only while no row is current, as showRows left
    // it.
    return grid_->currentSourceRow() < 0;
}

void LookupFrameBase::pickOnEnter()
{
    // The keep test comes first, so a held row that is itself one of several does not ask for a
    // choice.
    if (keepsHeldValue())
        SpBtCloseClick(); // closes and moves on as a pick does, writing nothing
    else if (!choiceAwaited())
        PickRow();
    else
        askForTheRow();
}

void LookupFrameBase::askForTheRow()
{
    const int row = FDM_Pop.recNo();
    // The hint counts the current item's rows in the list and names the item.
    const QString hint = QStringLiteral("本户有 %1 行%2，请用上下键或鼠标选出所缴的那一行，再按回车")
                             .arg(RowsOfItemIn(FDM_Pop, row))
                             .arg(FDM_Pop.fieldText(QStringLiteral("name")));
    // no row is current until the clerk moves to one or clicks it
    grid_->setFocus(Qt::OtherFocusReason);
    // With no current row the clerk must move or click, and rowChosen_ stays false, so another
    // Enter asks again.
    grid_->selectionModel()->clear();
    grid_->setCurrentIndex(QModelIndex());
    grid_->setToolTip(hint);
    // the hint below the list: it covers none of its rows
    QToolTip::showText(grid_->mapToGlobal(QPoint(0, grid_->height())), hint, grid_);
}

void LookupFrameBase::pickRowAt(int sourceRow)
{
    // An out-of-range row leaves the current row as it is, and that row is still picked.
    if (sourceRow >= 0 && sourceRow < FDM_Pop.rowCount())
        FDM_Pop.setRecNo(sourceRow);
    PickRow();
}

// ---------------------------------------------------------------- picks and closing

void LookupFrameBase::closeDropDown()
{
    // Only a box has its own popup to close.
    if (mode_ == kControlMode && targetBox_)
        targetBox_->closePopup();
    LookupPopup::closeHolding(this);
}

void LookupFrameBase::finishControlPick()
{
    if (targetBox_) {
        // the key first: what follows the text's change reads the key of the new text
        targetBox_->setTag(pickedId_);
        targetBox_->setText(pickedText_);
    }
    SpBtCloseClick();
}

void LookupFrameBase::SpBtCloseClick()
{
    closeDropDown();
    // In grid-cell mode the focus moves on to the next cell, even after a close that picked
    // nothing.
    if (mode_ != kControlMode) {
        moveToNextHostCell();
        return;
    }
    if (targetBox_) {
        targetBox_->setFocus(Qt::PopupFocusReason);
        // The caret goes after the box's text.
        targetBox_->setCursorPosition(int(targetBox_->text().size()));
    }
}

void LookupFrameBase::moveToNextHostCell()
{
    DataGrid *grid = hostGrid_;
    if (!grid)
        return;
    grid->setFocus(Qt::PopupFocusReason);
    const int col = grid->columnOfField(targetField_);
    int row = grid->currentSourceRow();
    // Without a current grid row, the dataset's current record is used.
    if (row < 0 && targetDataset_)
        row = targetDataset_->recNo();
    // An unknown column or row leaves the focus on the grid.
    if (col < 0 || row < 0)
        return;
    if (col + 1 < grid->columns().size()) {
        const QModelIndex next = grid->gridModel()->indexOfSourceRow(row, col + 1);
        grid->setCurrentIndex(next);
        // The next cell's editor opens only where that column is editable.
        if (next.flags() & Qt::ItemIsEditable)
            grid->edit(next);
    } else if (row + 1 < grid->dataRowCount()) {
        grid->setCurrentSourceRow(row + 1);
    }
}

bool LookupFrameBase::writeTargetRow(const std::function<void(MemTable &row)> &fill)
{
    MemTable *t = targetDataset_;
    if (!t || !t->isActive())
        return false;
    ShowingFailure([t, &fill] {
        // An empty dataset gets a new row; otherwise the current row is edited.
        if (t->isEmpty())
            t->append();
        else
            t->edit();
        fill(*t);
        // A failure from fill or post is shown and the row is left in edit; true is still
        // returned.
        t->post();
    });
    return true;
}

void LookupFrameBase::clearTargetBox()
{
    if (targetBox_) {
        targetBox_->clear();
        targetBox_->setTag(0);
    }
}

void LookupFrameBase::ShowingFailure(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        ShowInfoBox(QString::fromUtf8(e.what()));
    }
}

LookupAddRequest LookupFrameBase::addRequest()
{
    LookupAddRequest r;
    r.table = lastTable_;
    r.keyField = lastKeyField_;
    r.nameField = QStringLiteral("name");
    // The search text becomes the new entry's name, so what the clerk typed need not be typed
    // again.
    r.presetName = edit_->text();
    r.listTable = &FDM_Pop;
    r.listView = grid_;
    return r;
}
