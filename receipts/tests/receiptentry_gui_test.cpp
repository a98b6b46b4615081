// The receipt entry in the real program's shape: the add window opened by the
// main window's 收据开单 command (registered as the program does), a house
// picked through the lookup, the lines edited by the line commands, the
// pre-fill of a copy and of a reminder, and the edit window of a saved
// receipt.
#include "receiptentry_fixture.h"

#include "shell/dialogs/activityindicator.h"
#include "shell/dialogs/boxmenu.h"
#include "shell/dialogs/lineboxpaste.h"
#include "shell/dialogs/memobox.h"
#include "testsupport/countedtextsource.h"
#include "testsupport/guisupport.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>

TEST_F(ReceiptEntry, TheCommandOpensOneAddWindowWithAFreshReceipt)
{
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_AA_ModalAdd1 *w = addWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("收据开单"));
    ASSERT_NE(w->Frame, nullptr);
    TFrm_SS_SaleInfo1 *f = w->Frame;
    // the header load runs behind its activity indicator
    EXPECT_TRUE(child<ActivityIndicator>(f, "AID_Cmmon")->isAnimating());
    ASSERT_TRUE(idle(f));
    for (const char *indicator : {"AID_Cmmon", "AID_Label"}) {
        EXPECT_FALSE(child<ActivityIndicator>(f, indicator)->isVisible()) << indicator;
        EXPECT_FALSE(child<ActivityIndicator>(f, indicator)->isAnimating()) << indicator;
    }
    EXPECT_TRUE(text(f, "Edit1").startsWith(QStringLiteral("SK") + QDate::currentDate().toString(u"yyyyMMdd")));
    EXPECT_EQ(child<QDateEdit>(f, "DateTimePicker1")->date(), QDate::currentDate());
    EXPECT_FALSE(child<QDateEdit>(f, "DateTimePicker1")->isEnabled()); // editbilldate 0
    EXPECT_TRUE(child<QLineEdit>(f, "Edit1")->isReadOnly());           // editbillcode 0
    EXPECT_EQ(text(f, "EditOP"), QStringLiteral("收款员"));
    EXPECT_EQ(text(f, "Box_ZG"), QStringLiteral("李主管"));
    EXPECT_EQ(text(f, "Box_SKFS"), QStringLiteral("现金"));
    EXPECT_EQ(text(f, "Box_Department"), QStringLiteral("物业部"));
    EXPECT_EQ(child<QWidget>(f, "Label18")->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(child<QCheckBox>(f, "CheckBox1")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(f, "CheckBox1")->isEnabled());
    auto *grid = child<DataGrid>(f, "cxGrid2");
    EXPECT_EQ(grid->columns().size(), 12);
    EXPECT_TRUE(f->FDM_Detail1.isActive());

    // The second command brings the same window forward.
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    EXPECT_EQ(addWindow(), w);
    EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);
    w->resize(400, 300);
    EXPECT_GE(w->width(), 835);
    EXPECT_GE(w->height(), 500);
    // Esc closes it without a question.
    boxes.texts().clear();
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(boxes.waitUntil([this] { return addWindow() == nullptr; }));
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(ReceiptEntry, AHousePickFillsTheHeaderAndTheLinesAndTheLineCommandsWork)
{
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
    ASSERT_TRUE(idle(f));
    // The history button wants a house first.
    EXPECT_EQ(boxes.run([&] { QTest::mouseClick(child<QToolButton>(f, "SpdBillCnt"), Qt::LeftButton); }),
              QStringList{QStringLiteral("门牌号不能为空，请重新选择！")});
    pickHouse(f, QStringLiteral("3-05"));
    EXPECT_EQ(text(f, "Box_House"), QStringLiteral("3-0502"));
    EXPECT_EQ(text(f, "Edit_Company"), QStringLiteral("王小明"));
    EXPECT_EQ(text(f, "Edit8"), QStringLiteral("96.5"));
    MemTable &lines = f->FDM_Detail1;
    ASSERT_EQ(lines.rowCount(), 3);
    EXPECT_EQ(lines.value(0, u"startdate").toString(), QStringLiteral("2023-04-01"));
    EXPECT_EQ(lines.value(0, u"enddate").toString(), QStringLiteral("2023-06-30"));
    EXPECT_DOUBLE_EQ(lines.value(0, u"amt").toDouble(), 173.7);
    // An end reading typed into the metered line prices it.
    lines.setRecNo(1);
    lines.setFieldValue(u"endqty", 1260.5);
    lines.post();
    EXPECT_DOUBLE_EQ(lines.value(1, u"amt").toDouble(), 83.2);
    EXPECT_EQ(lines.value(1, u"j1").toString(), QStringLiteral("2"));

    auto *grid = child<DataGrid>(f, "cxGrid2");
    QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
    EXPECT_TRUE(main.grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/receipt-entry-house-pick.png")));

    // 添加, 插入一行 (Ctrl+I in the grid), 删除 and 删除全部行 with the question.
    QTest::mouseClick(child<QToolButton>(f, "SpBtAdd"), Qt::LeftButton);
    ASSERT_EQ(lines.rowCount(), 4);
    EXPECT_EQ(lines.value(3, u"qty").toDouble(), 1);
    grid->commitOpenEditor();
    grid->setFocus();
    grid->setCurrentSourceRow(1);
    lines.setRecNo(1);
    QTest::keyClick(grid, Qt::Key_I, Qt::ControlModifier);
    ASSERT_EQ(lines.rowCount(), 5);
    EXPECT_EQ(lines.value(2, u"chargeitemid").toInt(), 2); // the metered line moved down
    lines.setRecNo(1);
    EXPECT_EQ(boxes.run([&] { QTest::mouseClick(child<QToolButton>(f, "SpBtDelete"), Qt::LeftButton); }),
              QStringList{QStringLiteral("是否确定删除数据？")});
    EXPECT_EQ(lines.rowCount(), 4);
    boxes.setAnswer(MessageBoxAnswerer::Answer::No);
    boxes.run([&] { f->DeleteAllLinesAsked(); });
    EXPECT_EQ(lines.rowCount(), 4);
    boxes.setAnswer(MessageBoxAnswerer::Answer::Yes);
    boxes.run([&] { f->DeleteAllLinesAsked(); });
    EXPECT_EQ(lines.rowCount(), 0);
    EXPECT_TRUE(boxes.run([&] { f->DeleteAllLinesAsked(); }).isEmpty()); // nothing to ask
}

TEST_F(ReceiptEntry, APrefilledReceiptTakesTheSourceHouseBeforeItsLines)
{
    const qint64 copied = saveReceipt(8, QStringLiteral("2023-07-05"),
                                      {{1, QStringLiteral("2023-07-01"), QStringLiteral("2023-09-30"), 0, 0, 3, 2.0}});
    // A copy opened with the add window closed, then a reminder with it open.
    gCopySaleIdMaster = int(copied);
    gCopySaleIdDetail = int(copied);
    main.OpenPrefilledReceipt();
    TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
    ASSERT_TRUE(idle(f));
    EXPECT_EQ(gCopySaleIdMaster, 0);
    EXPECT_EQ(text(f, "Box_House"), QStringLiteral("3-0601"));
    EXPECT_EQ(text(f, "Edit8"), QStringLiteral("120"));
    ASSERT_EQ(f->FDM_Detail1.rowCount(), 1);
    EXPECT_EQ(f->FDM_Detail1.value(0, u"startdate").toString(), QStringLiteral("2023-07-01"));
    EXPECT_DOUBLE_EQ(f->FDM_Detail1.value(0, u"amt").toDouble(), 240); // 120 × 2 with that house's area

    ASSERT_TRUE(StoreReminderPrefill(kReminderOwner, 7, 0));
    main.OpenPrefilledReceipt();
    EXPECT_EQ(addWindow()->Frame, f);
    ASSERT_TRUE(idle(f));
    EXPECT_EQ(text(f, "Box_House"), QStringLiteral("3-0502"));
    EXPECT_EQ(f->FDM_Detail1.rowCount(), 3);
    EXPECT_DOUBLE_EQ(f->FDM_Detail1.value(0, u"amt").toDouble(), 173.7); // 96.5 × 1.8
}

TEST_F(ReceiptEntry, TheEditWindowShowsASavedReceiptAndLocksAVoidOne)
{
    const qint64 saleId = saveReceipt(7, QStringLiteral("2023-04-05"),
                                      {{3, QStringLiteral("2023-04-01"), {}, 0, 0, 2, 20}});
    for (int state : {0, 2}) {
        db.exec(QStringLiteral("update ss_sale set billstate=? where saleid=?"), {state, saleId});
        TFrm_AA_ModalEdit1 w;
        w.SaleId = int(saleId);
        w.show();
        ASSERT_NE(w.Frame, nullptr);
        ASSERT_TRUE(idle(w.Frame));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("修改单据"));
        EXPECT_EQ(text(w.Frame, "Box_House"), QStringLiteral("3-0502"));
        EXPECT_FALSE(child<QWidget>(w.Frame, "Box_House")->isEnabled());
        EXPECT_FALSE(child<QWidget>(w.Frame, "BitBtn4")->isVisible());
        EXPECT_FALSE(child<QWidget>(w.Frame, "CheckBox1")->isVisible());
        EXPECT_EQ(w.Frame->FDM_Detail1.rowCount(), 1);
        EXPECT_EQ(child<QPushButton>(w.Frame, "BitBtn1")->isEnabled(), state == 0);
        EXPECT_EQ(child<QToolButton>(w.Frame, "SpBtAdd")->isEnabled(), state == 0);
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_EQ(w.Modified, 0);
    }
    TFrm_AA_ModalEdit1 other;
    other.SaleId = int(saleId);
    other.BillType = 1;
    other.ViewOnly = 1;
    other.show();
    EXPECT_EQ(other.Frame, nullptr);
    EXPECT_EQ(other.windowTitle(), QStringLiteral("单据明细"));
}

TEST_F(ReceiptEntry, SavingANewReceiptChecksItSavesItAndStartsTheNext)
{
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
    ASSERT_TRUE(idle(f));
    auto *save = child<QPushButton>(f, "BitBtn1");
    EXPECT_EQ(boxes.run([&] { QTest::mouseClick(save, Qt::LeftButton); }),
              QStringList{QStringLiteral("门牌号不能为空，请重新选择！")});
    pickHouse(f, QStringLiteral("3-05"));
    const QString firstNumber = text(f, "Edit1");
    boxes.texts().clear();
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::mouseClick(save, Qt::LeftButton); // a second click while saving saves nothing more
    ASSERT_TRUE(boxes.waitUntil([&] { return f->isEnabled() && !f->isLoading(); }));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(count(QStringLiteral("ss_sale")), 1);
    EXPECT_EQ(count(QStringLiteral("ss_saledetail")), 3);
    EXPECT_EQ(one(QStringLiteral("select billcode from ss_sale")).toString(), firstNumber);
    EXPECT_EQ(f->SavedBillCode, firstNumber);
    EXPECT_DOUBLE_EQ(one(QStringLiteral("select totalamt from ss_sale")).toDouble(), 173.7 + 40);
    EXPECT_EQ(one(QStringLiteral("select department_name from ss_sale")).toString(), QStringLiteral("物业部"));
    // The next receipt: a new number, no house, no lines; the house continues from the saved end.
    EXPECT_NE(text(f, "Edit1"), firstNumber);
    EXPECT_TRUE(text(f, "Box_House").isEmpty());
    EXPECT_EQ(f->FDM_Detail1.rowCount(), 0);
    pickHouse(f, QStringLiteral("3-05"));
    EXPECT_EQ(f->FDM_Detail1.value(0, u"startdate").toString(), QStringLiteral("2023-07-01"));
}

TEST_F(ReceiptEntry, AModificationSavedInTheEditWindowClosesItWithModified)
{
    const qint64 saleId = saveReceipt(7, QStringLiteral("2023-04-05"),
                                      {{3, QStringLiteral("2023-04-01"), {}, 0, 0, 2, 20}});
    const QString code = one(QStringLiteral("select billcode from ss_sale")).toString();
    TFrm_AA_ModalEdit1 w;
    w.SaleId = int(saleId);
    w.show();
    ASSERT_TRUE(idle(w.Frame));
    EXPECT_EQ(text(w.Frame, "Edit1"), code);
    child<QComboBox>(w.Frame, "Edit2")->setEditText(QStringLiteral("补开"));
    w.Frame->FDM_Detail1.first();
    w.Frame->FDM_Detail1.setFieldValue(u"qty", 3.0);
    w.Frame->FDM_Detail1.post();
    QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
    EXPECT_TRUE(w.grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/receipt-edit-window.png")));
    // The department is required here: the saved receipt has none yet.
    EXPECT_EQ(boxes.run([&] { QTest::mouseClick(child<QPushButton>(w.Frame, "BitBtn1"), Qt::LeftButton); }),
              QStringList{QStringLiteral("业务部门为必填项！")});
    child<QLineEdit>(w.Frame, "Box_Department")->setText(QStringLiteral("物业部"));
    QTest::mouseClick(child<QPushButton>(w.Frame, "BitBtn1"), Qt::LeftButton);
    ASSERT_TRUE(boxes.waitUntil([&] { return !w.isVisible(); })) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(w.Modified, 1);
    EXPECT_EQ(one(QStringLiteral("select m_remark||'|'||department_name||'|'||totalamt from ss_sale")).toString(),
              QStringLiteral("补开|物业部|60.0"));
    EXPECT_EQ(one(QStringLiteral("select opcontent from xt_log order by logid desc limit 1")).toString(),
              QStringLiteral("【修改】主单据、【修改】明细"));
}

// 收据开单's 备注 is an editable drop-down: a paste longer than it holds goes
// in cut to its bound and the clerk is told, as in every one-line box.
// Before, the drop-down kept its first 32,767 characters without a word.
TEST_F(ReceiptEntry, APasteTooLongForTheRemarkIsCutAndTold)
{
    InstallLineBoxPasteCut();
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_AA_ModalAdd1 *w = addWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(idle(w->Frame));
    auto *remark = child<QComboBox>(w->Frame, "Edit2");
    ASSERT_TRUE(remark->isEditable());
    const int longest = remark->lineEdit()->maxLength();
    remark->setFocus();
    QApplication::clipboard()->setText(QString(longest + 5000, QChar(u'备')));
    QTest::keyClick(remark, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(remark->currentText().size(), longest);
    QMessageBox *told = OpenPasteCutMessage(w->window());
    ASSERT_NE(told, nullptr) << "the cut was not told";
    EXPECT_EQ(told->text(), PasteCutText(longest + 5000, longest, longest));
    told->close();
    QApplication::clipboard()->clear();
}

// A line's 备注 cell is an editable drop-down as well: a paste longer than
// it holds, by Ctrl+V and by 粘贴 of the cell's right-click menu, goes in
// cut to its bound, the clerk is told, the clipboard is read once and the
// line keeps what went in. Before, the menu read the clipboard to offer
// 粘贴 and the paste read it again.
TEST_F(ReceiptEntry, APasteTooLongForALinesRemarkCellIsCutToldAndReadOnce)
{
    InstallLineBoxPasteCut();
    TFrm_SS_SaleInfo1 *f = newReceipt();
    ASSERT_NE(f, nullptr);
    pickHouse(f, QStringLiteral("3-05"));
    ASSERT_TRUE(idle(f));
    MemTable &lines = f->FDM_Detail1;
    ASSERT_GT(lines.rowCount(), 0);
    auto *grid = child<DataGrid>(f, "cxGrid2");
    for (bool byMenu : {false, true}) {
        SCOPED_TRACE(byMenu ? "the menu's 粘贴" : "Ctrl+V");
        auto *cell = openCell<QComboBox>(grid, lines, 0, "d_remark");
        ASSERT_NE(cell, nullptr) << "the 备注 cell opened no drop-down";
        ASSERT_TRUE(cell->isEditable());
        QLineEdit *box = cell->lineEdit();
        box->clear();
        const int longest = box->maxLength();
        int reads = 0;
        QApplication::clipboard()->setMimeData(new CountedTextSource(QString(longest + 5000, QChar(u'备')), false, &reads));
        if (byMenu) {
            // a right click on the cell's box, as the window system sends it
            QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(box, &click);
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr) << "no menu opened";
            QAction *paste = BoxMenuPasteAction(menu);
            ASSERT_NE(paste, nullptr);
            ASSERT_TRUE(paste->isEnabled());
            paste->trigger();
            menu->close();
        } else {
            QTest::keyClick(cell, Qt::Key_V, Qt::ControlModifier);
        }
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(box->text(), QString(longest, QChar(u'备')));
        QMessageBox *told = OpenPasteCutMessage(f->window());
        ASSERT_NE(told, nullptr) << "the cut was not told";
        EXPECT_EQ(told->text(), PasteCutText(longest + 5000, longest, longest));
        told->close();
        grid->commitOpenEditor();
        EXPECT_EQ(lines.value(0, u"d_remark").toString().size(), longest);
    }
    QApplication::clipboard()->clear();
}
