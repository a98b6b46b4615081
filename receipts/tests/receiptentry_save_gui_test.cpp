// 保存 of the receipt entry beyond the plain save: the receipt number when
// another receipt took it meanwhile, a scheme that gives none, the receipt
// SMS hand-off by send type, and a failing save that keeps everything for
// the next 保存, hostile texts in the header's text fields.
#include "receiptentry_fixture.h"

#include "core/globals.h"
#include "receipts/lineops.h"
#include "testsupport/hostiletext.h"

#include <QLabel>

TEST_F(ReceiptEntry, AProposedNumberTakenMeanwhileGivesWayWhileATypedOneIsKept)
{
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
    ASSERT_TRUE(idle(f));
    pickHouse(f, QStringLiteral("3-05"));
    const QString shown = text(f, "Edit1");
    // Meanwhile another receipt is saved under the number the frame shows, as an import would.
    ChangeSet other = master(MasterWrite::Insert, 0, 8, QStringLiteral("2023-07-05"), 0);
    other.code = shown;
    ASSERT_TRUE(SaveChangeSet(other, op).ok());

    EXPECT_TRUE(pressSave(f).isEmpty()) << boxes.texts().join(u'|').toStdString();
    const QString saved = one(QStringLiteral("select billcode from ss_sale where houseid=7")).toString();
    EXPECT_NE(saved, shown);
    EXPECT_TRUE(saved.startsWith(QStringLiteral("SK") + QDate::currentDate().toString(u"yyyyMMdd")));
    EXPECT_EQ(f->SavedBillCode, saved);
    EXPECT_EQ(one(QStringLiteral("select count(*) from ss_sale where billcode=?"), {shown}).toInt(), 1);
    EXPECT_EQ(one(QStringLiteral("select count(*) from xt_log where billcode=?"), {saved}).toInt(), 1);

    // With editbillcode 1 the operator types a number already stored: saved as typed.
    changeSettings([](SystemSettings &s) { s.editBillCode = true; });
    boxes.run([&] { f->NewReceiptAsked(); });
    ASSERT_TRUE(idle(f));
    auto *number = child<QLineEdit>(f, "Edit1");
    ASSERT_FALSE(number->isReadOnly());
    number->clear();
    TypeText(number, shown);
    pickHouse(f, QStringLiteral("3-06"));
    EXPECT_TRUE(pressSave(f).isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(f->SavedBillCode, shown);
    EXPECT_EQ(one(QStringLiteral("select count(*) from ss_sale where billcode=?"), {shown}).toInt(), 2);
}

TEST_F(ReceiptEntry, ASchemeThatGivesNoNumberFailsTheSaveAndWritesNothing)
{
    db.exec(QStringLiteral("delete from xt_billconfig where billconfigid=4"));
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
    ASSERT_TRUE(idle(f));
    EXPECT_TRUE(text(f, "Edit1").isEmpty());
    pickHouse(f, QStringLiteral("3-05"));
    EXPECT_EQ(pressSave(f), QStringList{QStringLiteral("保存失败！")});
    EXPECT_EQ(count(QStringLiteral("ss_sale")), 0);
    EXPECT_EQ(count(QStringLiteral("ss_saledetail")), 0);
    EXPECT_EQ(count(QStringLiteral("xt_log")), 0);
    EXPECT_EQ(f->FDM_Detail1.rowCount(), 3); // the frame keeps the receipt
    EXPECT_EQ(text(f, "Box_House"), QStringLiteral("3-0502"));
}

// The receipt SMS is handed off for a new receipt with send type 1 only.
TEST_F(ReceiptEntry, ANewReceiptCallsTheSmsHandlerOnlyWithSendTypeOne)
{
    QStringList queued;
    SetQueueReceiptSmsHandler([&queued](SqlConnection &conn, qint64 saleId, const QString &code,
                                        const OperatorSnapshot &by) {
        // it sees the receipt of the transaction
        queued << conn.scalar(QStringLiteral("select billcode from ss_sale where saleid=?"), {saleId}).toString()
                      + u'|' + code + u'|' + by.name;
    });
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
    ASSERT_TRUE(idle(f));
    for (int sendType : {0, 1, 2}) {
        SCOPED_TRACE(sendType);
        changeSettings([sendType](SystemSettings &s) { s.smsSendType = sendType; });
        queued.clear();
        pickHouse(f, QStringLiteral("3-06"));
        const QString number = text(f, "Edit1");
        EXPECT_TRUE(pressSave(f).isEmpty()) << boxes.texts().join(u'|').toStdString();
        EXPECT_EQ(queued, sendType == 1 ? QStringList{number + u'|' + number + QStringLiteral("|收款员")}
                                        : QStringList{});
    }
    SetQueueReceiptSmsHandler({});
    EXPECT_EQ(count(QStringLiteral("ss_sale")), 3);
}

// A save the database refuses shows "保存失败！" and leaves the frame as it
// was; the next 保存 sends the same changes.
TEST_F(ReceiptEntry, AFailingSaveKeepsTheFrameAndTheNextSaveSendsTheSameChanges)
{
    db.execScript(QStringLiteral("create trigger refuse_lines before insert on ss_saledetail "
                                 "begin select raise(abort,'refused'); end"));
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
    ASSERT_TRUE(idle(f));
    pickHouse(f, QStringLiteral("3-05"));
    const QString number = text(f, "Edit1");
    EXPECT_EQ(pressSave(f), QStringList{QStringLiteral("保存失败！")});
    EXPECT_EQ(count(QStringLiteral("ss_sale")), 0);
    EXPECT_EQ(text(f, "Edit1"), number);
    EXPECT_EQ(text(f, "Box_House"), QStringLiteral("3-0502"));
    EXPECT_EQ(f->FDM_Detail1.rowCount(), 3);
    db.execScript(QStringLiteral("drop trigger refuse_lines"));
    EXPECT_TRUE(pressSave(f).isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(one(QStringLiteral("select count(*) from ss_saledetail a join ss_sale b on a.saleid=b.saleid "
                                 "where b.billcode=?"),
                  {number})
                  .toInt(),
              3);

    // A modification: the refused line change is sent again by the next 保存
    // (the area-priced line keeps its amount, so the master stays as it is).
    const qint64 saleId = one(QStringLiteral("select saleid from ss_sale where billcode=?"), {number}).toLongLong();
    db.execScript(QStringLiteral("create trigger refuse_edits before update on ss_saledetail "
                                 "begin select raise(abort,'refused'); end"));
    const auto w = openEditWindow(saleId);
    MemTable &lines = w->Frame->FDM_Detail1;
    setFirstQty(lines, 4);
    EXPECT_EQ(pressSave(w->Frame), QStringList{QStringLiteral("保存失败！")});
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Modified, 0);
    EXPECT_TRUE(lines.hasChanges());
    EXPECT_EQ(one(QStringLiteral("select count(*) from xt_log where billid=?"), {saleId}).toInt(), 1);
    db.execScript(QStringLiteral("drop trigger refuse_edits"));
    EXPECT_TRUE(pressSave(w->Frame).isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->Modified, 1);
    EXPECT_EQ(one(QStringLiteral("select qty from ss_saledetail where saleid=? order by saledetailid limit 1"),
                  {saleId})
                  .toDouble(),
              4.0);
    EXPECT_EQ(one(QStringLiteral("select opcontent from xt_log where billid=? order by logid desc limit 1"),
                  {saleId})
                  .toString(),
              QStringLiteral("【修改】明细"));
}

// The checks of 保存 in their order, each message built from the label's
// caption of the operator's layout; a total of 0 is saved.
TEST_F(ReceiptEntry, SaveChecksTheReceiptInOrderWithTheLabelsCaptions)
{
    SqlConnection(gGridCfgConnDefName)
        .exec(QStringLiteral("update xt_gridcfg set m_colcaption='收费期间' where gridname='单据查询主项' "
                             "and d_colcaption='收费区间'"));
    changeSettings([](SystemSettings &s) {
        s.requireDepartment = s.requirePayKind = s.requireSection = true;
        s.allowNegativeAmt = false;
    });
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
    ASSERT_TRUE(idle(f));
    EXPECT_EQ(child<QLabel>(f, "Label17")->text(), QStringLiteral("收费期间："));
    pickHouse(f, QStringLiteral("3-05"));
    MemTable &lines = f->FDM_Detail1;
    auto *department = child<QLineEdit>(f, "Box_Department");
    auto *payKind = child<QLineEdit>(f, "Box_SKFS");
    auto *section = child<QLineEdit>(f, "Box_Section");
    for (QLineEdit *box : {department, payKind, section})
        box->clear();
    const auto setPrice = [&lines](int row, double price) {
        lines.setRecNo(row);
        lines.setFieldValue(u"price", price);
        lines.post();
    };
    struct Step {
        const char *name;
        std::function<void()> before;
        QString message;
    };
    const Step steps[] = {
        {"department", [] {}, QStringLiteral("业务部门为必填项！")},
        {"pay kind", [&] { department->setText(QStringLiteral("物业部")); }, QStringLiteral("收款方式为必填项！")},
        {"section by its caption", [&] { payKind->setText(QStringLiteral("现金")); },
         QStringLiteral("收费期间为必填项！")},
        {"the first line without an item",
         [&] {
             section->setText(QStringLiteral("2023年"));
             lines.setRecNo(1);
             InsertBlankLine(lines); // a line without an item as the second
             AppendBlankLine(lines); // and another at the end
         },
         QStringLiteral("收费明细：第(2)行为空，请删除！")},
        {"a negative total",
         [&] {
             lines.setRecNo(4);
             DeleteCurrentLine(lines);
             lines.setRecNo(1);
             DeleteCurrentLine(lines);
             setPrice(0, 0);     // the area-priced line
             setPrice(2, -0.005); // two of the one-off item
         },
         QStringLiteral("总金额不能为负数！")},
        {"no lines",
         [&] {
             while (DeleteCurrentLine(lines)) {
             }
         },
         QStringLiteral("收费明细不能为空，请添加！")},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        EXPECT_EQ(pressSave(f), QStringList{step.message});
        EXPECT_EQ(count(QStringLiteral("ss_sale")), 0);
    }
    // a receipt of 0.00 is saved
    pickHouse(f, QStringLiteral("3-05"));
    setPrice(0, 0);
    setPrice(2, 0);
    EXPECT_TRUE(pressSave(f).isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(one(QStringLiteral("select totalamt from ss_sale")).toDouble(), 0.0);
}

// 保存 needs right 0101003 for a new receipt and 0101004 for a modification.
TEST_F(ReceiptEntry, SaveNeedsTheRightOfItsMode)
{
    const QString refusal = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->"
                                           "员工资料->收据开单中添加【%1】权限！");
    publishClerk(QStringLiteral("0101002-0101004"));
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
    ASSERT_TRUE(idle(f));
    pickHouse(f, QStringLiteral("3-05"));
    EXPECT_EQ(pressSave(f), QStringList{refusal.arg(QStringLiteral("新增"))});
    EXPECT_EQ(count(QStringLiteral("ss_sale")), 0);

    publishClerk(QStringLiteral("0101002-0101003"));
    const auto w = openEditWindow(saveOneOffReceipt());
    child<QComboBox>(w->Frame, "Edit2")->setEditText(QStringLiteral("补开"));
    EXPECT_EQ(pressSave(w->Frame), QStringList{refusal.arg(QStringLiteral("修改"))});
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(one(QStringLiteral("select ifnull(m_remark,'')||'' from ss_sale")).toString(), QString());
}

// Hostile text pasted into the remark and the contact of a new receipt is
// saved without a message, stored as the fields showed it and shown unchanged
// when the receipt is opened for modification.
TEST_F(ReceiptEntry, HostileHeaderTextsAreStoredAndShownAsTyped)
{
    const QList<QPair<const char *, QString>> fields{{"Edit2", QStringLiteral("m_remark")},
                                                      {"Edit5", QStringLiteral("linkman")}};
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
    ASSERT_TRUE(idle(f));
    for (const HostileText &h : HostileTexts()) {
        SCOPED_TRACE(h.what);
        boxes.run([&] { f->NewReceiptAsked(); });
        ASSERT_TRUE(idle(f));
        pickHouse(f, QStringLiteral("3-05"));
        QStringList shown;
        for (const auto &field : fields) {
            QWidget *box = child<QWidget>(f, field.first);
            PasteText(box, h.text);
            shown << FieldText(box);
            const auto *line = qobject_cast<QComboBox *>(box) ? qobject_cast<QComboBox *>(box)->lineEdit()
                                                              : qobject_cast<QLineEdit *>(box);
            EXPECT_EQ(shown.last(), h.text.left(line->maxLength())) << field.first;
        }
        EXPECT_EQ(pressSave(f).join(u'|').toStdString(), "");
        const QVariant saleId = one(QStringLiteral("select saleid from ss_sale where billcode=?"), {f->SavedBillCode});
        ASSERT_TRUE(saleId.isValid());
        QStringList stored;
        for (const auto &field : fields) // the column names come from the list above
            stored << one(QStringLiteral("select %1 from ss_sale where saleid=?").arg(field.second), {saleId}).toString();
        EXPECT_EQ(stored, shown);
        const auto w = openEditWindow(saleId.toLongLong());
        QStringList again;
        for (const auto &field : fields)
            again << FieldText(child<QWidget>(w->Frame, field.first));
        EXPECT_EQ(again, shown);
    }
    EXPECT_EQ(count(QStringLiteral("ss_sale")), HostileTexts().size());
}
