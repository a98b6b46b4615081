#pragma once
// The receipt entry as the program has it: a main window with the receipt
// windows registered, an operator holding the receipt rights, three charge
// items and two houses with their state rows.
#include "entryhost.h"
#include "receipt_fixture.h"

#include "core/settings/systemsettings.h"
#include "charging/reminderrules.h"
#include "receipts/receiptprefill.h"
#include "receipts/ui/entry/frm_ss_saleinfo1.h"
#include "receipts/ui/entry/receiptwindows.h"
#include "shell/grid/datagrid.h"
#include "shell/lookup/frm_aa_twoquery.h"
#include "shell/lookup/lookuppopup.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "testsupport/guisupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <memory>

class ReceiptEntry : public ReceiptFixture {
protected:
    ReceiptEntry()
    {
        publishClerk(QStringLiteral("0101002-0101003-0101004-0101007"), true);
        SystemSettings s = CurrentSettings();
        s.autoAddEndDays = -1;
        s.autoAddStartDays = 1;
        s.pointAmt = 2;
        s.requireDepartment = true;
        s.defaultPayKind = QStringLiteral("现金");
        s.defaultSupervisor = QStringLiteral("李主管");
        ReplaceSettings(s);
        db.exec(QStringLiteral("insert into aa_calcformula(calcformulaid,name) values(3,'面积*单价')"));
        item(1, QStringLiteral("物业费"), ChargeKind::Periodic, 1, 1.8, 3);
        item(2, QStringLiteral("水费"), ChargeKind::Metered, 1, 3.2);
        item(3, QStringLiteral("垃圾清运费"), ChargeKind::OneOff, 1, 20);
        house(7, QStringLiteral("3-0502"), QStringLiteral("王小明"), 96.5);
        house(8, QStringLiteral("3-0601"), QStringLiteral("赵大海"), 120);
        stateRow(1, 7, 1, QStringLiteral("2022-01-01"), QStringLiteral("2023-03-31"), 0, 0, 3, 1.8);
        stateRow(2, 7, 2, QStringLiteral("2022-01-01"), QStringLiteral("2023-03-31"), 0, 1234.5, 1, 3.2);
        stateRow(3, 7, 3, QStringLiteral("2022-01-01"), QVariant(), 0, 0, 2, 20);
        stateRow(4, 8, 1, QStringLiteral("2022-01-01"), QStringLiteral("2023-06-30"), 0, 0, 1, 2.0);
        // No print styles: 打印单据 stays ticked, but nothing is printed after
        // a save (the print after saving has tests of its own).
        db.exec(QStringLiteral("delete from pr_printcfg"));
        ShowReceiptEntryHost(main);
    }
    ~ReceiptEntry() override { CloseReceiptEntryHost(main); }

    // The clerk of these tests (收款员 of 物业部) logged in with `rights`.
    static void publishClerk(const QString &rights, bool defaultPrint = false)
    {
        OperatorInfo o;
        o.id = 2;
        o.name = QStringLiteral("收款员");
        o.department = QStringLiteral("物业部");
        o.rights = rights;
        o.defaultPrint = defaultPrint;
        PublishOperator(o);
    }

    TFrm_AA_ModalAdd1 *addWindow() { return OpenReceiptAddWindow(main); }
    // 收据开单 opened by its command, its frame ready.
    TFrm_SS_SaleInfo1 *newReceipt()
    {
        main.RunCommand(QStringLiteral("B_Y_NewShd"));
        TFrm_AA_ModalAdd1 *w = addWindow();
        EXPECT_NE(w, nullptr);
        if (!w)
            return nullptr;
        EXPECT_TRUE(idle(w->Frame));
        return w->Frame;
    }
    // Opens the editor of the cell of `field` in line `row` of `grid`, as
    // a clerk does; null when none opened.
    template <class Editor> Editor *openCell(DataGrid *grid, const MemTable &lines, int row, const char *field)
    {
        const int col = grid->columnOfField(QString::fromLatin1(field));
        EXPECT_GE(col, 0) << field;
        const QModelIndex cell = grid->gridModel()->indexOfSourceRow(row, col);
        grid->window()->activateWindow(); // focus moves only in the active window
        EXPECT_TRUE(QTest::qWaitForWindowActive(grid->window()));
        grid->setFocus();
        grid->setCurrentIndex(cell);
        EXPECT_EQ(lines.recNo(), row); // the grid's line is the table's
        grid->edit(cell);
        auto *editor = grid->viewport()->findChild<Editor *>();
        if (editor)
            editor->setFocus();
        return editor;
    }
    // Opens the drop-down of line `row`'s code cell through the cell's
    // arrow, as the clerk does, and waits for its list.
    void openCodeList(TFrm_SS_SaleInfo1 *f, int row)
    {
        auto *grid = child<DataGrid>(f, "cxGrid2");
        auto *editor = openCell<QLineEdit>(grid, f->FDM_Detail1, row, "by_chargeitemno");
        ASSERT_NE(editor, nullptr);
        ASSERT_FALSE(editor->actions().isEmpty());
        editor->actions().first()->trigger(); // the cell's arrow
        TFrm_AA_TwoQuery *two = f->twoColumnLookup();
        ASSERT_TRUE(boxes.waitUntil([two] { return !two->isLoading() && two->FDM_Pop.isActive(); }))
            << "the code list did not load";
        ASSERT_NE(LookupPopup::holding(two), nullptr) << "the code list is not open";
    }
    // Opens the drop-down of line `row`'s code cell through the cell's
    // arrow, searches `code`, expects `listed` entries and picks the
    // `entry`-th (Down in the search box moves through the list), as the
    // clerk does.
    void pickFromCodeCell(TFrm_SS_SaleInfo1 *f, int row, const QString &code, int listed = 1, int entry = 0)
    {
        auto *grid = child<DataGrid>(f, "cxGrid2");
        ASSERT_NO_FATAL_FAILURE(openCodeList(f, row));
        TFrm_AA_TwoQuery *two = f->twoColumnLookup();
        QLineEdit *search = two->findChild<QLineEdit *>(QStringLiteral("Edit1"));
        ASSERT_NE(search, nullptr);
        TypeText(search, code);
        ASSERT_TRUE(boxes.waitUntil([two] { return !two->isLoading(); }));
        ASSERT_EQ(two->FDM_Pop.rowCount(), listed);
        for (int i = 0; i < entry; ++i)
            QTest::keyClick(search, Qt::Key_Down);
        QTest::keyClick(search, Qt::Key_Return);
        grid->commitOpenEditor();
    }
    bool idle(TFrm_SS_SaleInfo1 *f) { return boxes.waitUntil([f] { return !f->isLoading() && f->isEnabled(); }); }
    template <class W> W *child(QWidget *in, const char *name) { return in->findChild<W *>(QString::fromLatin1(name)); }
    QString text(QWidget *in, const char *name) { return child<QLineEdit>(in, name)->text(); }

    void pickHouse(TFrm_SS_SaleInfo1 *f, const QString &typed)
    {
        auto *box = child<PopupEditBox>(f, "Box_House");
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down); // Down opens the drop-down
        ASSERT_TRUE(box->isPopupVisible());
        TFrm_AA_TwoQuery *two = f->twoColumnLookup();
        ASSERT_TRUE(boxes.waitUntil([two] { return !two->isLoading(); }));
        QLineEdit *search = two->findChild<QLineEdit *>(QStringLiteral("Edit1"));
        TypeText(search, typed);
        ASSERT_TRUE(boxes.waitUntil([two] { return !two->isLoading(); }));
        ASSERT_EQ(two->FDM_Pop.rowCount(), 1);
        QTest::keyClick(search, Qt::Key_Return);
    }

    // Presses 保存 and waits until the frame is ready again (or its window
    // closed); answers the messages shown meanwhile.
    QStringList pressSave(TFrm_SS_SaleInfo1 *f)
    {
        boxes.texts().clear();
        QTest::mouseClick(child<QPushButton>(f, "BitBtn1"), Qt::LeftButton);
        EXPECT_TRUE(boxes.waitUntil([f] { return !f->isLoading() && (f->isEnabled() || !f->isVisible()); }));
        return boxes.texts();
    }
    // A saved receipt of house 3-0502 with one 垃圾清运费 line (2 × 20), in
    // the given state.
    qint64 saveOneOffReceipt(int billState = 0)
    {
        const qint64 saleId = saveReceipt(7, QStringLiteral("2023-04-05"),
                                          {{3, QStringLiteral("2023-04-01"), {}, 0, 0, 2, 20}});
        db.exec(QStringLiteral("update ss_sale set billstate=? where saleid=?"), {billState, saleId});
        return saleId;
    }
    // The edit window of a receipt, shown and loaded.
    std::unique_ptr<TFrm_AA_ModalEdit1> openEditWindow(qint64 saleId)
    {
        auto w = std::make_unique<TFrm_AA_ModalEdit1>();
        w->SaleId = int(saleId);
        w->show();
        EXPECT_TRUE(w->Frame && idle(w->Frame));
        return w;
    }
    // Sets the quantity of the first line, posted.
    static void setFirstQty(MemTable &lines, double qty)
    {
        lines.first();
        lines.setFieldValue(u"qty", qty);
        lines.post();
    }
    void changeSettings(const std::function<void(SystemSettings &)> &change)
    {
        SystemSettings s = CurrentSettings();
        change(s);
        ReplaceSettings(s);
    }

    MessageBoxAnswerer boxes{MessageBoxAnswerer::Answer::Yes};
    TFrm_Main main;
};

