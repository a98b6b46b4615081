#pragma once
#include "core/db/memtable.h"
#include "shell/grid/gridcolumn.h"
#include "shell/lookup/lookupeditors.h"
#include "shell/lookup/lookupquery.h"
#include "shell/window/windowworkers.h"

#include <QFrame>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class DataGrid;
class PopupEditBox;
class QLineEdit;
class QToolButton;

// The list's columns for a table: read-only, charge kinds and cycles of
// charge items by their names, prices in the price format.
QVector<GridColumn> LookupGridColumns(LookupKind kind, const QString &table, bool houseRows = false);

// What the two lookup frames share: a search box over a one-page list of a
// master table, reloaded on every change of the search text; Up and Down in
// the search box move through the list, Enter there or in the list and a
// double click pick the current row; a double click in the search box
// empties it. A list opened on a filled cell or box starts on the value it
// holds, and Enter without a move keeps that value as it is (see
// keepsHeldValue). The frame sits, hidden, on a host's panel that a PopupEditBox
// (control mode) or a popup grid column (grid-cell mode) shows as its
// drop-down; the host prepares it with InitLookup every time it drops down.
//
// Loads run on a worker (WindowWorkers::startLatest) into a table of their
// own and are swapped into FDM_Pop on the UI thread; a load that a newer
// keystroke has overtaken is dropped, so typing never waits for the list.
// Picks run on the UI thread.
class LookupFrameBase : public QFrame {
    Q_OBJECT
public:
    ~LookupFrameBase() override;

    // Modes of InitLookup.
    static constexpr int kControlMode = 0;
    static constexpr int kGridCellMode = 1;

    MemTable FDM_Pop; // the listed rows

    QString pickedText() const { return pickedText_; }
    int pickedId() const { return pickedId_; }
    int mode() const { return mode_; }
    QString filter() const { return filter_; }
    QString lastTable() const { return lastTable_; }
    QString lastKeyField() const { return lastKeyField_; }
    // True while a load has not come back.
    bool isLoading() const;

    // Copies the current list row into the host.
    virtual void PickRow() = 0;
    // A new search with the text of Edit1.
    void SpBtSearchClick();
    virtual void SpBtClearClick() = 0;
    virtual void SpBtAddClick() = 0;
    void SpBtCloseClick();

signals:
    // The rows of the latest search are in the list.
    void loadFinished();

protected:
    LookupFrameBase(LookupKind kind, QWidget *parent);
    void bindControls(QLineEdit *edit, DataGrid *grid, QToolButton *search, QToolButton *clear, QToolButton *add,
                      QToolButton *close, QWidget *indicator);

    // The steps of InitLookup that both frames take.
    struct Setup {
        int mode = kControlMode;
        MemTable *targetDataset = nullptr;
        DataGrid *hostGrid = nullptr;
        QString targetField;
        QWidget *container = nullptr;
        PopupEditBox *targetBox = nullptr;
        QString table, keyField, columns, order, filter;
    };
    void beginInit(const Setup &setup);
    // The value the target holds as the list opens, as the list's fields
    // and values that find its row; several calls give fallbacks, tried in
    // order. beginInit sets a control box's (its tag under the key field).
    void holdValue(const QStringList &fields, const QList<QVariant> &values);
    void setListColumns(const QVector<GridColumn> &columns);
    void setContainerWidth(int width);
    void endInit(const QString &lastKeyField);

    // Control mode: the box shows the picked text and keeps the picked id,
    // the drop-down closes and the caret goes to the end.
    void finishControlPick();
    // Grid-cell mode: the drop-down closes, the host grid takes the focus and
    // the editor of the column after the target field opens (the next row
    // after the last column).
    void moveToNextHostCell();
    void closeDropDown();
    // Grid-cell mode: fills the target dataset's current row (a new one when
    // it is empty) and posts it through the host's before-post rule; a
    // refusal is shown and leaves the row in edit. False without a dataset.
    bool writeTargetRow(const std::function<void(MemTable &row)> &fill);
    // Control mode: the box emptied and its tag 0.
    void clearTargetBox();
    // Runs the work; a failure is shown in the information box.
    static void ShowingFailure(const std::function<void()> &work);
    // What 新增 hands its editor: the last table and key, the search text as
    // the new entry's name, the list.
    LookupAddRequest addRequest();

    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    const LookupKind kind_;
    QLineEdit *edit_ = nullptr;
    DataGrid *grid_ = nullptr;
    QToolButton *clearButton_ = nullptr;
    QToolButton *addButton_ = nullptr;
    QWidget *indicator_ = nullptr;

    int mode_ = kControlMode;
    MemTable *targetDataset_ = nullptr;
    QPointer<DataGrid> hostGrid_;
    QString targetField_;
    QPointer<QWidget> container_;
    QPointer<PopupEditBox> targetBox_;
    QString table_, keyField_, columns_, order_, filter_;
    QString searchText_; // empty lists everything (" 1=1")
    QString lastTable_, lastKeyField_;
    // the house whose rows the charge items' list shows (BuildLookupLoad); 0 none
    qint64 houseRows_ = 0;
    QString pickedText_;
    int pickedId_ = 0;
    bool busy_ = false; // inside InitLookup
    // The target's own value (holdValue): none when the cell or box was empty.
    QList<QPair<QStringList, QList<QVariant>>> held_;
    int heldRow_ = -1; // its row in the list, -1 when it is not listed

private:
    void startLoad();
    void showRows(MemTable &rows);
    void fitColumns();
    void pickRowAt(int sourceRow);
    // Enter in the text or the list: keeps the held value where the clerk
    // has not moved (keepsHeldValue); else picks the current row, unless it
    // is one of several rows of an item the house holds that the clerk did
    // not choose (the list moved to it by itself): then the list takes the
    // focus and says so, and says so again at each Enter until the clerk
    // moves or clicks to a row.
    void pickOnEnter();
    // Whether Enter at the current row must wait for the clerk's choice: it
    // is one of several rows of an item the house holds, not chosen (the
    // row the line already names counts as chosen).
    bool choiceAwaited() const;
    // Whether Enter leaves the target as it is: it held a value, the clerk
    // has neither moved nor clicked in the list nor typed a search, and the
    // current row is that value's (or, when it is not listed, no row is
    // current). The drop-down then closes as after a pick, writing nothing:
    // a line keeps its item, row, period and amount, a box its value.
    bool keepsHeldValue() const;
    // The list's row of the held value, -1 when it is not listed.
    int findHeldRow() const;
    void askForTheRow();

    WindowWorkers workers_;
    bool loading_ = false;
    bool rowChosen_ = false; // the clerk moved to the current row (keys, a click)
    QVector<int> columnWidths_;
};
