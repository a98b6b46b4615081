// The receipt state service: void, un-void and delete of one receipt in one
// transaction, with the house state recomputed and one log row.
#include "receipt_fixture.h"

#include "receipts/receiptstate.h"

#include <QDateTime>

namespace {

// Saves two receipts on house 7. The first pays item 1 for January. The second pays February and a
// deposit of 500 on item 4, and its bill code is kept for the log checks.
class ReceiptState : public ReceiptFixture {
protected:
    ReceiptState()
    {
        item(1, QStringLiteral("物业费"), 0);
        item(4, QStringLiteral("装修押金"), 3, 11);
        house(7, QStringLiteral("1-101"), QStringLiteral("张三"));
        first = saveReceipt(7, QStringLiteral("2023-01-05"), {{1, "2023-01-01", "2023-01-31", 0, 0, 1, 2.5}});
        second = saveReceipt(7, QStringLiteral("2023-02-05"),
                             {{1, "2023-02-01", "2023-02-28", 0, 0, 1, 2.5}, {4, "", "", 0, 0, 1, 500}});
        code = one(QStringLiteral("select billcode from ss_sale where saleid=?"), {second}).toString();
    }
    // Calls ChangeReceiptState with 0 and the fixture's operator; an empty string means the change
    // was made.
    QString change(int mode, qint64 saleId) { return ChangeReceiptState(0, mode, saleId, op); }
    QString sale(const char *columns, qint64 saleId)
    {
        return one(QStringLiteral("select %1 from ss_sale where saleid=?").arg(QString::fromLatin1(columns)), {saleId})
            .toString();
    }
    // The log rows written after the two saves: content|billcode|billid|logflag|op_name.
    QStringList stateLog()
    {
        QStringList out;
        // logid>2 skips the rows logged by the two set-up saves.
        SqlQuery q = db.query(QStringLiteral("select opcontent||'|'||billcode||'|'||billid||'|'||logflag||'|'||op_name "
                                             "from xt_log where logid>2 order by logid"));
        while (q.next())
            out << q.textValue(0);
        return out;
    }
    // The second '|'-separated field of house 7's first state for item 1, compared with the
    // paid-up date.
    QString paidUpTo() { return states(7, 1).value(0).section(u'|', 1, 1); }

    qint64 first = 0, second = 0;
    QString code;
};

} // namespace

TEST_F(ReceiptState, VoidAndUnvoidChangeTheReceiptTheHouseAndTheLog)
{
    // One second earlier, so a void time written in whole seconds still compares as not before it.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_EQ(change(ReceiptStateMode::Void, second), QString());
    EXPECT_EQ(sale("billstate", second), QStringLiteral("2"));
    EXPECT_EQ(sale("zf_name", second), QStringLiteral("收款员"));
    const QDateTime at = QDateTime::fromString(sale("zfdate", second), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_TRUE(at.isValid());
    EXPECT_GE(at, before);
    // With the second receipt void, the paid-up date falls back to the first receipt's January end
    // and the deposit balance to 0.
    EXPECT_EQ(paidUpTo(), QStringLiteral("2023-01-31"));
    EXPECT_EQ(houseValue(7, "yjamt").toDouble(), 0);
    // 3 rows: the first receipt's one line and the second's two.
    EXPECT_EQ(count(QStringLiteral("ss_saledetail")), 3); // a void receipt keeps its lines
    EXPECT_EQ(stateLog(), QStringList{QStringLiteral("【作废】单据|%1|%2|0|收款员").arg(code).arg(second)});

    // Again: refused, nothing written.
    EXPECT_EQ(change(ReceiptStateMode::Void, second), kReceiptStateChanged);
    EXPECT_EQ(stateLog().size(), 1);

    EXPECT_EQ(change(ReceiptStateMode::Unvoid, second), QString());
    EXPECT_EQ(sale("billstate", second), QStringLiteral("0"));
    // Un-void leaves zf_name as empty text and zfdate as null.
    EXPECT_EQ(one(QStringLiteral("select zf_name='' and zfdate is null from ss_sale where saleid=?"), {second}).toInt(),
              1);
    EXPECT_EQ(paidUpTo(), QStringLiteral("2023-02-28"));
    EXPECT_EQ(houseValue(7, "yjamt").toDouble(), 500);
    EXPECT_EQ(stateLog().value(1), QStringLiteral("【反作废】单据|%1|%2|0|收款员").arg(code).arg(second));
    EXPECT_EQ(change(ReceiptStateMode::Unvoid, second), kReceiptStateChanged);
    EXPECT_EQ(fx.errorLogEntries().size(), 0);
}

TEST_F(ReceiptState, DeleteRemovesAValidReceiptWithItsLines)
{
    EXPECT_EQ(change(ReceiptStateMode::Delete, second), QString());
    EXPECT_EQ(one(QStringLiteral("select count(*) from ss_sale where saleid=?"), {second}).toInt(), 0);
    EXPECT_EQ(one(QStringLiteral("select count(*) from ss_saledetail where saleid=?"), {second}).toInt(), 0);
    EXPECT_EQ(paidUpTo(), QStringLiteral("2023-01-31"));
    EXPECT_EQ(houseValue(7, "yjamt").toDouble(), 0);
    // newchargedate falls back to the first receipt's date, 2023-01-05.
    EXPECT_EQ(houseValue(7, "newchargedate").toString(), QStringLiteral("2023-01-05"));
    EXPECT_EQ(stateLog(), QStringList{QStringLiteral("【删除】单据|%1|%2|0|收款员").arg(code).arg(second)});

    // A void receipt is not deleted; it must be un-voided first.
    ASSERT_EQ(change(ReceiptStateMode::Void, first), QString());
    // Delete refuses a void receipt with kReceiptVoidOrGone, and the receipt stays void.
    EXPECT_EQ(change(ReceiptStateMode::Delete, first), kReceiptVoidOrGone);
    EXPECT_EQ(sale("billstate", first), QStringLiteral("2"));
}

TEST_F(ReceiptState, UnknownReceiptsAndOtherModesChangeNothing)
{
    struct Case {
        int mode;
        QString answer;
    };
    // Each mode against the unknown id 999 returns its refusal. Audit and un-audit fail even on an
    // existing receipt, which stays at state 0 with no log or error rows.
    const Case cases[] = {{ReceiptStateMode::Void, kReceiptStateChanged},
                          {ReceiptStateMode::Unvoid, kReceiptStateChanged},
                          {ReceiptStateMode::Delete, kReceiptVoidOrGone},
                          {ReceiptStateMode::Audit, QStringLiteral("审核失败！")},
                          {ReceiptStateMode::Unaudit, QStringLiteral("反审核失败！")}};
    for (const Case &c : cases)
        EXPECT_EQ(change(c.mode, 999), c.answer) << c.mode;
    EXPECT_EQ(change(ReceiptStateMode::Audit, second), QStringLiteral("审核失败！"));
    EXPECT_EQ(change(ReceiptStateMode::Unaudit, second), QStringLiteral("反审核失败！"));
    EXPECT_EQ(sale("billstate", second), QStringLiteral("0"));
    EXPECT_TRUE(stateLog().isEmpty());
    EXPECT_TRUE(fx.errorLogEntries().isEmpty());
}

TEST_F(ReceiptState, AFailureAfterTheLinesAreGoneLeavesEverything)
{
    // The trigger aborts the delete of the ss_sale row. The lines count of 2, the unchanged house
    // state and the empty log show that the whole change was rolled back.
    db.execScript(QStringLiteral("create trigger sale_kept before delete on ss_sale "
                                 "begin select raise(abort, 'receipt kept'); end;"));
    EXPECT_EQ(change(ReceiptStateMode::Delete, second), QStringLiteral("删除失败！"));
    EXPECT_EQ(sale("billstate", second), QStringLiteral("0"));
    EXPECT_EQ(one(QStringLiteral("select count(*) from ss_saledetail where saleid=?"), {second}).toInt(), 2);
    EXPECT_EQ(paidUpTo(), QStringLiteral("2023-02-28"));
    EXPECT_EQ(houseValue(7, "yjamt").toDouble(), 500);
    EXPECT_TRUE(stateLog().isEmpty());
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 1);
    // The failure writes one error log entry carrying the code B_10001.
    EXPECT_TRUE(log[0].contains(QStringLiteral("[B_10001]"))) << log[0].toStdString();
}

TEST_F(ReceiptState, AnOperatorNameWithAQuoteVoidsNormally)
{
    // A name containing quotes and SQL text is stored and logged exactly as given, and ss_sale
    // still exists afterwards.
    const OperatorSnapshot quoted{5, QStringLiteral("O'Brien '); drop table ss_sale; --"), {}, {}};
    EXPECT_EQ(ChangeReceiptState(0, ReceiptStateMode::Void, second, quoted), QString());
    EXPECT_EQ(sale("zf_name", second), quoted.name);
    EXPECT_EQ(stateLog().value(0).section(u'|', 4), quoted.name);
}
