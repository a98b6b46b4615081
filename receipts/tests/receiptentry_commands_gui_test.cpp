// The receipt entry's keys and commands: F2's batch pick, the Enter walk
// through the header, the boxes the settings and rights paint and lock,
// 表格列配置, the reminder pre-fills and the two exports of the line menu.
#include "receiptentry_fixture.h"

#include "charging/ui/frm_clt_goodssel1.h"
#include "receipts/lineops.h"
#include "shell/dialogs/gridcfgdialog.h"

#include <QApplication>
#include <QClipboard>

namespace {

// The item ids of the lines in table order, as text, so tests can compare them with string lists.
QStringList ItemsOf(const MemTable &lines)
{
    QStringList out;
    for (int row = 0; row < lines.rowCount(); ++row)
        out << lines.value(row, u"chargeitemid").toString();
    return out;
}

// Looks up a line-menu action by object name; the answer is null when no action has that name.
QAction *MenuItem(TFrm_SS_SaleInfo1 *f, const char *name)
{
    return f->detailMenu()->findChild<QAction *>(QString::fromLatin1(name));
}

} // namespace

TEST_F(ReceiptEntry, F2AddsTheTickedItemsNotYetOnTheReceipt)
{
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
    ASSERT_TRUE(idle(f));
    // Typing "3-06" narrows the lookup to the single house 3-0601; pickHouse asserts exactly one
    // match.
    pickHouse(f, QStringLiteral("3-06")); // carries 物业费 only
    ASSERT_EQ(ItemsOf(f->FDM_Detail1), QStringList{QStringLiteral("1")});
    int shown = 0;
    // Runs when the picker dialog opens. It waits until the list is loaded, ticks every row and
    // confirms, so item 1, which is already on the receipt, is offered as well.
    auto picker = WhenModalOpens<TFrm_Clt_GoodsSel1>([&shown](TFrm_Clt_GoodsSel1 *w) {
        ASSERT_TRUE(WaitFor([w] { return !w->isBusy() && w->FDM_Master1.isActive(); }));
        shown = w->FDM_Master1.rowCount();
        auto *grid = w->findChild<DataGrid *>(QStringLiteral("cxGrid1"));
        for (int row = 0; row < shown; ++row)
            grid->setTicked(row, true);
        w->onPickItems();
    });
    auto *grid = child<DataGrid>(f, "cxGrid2");
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F2);
    // All three items are listed, yet the sorted result below holds "1" only once, so the
    // already-present item was not added again.
    EXPECT_EQ(shown, 3);
    QStringList items = ItemsOf(f->FDM_Detail1);
    // Sorted because only which items are present is asserted, not the order the lines were added
    // in.
    items.sort();
    EXPECT_EQ(items, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // the added lines went through the frame's line rule
    for (int row = 0; row < f->FDM_Detail1.rowCount(); ++row) {
        if (f->FDM_Detail1.value(row, u"chargeitemid").toInt() == 3) {
            // 20 is item 3's price in the fixture, so the added line's amount was filled in by the
            // frame rather than left empty.
            EXPECT_DOUBLE_EQ(f->FDM_Detail1.value(row, u"amt").toDouble(), 20);
        }
    }
}

TEST_F(ReceiptEntry, EnterWalksTheHeaderInItsOrderAndDownOpensTheDropDowns)
{
    changeSettings([](SystemSettings &s) { s.editBillDate = true; });
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
    ASSERT_TRUE(idle(f));
    // Focus moves only in the active window, so the main window is activated before the walk.
    QApplication::setActiveWindow(&main);
    const char *order[] = {"DateTimePicker1", "Edit1",  "EditOP", "Box_House",      "Edit_Company", "Edit5",
                           "Edit3",           "Edit4",  "Edit9",  "Edit8",          "Edit6",        "Box_ZG",
                           "Box_KJ",          "Box_SKR", "Box_YWY", "Box_Department", "Box_SKFS",   "Box_Section",
                           "Edit2",           "BitBtn1"};
    // Each header widget is paired with its successor, so the walk stops one short of the last
    // entry, BitBtn1.
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        SCOPED_TRACE(order[i]);
        QWidget *from = child<QWidget>(f, order[i]);
        from->setFocus();
        QWidget *receiver = nullptr;
        ASSERT_TRUE(WaitFor([&] { return HasFocusIn(from, &receiver); }, 10000)) << NameOf(receiver);
        // Return goes to the widget that HasFocusIn reported as focused, which may be an inner
        // editor of the named widget rather than the widget itself.
        QTest::keyClick(receiver, Qt::Key_Return);
        QWidget *now = nullptr;
        EXPECT_TRUE(WaitFor([&] { return HasFocusIn(child<QWidget>(f, order[i + 1]), &now); }, 10000))
            << NameOf(now);
    }
    for (const char *name : {"Box_House", "Box_ZG", "Box_KJ", "Box_SKR", "Box_YWY", "Box_Department", "Box_SKFS",
                             "Box_Section"}) {
        SCOPED_TRACE(name);
        auto *box = child<PopupEditBox>(f, name);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
        EXPECT_TRUE(box->isPopupVisible());
        box->closePopup();
        // Each box opens the frame's one two-column lookup, so the loop waits for it to stop
        // loading before the next box opens it.
        ASSERT_TRUE(boxes.waitUntil([f] { return !f->twoColumnLookup()->isLoading(); }));
    }

    // In the edit window of a void receipt the house box is skipped and, 保存
    // being disabled, the walk ends on 退出.
    const auto w = openEditWindow(saveOneOffReceipt(2));
    QApplication::setActiveWindow(w.get());
    const QList<QPair<const char *, const char *>> steps = {{"EditOP", "Edit_Company"}, {"Edit2", "BitBtn3"}};
    for (const auto &[fromName, toName] : steps) {
        SCOPED_TRACE(fromName);
        QWidget *from = child<QWidget>(w->Frame, fromName), *receiver = nullptr, *now = nullptr;
        from->setFocus();
        ASSERT_TRUE(WaitFor([&] { return HasFocusIn(from, &receiver); }, 10000)) << NameOf(receiver);
        QTest::keyClick(receiver, Qt::Key_Return);
        QWidget *to = child<QWidget>(w->Frame, toName);
        // Unlike the first walk, now == to requires focus on the named widget itself, not on a
        // child of it.
        EXPECT_TRUE(WaitFor([&] { return HasFocusIn(to, &now) && now == to; }, 10000)) << NameOf(now);
    }
}

// The settings paint the required boxes red; the print box follows right
// 0101007 and the operator's default.
TEST_F(ReceiptEntry, SettingsAndRightsShapeANewReceipt)
{
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
    ASSERT_TRUE(idle(f));
    struct Case {
        const char *name;
        bool department, payKind, section;
        QString rights;
        bool defaultPrint;
        bool printEnabled, printTicked;
    };
    // Only the third case lacks 0101007, so its print box is disabled and unticked even with
    // defaultPrint on. The second case has the right but no default, so the box is enabled and
    // unticked.
    const Case cases[] = {
        {"department only, print by default", true, false, false, "0101002-0101003-0101007", true, true, true},
        {"pay kind and section, no print default", false, true, true, "0101002-0101003-0101007", false, true, false},
        {"without the print right", false, false, false, "0101002-0101003", true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        changeSettings([&c](SystemSettings &s) {
            s.requireDepartment = c.department;
            s.requirePayKind = c.payKind;
            s.requireSection = c.section;
        });
        OperatorInfo o;
        o.id = 2;
        o.name = QStringLiteral("收款员");
        o.department = QStringLiteral("物业部");
        o.rights = c.rights;
        o.defaultPrint = c.defaultPrint;
        PublishOperator(o);
        // 新单, answered Yes, starts a fresh receipt so the settings and operator just published
        // take effect.
        boxes.run([&] { QTest::mouseClick(child<QPushButton>(f, "BitBtn4"), Qt::LeftButton); }); // 新单, Yes
        ASSERT_TRUE(idle(f));
        const QList<std::tuple<bool, const char *, const char *>> painted = {
            {c.department, "Box_Department", "Label18"}, {c.payKind, "Box_SKFS", "Label8"},
            {c.section, "Box_Section", "Label17"}};
        for (const auto &[on, box, label] : painted) {
            SCOPED_TRACE(box);
            // A required box and its label are red, and any other is black.
            const QColor expected = on ? QColor(Qt::red) : QColor(Qt::black);
            EXPECT_EQ(child<QWidget>(f, label)->palette().color(QPalette::WindowText), expected);
            EXPECT_EQ(child<QWidget>(f, box)->palette().color(QPalette::Text), expected);
        }
        auto *print = child<QCheckBox>(f, "CheckBox1");
        EXPECT_EQ(print->isEnabled(), c.printEnabled);
        EXPECT_EQ(print->isChecked(), c.printTicked);
    }
}

// 表格列配置 reloads the lines: a new receipt's typed lines are dropped, a
// modified receipt gets its stored lines back.
TEST_F(ReceiptEntry, TheColumnSetupReloadsTheLinesFromTheDatabase)
{
    OperatorInfo o;
    o.id = 2;
    o.name = QStringLiteral("收款员");
    o.rights = QStringLiteral("0101002-0101003-0101004-0102203");
    PublishOperator(o);
    // Returns the handler that presses SpeedButton7 in the column dialog and accepts it. Each
    // handler lives only in its own block, around one N1 trigger.
    const auto restoreDefaultLayout = [] {
        return WhenModalOpens<TFrm_Clt_GridCfg>([](TFrm_Clt_GridCfg *w) {
            ASSERT_TRUE(WaitFor([w] { return !w->isBusy(); }));
            QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("SpeedButton7")), Qt::LeftButton);
            ASSERT_TRUE(WaitFor([w] { return !w->isBusy(); }));
            w->accept();
        });
    };
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
    ASSERT_TRUE(idle(f));
    pickHouse(f, QStringLiteral("3-05"));
    // House 3-0502 carries three state rows, so three lines are filled in before the reload drops
    // them.
    ASSERT_EQ(f->FDM_Detail1.rowCount(), 3);
    {
        auto answer = restoreDefaultLayout();
        MenuItem(f, "N1")->trigger();
    }
    ASSERT_TRUE(idle(f));
    EXPECT_EQ(f->FDM_Detail1.rowCount(), 0);
    // After the default layout is restored, the grid shows 12 columns.
    EXPECT_EQ(child<DataGrid>(f, "cxGrid2")->columns().size(), 12);

    const auto w = openEditWindow(saveOneOffReceipt());
    MemTable &lines = w->Frame->FDM_Detail1;
    // The stored receipt has one line with qty 2. Setting qty 5 and adding a blank line creates
    // unsaved changes that the reload must discard.
    setFirstQty(lines, 5);
    AppendBlankLine(lines);
    {
        auto answer = restoreDefaultLayout();
        MenuItem(w->Frame, "N1")->trigger();
    }
    ASSERT_TRUE(idle(w->Frame));
    ASSERT_EQ(lines.rowCount(), 1);
    // qty is back to the stored 2, with no pending changes, so the lines came from the database
    // and not from the edited table.
    EXPECT_DOUBLE_EQ(lines.value(0, u"qty").toDouble(), 2);
    EXPECT_FALSE(lines.hasChanges());
}

// 转入开单 of the charge-due and the contract reminders, with the add window
// closed and then open.
TEST_F(ReceiptEntry, TheChargeDueAndContractRemindersPrefillTheReceipt)
{
    struct Case {
        const char *name;
        int kind, houseId, houseChargeItemId;
        QString house;
        QStringList items;
    };
    // The charge-due case names house row 2, so only its item is filled in. The contract case
    // names no row (0) and gets house 8's items, which is item 1 alone.
    const Case cases[] = {
        {"charge due: the one item", kReminderChargeDue, 7, 2, QStringLiteral("3-0502"), {QStringLiteral("2")}},
        {"contract: every item of the house", kReminderContract, 8, 0, QStringLiteral("3-0601"), {QStringLiteral("1")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(StoreReminderPrefill(c.kind, c.houseId, c.houseChargeItemId));
        main.OpenPrefilledReceipt();
        TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
        ASSERT_TRUE(idle(f));
        EXPECT_EQ(text(f, "Box_House"), c.house);
        // The house box's tag holds the house id as well as showing its code.
        EXPECT_EQ(child<PopupEditBox>(f, "Box_House")->tag(), c.houseId);
        EXPECT_EQ(ItemsOf(f->FDM_Detail1), c.items);
    }
    // the metered line continues from the stored reading
    TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
    ASSERT_TRUE(StoreReminderPrefill(kReminderChargeDue, 7, 2));
    main.OpenPrefilledReceipt();
    ASSERT_TRUE(idle(f));
    // House row 2 of house 7 holds endqty 1234.5, so the new water line starts from that reading.
    EXPECT_DOUBLE_EQ(f->FDM_Detail1.value(0, u"startqty").toDouble(), 1234.5);
}

TEST_F(ReceiptEntry, TheLineMenuExportsTheNoticeAndTheLines)
{
    changeSettings([](SystemSettings &s) {
        s.companyName = QStringLiteral("幸福物业");
        s.companyPhone = QStringLiteral("0571-8888");
        s.companyAddress = QStringLiteral("西湖路1号");
    });
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
    ASSERT_TRUE(idle(f));
    // nothing to export yet
    EXPECT_EQ(boxes.run([&] { MenuItem(f, "N7")->trigger(); }), QStringList{QStringLiteral("当前无数据！")});
    pickHouse(f, QStringLiteral("3-05"));
    // N8 puts the payment notice on the clipboard; the notice must match BuildPaymentText exactly,
    // split on CRLF.
    EXPECT_EQ(boxes.run([&] { MenuItem(f, "N8")->trigger(); }), QStringList{QStringLiteral("导出成功！")});
    const QString notice = QApplication::clipboard()->text();
    EXPECT_EQ(notice, f->BuildPaymentText());
    const QStringList lines = notice.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.value(2), QStringLiteral("【收款单位】:幸福物业"));
    EXPECT_EQ(lines.value(7), QStringLiteral("【门牌号】：3-0502"));
    EXPECT_EQ(lines.value(8), QStringLiteral("【业主姓名】：王小明"));
    EXPECT_EQ(lines.value(14), QStringLiteral("      #1、物业费 X 3月 ￥173.70;"));
    // 213.70 is the same sum that TotalAmount holds, checked below.
    EXPECT_TRUE(lines.contains(QStringLiteral("【收款金额】：￥213.70")));
    EXPECT_TRUE(lines.contains(QStringLiteral("【收款方式】：现金")));
    EXPECT_DOUBLE_EQ(f->TotalAmount, 213.7);

    // A void receipt keeps its exports while its editing items are locked.
    const auto w = openEditWindow(saveOneOffReceipt(2));
    // In a void receipt, the editing and column actions are disabled, while both exports stay
    // enabled.
    for (const char *name : {"N1", "N3", "N4", "N5", "N13", "N11"})
        EXPECT_FALSE(MenuItem(w->Frame, name)->isEnabled()) << name;
    for (const char *name : {"N7", "N8"})
        EXPECT_TRUE(MenuItem(w->Frame, name)->isEnabled()) << name;
    EXPECT_EQ(boxes.run([&] { MenuItem(w->Frame, "N8")->trigger(); }), QStringList{QStringLiteral("导出成功！")});
    // The exported notice lists the stored one-off line with its qty of 2.
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("      #1、垃圾清运费 X 2")));
}

// 业主历史收据 hands the picked house to the history window the receipt queries
// register; without it the operator is told it is not installed.
TEST_F(ReceiptEntry, TheHistoryButtonOpensTheHousesReceipts)
{
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
    ASSERT_TRUE(idle(f));
    pickHouse(f, QStringLiteral("3-05"));
    auto *history = child<QToolButton>(f, "SpdBillCnt");
    // Without a showHouseHistory handler, the click shows only the not-installed message.
    EXPECT_EQ(boxes.run([&] { QTest::mouseClick(history, Qt::LeftButton); }),
              QStringList{QStringLiteral("该功能尚未安装！")});
    QStringList opened;
    // The handler records what the button passes, and the owner must be the frame itself.
    Extensions().showHouseHistory = [&opened, f](QWidget *owner, const QString &condition,
                                                 const QList<QVariant> &params, const QString &caption) {
        EXPECT_EQ(owner, f);
        opened << condition << params.value(0).toString() << caption;
    };
    EXPECT_TRUE(boxes.run([&] { QTest::mouseClick(history, Qt::LeftButton); }).isEmpty());
    // The condition is bound to house id 7 (3-0502), and the caption is the house code followed by
    // 历史收据.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("a.houseid=?"), QStringLiteral("7"), QStringLiteral("3-0502历史收据")}));
}
