// A meter line starting below the reading its row stands at is the clerk's
// word: the save asks whether the meter was replaced, and neither the
// question nor what the row becomes depends on the order the lines were
// typed in. Driven through the save's own steps (SettleLineRows, then the
// change set saved by the engine with the recompute), as the entry saves.
#include "receipts/tests/receipt_fixture.h"

#include "core/db/memtable.h"
#include "receipts/lineamount.h"
#include "receipts/meterreplacement.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr qlonglong kMeterHouse = 1, kMeterItem = 2, kMeterRow = 11;

struct TypedReads {
    double from, to;
    const char *role = ""; // "old" / "new": the question names it so
    const char *month = "2024-02"; // the month it pays
};

struct BelowCase {
    const char *name;
    double standsAt;          // the row's reading before the receipt
    QList<TypedReads> lines;       // as typed (the test also saves them reversed)
    bool yes;                 // the clerk's answer
    int questions;            // how many the save asks
    QStringList asked;        // what each question says (%old, %new: the lines' places)
    QString refused;          // "" saved; else the start of the refusal
    double rowAfter;          // the row's reading after the save (or as it stood)
};

class MeterReplacement : public ReceiptFixture {
protected:
    void SetUp() override
    {
        item(kMeterItem, QStringLiteral("水费"), ChargeKind::Metered, 1, 3.2);
        house(kMeterHouse, QStringLiteral("1-101"), QStringLiteral("张三"));
    }
    void meterAt(double reading)
    {
        stateRow(kMeterRow, kMeterHouse, kMeterItem, QStringLiteral("2024-01-01"), QVariant(), reading, 0, 0, 3.2);
    }
    static void addLine(MemTable &lines, const TypedReads &r)
    {
        lines.append();
        lines.setFieldValue(u"chargeitemid", kMeterItem);
        lines.setFieldValue(u"by_chargeflag", ChargeKind::Metered);
        lines.setFieldValue(u"by_chargeitemname", QStringLiteral("水费"));
        const QDate first = QDate::fromString(QString::fromLatin1(r.month) + QStringLiteral("-01"), Qt::ISODate);
        lines.setFieldValue(u"startdate", first.toString(Qt::ISODate));
        lines.setFieldValue(u"enddate", first.addMonths(1).addDays(-1).toString(Qt::ISODate));
        lines.setFieldValue(u"startqty", r.from);
        lines.setFieldValue(u"endqty", r.to);
        lines.setFieldValue(u"qty", r.to > r.from ? r.to - r.from : r.to);
        lines.setFieldValue(u"price", 3.2);
        lines.setFieldValue(u"amt", 3.2 * (r.to > r.from ? r.to - r.from : r.to));
        lines.post();
    }
    // The save of `lines` as the entry does it: returns the refusal ("" saved).
    QString save(MemTable &lines, qint64 saleId, bool yes)
    {
        asked.clear();
        const QString refused = SettleLineRows(lines, kMeterHouse, saleId, false, 0, [&](const QString &q) {
            asked << q;
            return yes;
        });
        if (!refused.isEmpty())
            return refused;
        ChangeSet cs = master(saleId == 0 ? MasterWrite::Insert : MasterWrite::Update, saleId, kMeterHouse,
                              QStringLiteral("2024-03-01"), 0);
        AddDetailTableToChangeSet(lines, cs, 0, QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid"));
        const SaveReply reply = SaveChangeSet(cs, op);
        EXPECT_TRUE(reply.ok()) << reply.msg.toStdString();
        return {};
    }
    QString saveNew(const QList<TypedReads> &reads, bool yes)
    {
        MemTable lines;
        LoadReceiptLines(lines, 0);
        for (const TypedReads &r : reads)
            addLine(lines, r);
        return save(lines, 0, yes);
    }
    // where the row's next line starts, as the house pick proposes it
    double rowReading() { return LoadHouseRowsByItem(kMeterHouse).value(kMeterItem).value(0).reading.value_or(-1); }
    // The saved lines "from>to:newmeter", in line order.
    QString savedLines()
    {
        return one(QStringLiteral("select group_concat(cast(startqty as int)||'>'||cast(endqty as int)||':'||newmeter,' ') "
                                  "from (select * from ss_saledetail order by saledetailid)"))
            .toString();
    }

    QStringList asked;
};

QString WithPlaces(QString text, const QList<TypedReads> &lines)
{
    for (int i = 0; i < lines.size(); ++i)
        text.replace(QStringLiteral("%") + QString::fromLatin1(lines[i].role), QString::number(i + 1));
    return text;
}

} // namespace

// Rows 6 and 7 of the replay's faults, each in both line orders: the
// question (how many, what it names), the refusal or the save, and where the
// row stands after it.
TEST_F(MeterReplacement, TheQuestionAndTheRowDoNotDependOnTheLinesOrder)
{
    const QString twice = QStringLiteral("收费明细：第(%1)行和第(%2)行水费缴的是同一行的同一期间");
    const QList<BelowCase> cases = {
        {"one line below, replaced", 100, {{90, 130, "new"}}, true, 1,
         {QStringLiteral("第(%new)行水费：起码 90 低于这块表现在的读数 100，此行用量 40。"),
          QStringLiteral("选“是”：此行是新表的读数（90 至 130），以后从 130 接着收；"),
          QStringLiteral("选“否”：此行按补缴保存，不改变这块表的读数（仍为 100）。")},
         {}, 130},
        {"one line below, a back payment", 100, {{90, 130, "new"}}, false, 1, {}, {}, 100},
        {"a slip beside the month, replaced", 100, {{100, 150, "old"}, {90, 130, "new"}}, true, 1,
         {QStringLiteral("第(%old)行和第(%new)行水费缴了同一段读数：这块表读到 150，第(%new)行起码 90 低于它，此行用量 40。"),
          QStringLiteral("选“是”：第(%old)行是旧表，第(%new)行是新表（90 至 130），以后从 130 接着收；")},
         {}, 130},
        {"a slip beside the month, not replaced", 100, {{100, 150, "old"}, {90, 130, "new"}}, false, 1, {}, twice, 100},
        {"a later start beside the month, not replaced", 100, {{120, 130, "new"}, {100, 150, "old"}}, false, 1,
         {QStringLiteral("这块表读到 150，第(%new)行起码 120 低于它")}, twice, 100},
        {"a later start beside the month, replaced", 100, {{120, 130, "new"}, {100, 150, "old"}}, true, 1, {}, {}, 130},
        {"one below the start, not replaced", 100, {{100, 150, "old"}, {99, 150, "new"}}, false, 1, {}, twice, 100},
        {"the new meter from 0", 100, {{0, 20, "new"}, {100, 150, "old"}}, true, 1, {}, {}, 20},
        {"two months typed the other way round", 100, {{150, 170}, {100, 150}}, true, 0, {}, {}, 170},
        {"a roll-over and its next month", 9990, {{20, 50}, {9990, 20}}, true, 0, {}, {}, 50},
    };
    for (const BelowCase &c : cases)
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reversed ? ", lines reversed" : ""));
            db.exec(QStringLiteral("delete from ss_saledetail"));
            db.exec(QStringLiteral("delete from ss_sale"));
            db.exec(QStringLiteral("delete from aa_housechargeitem"));
            db.exec(QStringLiteral("delete from aa_housechargeitem_base"));
            meterAt(c.standsAt);
            QList<TypedReads> lines = c.lines;
            if (reversed)
                std::reverse(lines.begin(), lines.end());
            const QString refused = saveNew(lines, c.yes);
            ASSERT_EQ(asked.size(), c.questions) << asked.join(u'|').toStdString();
            for (const QString &part : c.asked)
                EXPECT_TRUE(asked.first().contains(WithPlaces(part, lines))) << asked.first().toStdString() << "\n"
                                                                         << WithPlaces(part, lines).toStdString();
            if (c.refused.isEmpty()) {
                EXPECT_EQ(refused, QString());
            } else {
                int old = 0, fresh = 0;
                for (int i = 0; i < lines.size(); ++i)
                    (QString::fromLatin1(lines[i].role) == u"old" ? old : fresh) = i + 1;
                EXPECT_TRUE(refused.startsWith(c.refused.arg(std::min(old, fresh)).arg(std::max(old, fresh))))
                    << refused.toStdString();
            }
            EXPECT_EQ(rowReading(), c.rowAfter) << savedLines().toStdString();
            if (c.refused.isEmpty() && c.questions > 0) {
                // the confirmation is kept with the new meter's line only
                for (int i = 0; i < lines.size(); ++i)
                    EXPECT_EQ(one(QStringLiteral("select newmeter from ss_saledetail where startqty=?"), {lines[i].from}).toInt(),
                              c.yes && QString::fromLatin1(lines[i].role) == u"new" ? 1 : 0)
                        << lines[i].from;
            }
        }
}

// 修改单据: the rewritten line meets the row as its history stands without
// the line's earlier version (a month read on again is no new meter); a
// change of 说明 alone asks nothing; a copied line's confirmation is no
// answer: the save asks again.
TEST_F(MeterReplacement, ARewrittenLineMeetsTheRowWithoutItsEarlierSelf)
{
    meterAt(100);
    ASSERT_EQ(saveNew({{100, 150}}, true), QString());
    ASSERT_TRUE(asked.isEmpty());
    const qint64 saleId = one(QStringLiteral("select max(saleid) from ss_sale")).toLongLong();
    // 修改单据 of the receipt's one line, saved as the entry saves (the
    // clerk would answer 是 to any question)
    const auto rewrite = [&](const QList<QPair<const char16_t *, QVariant>> &values) {
        MemTable lines;
        LoadReceiptLines(lines, saleId);
        EXPECT_EQ(lines.rowCount(), 1);
        lines.setRecNo(0);
        lines.edit();
        for (const auto &[field, value] : values)
            lines.setFieldValue(QStringView(field), value);
        lines.post();
        return save(lines, saleId, true);
    };
    EXPECT_EQ(rewrite({{u"d_remark", QStringLiteral("抄表")}}), QString());
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(rewrite({{u"endqty", 160.0}, {u"qty", 60.0}}), QString());
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'|').toStdString();
    EXPECT_EQ(rowReading(), 160.0);
    EXPECT_EQ(savedLines(), QStringLiteral("100>160:0"));

    // a later month read on, then the first receipt's price corrected: the
    // month keeps its place and what was decided of it, asked nothing
    ASSERT_EQ(saveNew({{160, 175, "", "2024-03"}}, true), QString());
    EXPECT_EQ(rewrite({{u"price", 3.5}}), QString());
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'|').toStdString();
    EXPECT_EQ(rowReading(), 175.0);
    EXPECT_EQ(savedLines(), QStringLiteral("100>160:0 160>175:0"));
    db.exec(QStringLiteral("delete from ss_saledetail where startqty=160"));
    db.exec(QStringLiteral("delete from ss_sale where saleid not in (select saleid from ss_saledetail)"));

    // a line confirmed once, copied onto the next receipt: asked again
    MemTable next;
    LoadReceiptLines(next, 0);
    addLine(next, {0, 20, "", "2024-04"});
    next.setRecNo(0);
    next.edit();
    next.setFieldValue(u"newmeter", 1);
    next.post();
    EXPECT_EQ(save(next, 0, false), QString());
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(rowReading(), 160.0); // a back payment
    EXPECT_EQ(savedLines(), QStringLiteral("100>160:0 0>20:0"));
}
