// 保存 of the receipt entry beyond the plain save: the receipt number when
// another receipt took it meanwhile, a scheme that gives none, the receipt
// SMS hand-off by send type, and a failing save that keeps everything for
// the next 保存.
#include "receiptentry_fixture.h"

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
