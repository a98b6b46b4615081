// What a meter line does to its row is decided once, when it is saved, and
// kept with the line: a void, 取消作废 or a correction of another line never
// turns a line that moved the meter into a back payment, or back. Receipts
// saved as the entry saves them (SettleLineRows with the clerk's answers,
// then the change-set engine with the recompute), voided and un-voided
// through the receipt state service; after each case the row's whole state
// and what the next house pick proposes.
#include "receipts/tests/pickedlines.h"
#include "receipts/tests/randomoffice.h"
#include "receipts/tests/receipt_fixture.h"

#include "core/db/memtable.h"
#include "receipts/lineamount.h"
#include "receipts/meterreplacement.h"
#include "receipts/receiptstate.h"

#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <numeric>

#include <optional>
#include <variant>

namespace {

constexpr qlonglong kDecisionHouse = 1, kDecisionWater = 2, kDecisionRow = 11;

// A meter line as typed: its readings, its month and its price.
struct TypedMeterLine {
    double from, to;
    const char *month; // "2024-02": the month's first to last day
    double price = 2;
};
// The clerk's answers to the questions in turn (none left: 否; kEsc: Esc).
using ClerkAnswers = QList<std::optional<bool>>;
constexpr std::nullopt_t kEsc = std::nullopt;
// 保存 of a new receipt.
struct Entered {
    QList<TypedMeterLine> lines;
    ClerkAnswers answers{};
};
// 修改单据 of the n-th receipt saved: line `line` gets `values`.
struct Corrected {
    int receipt, line;
    QList<QPair<const char16_t *, QVariant>> values;
    ClerkAnswers answers{};
};
// 业主资料: the row's 止码 set by hand.
struct ReadingByHand {
    double value;
};
struct Voided {
    int receipt;
};
struct Unvoided {
    int receipt;
};
using DecisionStep = std::variant<Entered, Corrected, Voided, Unvoided, ReadingByHand>;

struct DecisionCase {
    const char *name;
    double setUpAt; // the meter's reading before any receipt (paid to 2023-12-31)
    QList<DecisionStep> steps;
    int questions;    // how many questions the saves asked, all told
    QString state;    // "enddate|endqty|qty|price|charged"
    QString proposal; // "start..end|startqty|price"
    QStringList refused{}; // what the saves refused
};

class MeterDecision : public ReceiptFixture {
protected:
    void SetUp() override
    {
        item(kDecisionWater, QStringLiteral("水费"), ChargeKind::Metered, 1, 2);
        house(kDecisionHouse, QStringLiteral("1-101"), QStringLiteral("张三"));
        SystemSettings s = CurrentSettings();
        s.autoAddEndDays = -1;
        s.autoAddStartDays = 1;
        ReplaceSettings(s);
    }

    static void put(MemTable &lines, const TypedMeterLine &r)
    {
        const QDate first = QDate::fromString(QString::fromLatin1(r.month) + QStringLiteral("-01"), Qt::ISODate);
        lines.setFieldValue(u"chargeitemid", kDecisionWater);
        lines.setFieldValue(u"housechargeitemid", kDecisionRow);
        lines.setFieldValue(u"by_chargeflag", ChargeKind::Metered);
        lines.setFieldValue(u"by_chargeitemname", QStringLiteral("水费"));
        lines.setFieldValue(u"startdate", first.toString(Qt::ISODate));
        lines.setFieldValue(u"enddate", first.addMonths(1).addDays(-1).toString(Qt::ISODate));
        lines.setFieldValue(u"startqty", r.from);
        lines.setFieldValue(u"endqty", r.to);
        lines.setFieldValue(u"qty", r.to - r.from);
        lines.setFieldValue(u"price", r.price);
        lines.setFieldValue(u"amt", r.price * (r.to - r.from));
    }

    // The entry's save of `lines`; the key of the receipt (0: refused).
    // The typed rows of a change set's lines: columns, values with their types.
    static QStringList TypedRows(const DetailChanges &d)
    {
        QStringList out;
        const auto values = [](const QList<QVariant> &vs) {
            QStringList t;
            for (const QVariant &v : vs)
                t << QStringLiteral("%1:%2").arg(QString::fromLatin1(v.typeName() ? v.typeName() : "null"), v.toString());
            return t.join(u',');
        };
        for (const InsertedRow &r : d.inserts)
            out << QStringLiteral("insert ") + r.columns.join(u',') + u' ' + values(r.values);
        for (const EditedRow &r : d.edits)
            out << QStringLiteral("edit ") + r.columns.join(u',') + u' ' + values(r.values) + u' '
                       + QJsonDocument(r.toJson()).toJson(QJsonDocument::Compact);
        for (const DeletedRow &r : d.deletes)
            out << QStringLiteral("delete ") + QJsonDocument(r.toJson()).toJson(QJsonDocument::Compact);
        return out;
    }

    // The entry's save of `lines`: what the meter check decides goes beside
    // the lines to the change set, which is the one of a copy of the lines
    // with the decisions written into it. The key of the receipt (0:
    // refused).
    qint64 save(MemTable &lines, qint64 saleId, const QString &billDate, const ClerkAnswers &answers)
    {
        MemTable written = lines;
        ClerkAnswers given;
        const QString refusedWritten = SettleLineRows(written, kDecisionHouse, saleId, false, 1, [&](const QString &) {
            given << answers.value(asked++ - firstAnswer, false);
            return given.last();
        });
        std::optional<ValuesInPlace> decisions;
        int replayed = 0;
        const QString refused = SettleLineRows(
            lines, kDecisionHouse, saleId, false, 1, [&](const QString &) { return given.value(replayed++, false); },
            &decisions);
        EXPECT_EQ(refused, refusedWritten);
        EXPECT_EQ(replayed, given.size());
        if (!refused.isEmpty()) {
            refusals << refused;
            return 0;
        }
        EXPECT_TRUE(decisions.has_value());
        ChangeSet cs = master(saleId == 0 ? MasterWrite::Insert : MasterWrite::Update, saleId, kDecisionHouse, billDate, 0);
        AddDetailTableToChangeSet(lines, cs, 0, QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid"), {},
                                  decisions ? &*decisions : nullptr);
        const DetailChanges twin = CollectDetailChanges(written, QStringLiteral("saledetailid"));
        EXPECT_EQ(TypedRows(cs.details.value(0)), TypedRows(twin));
        const SaveReply reply = SaveChangeSet(cs, op);
        EXPECT_TRUE(reply.ok()) << reply.msg.toStdString();
        return saleId == 0 ? reply.key : saleId;
    }

    void run(const DecisionCase &c)
    {
        stateRow(kDecisionRow, kDecisionHouse, kDecisionWater, QStringLiteral("2023-01-01"), QStringLiteral("2023-12-31"), c.setUpAt, c.setUpAt,
                 0, 2);
        QList<qint64> receipts;
        int day = 0;
        for (const DecisionStep &step : c.steps) {
            firstAnswer = asked;
            const QString billDate = QDate(2024, 6, 1).addDays(day++).toString(Qt::ISODate);
            if (const auto *s = std::get_if<Entered>(&step)) {
                MemTable lines;
                LoadReceiptLines(lines, 0);
                for (const TypedMeterLine &r : s->lines) {
                    lines.append();
                    put(lines, r);
                    lines.post();
                }
                receipts << save(lines, 0, billDate, s->answers);
            } else if (const auto *m = std::get_if<Corrected>(&step)) {
                MemTable lines;
                LoadReceiptLines(lines, receipts.value(m->receipt));
                lines.setRecNo(m->line);
                lines.edit();
                for (const auto &[field, value] : m->values)
                    lines.setFieldValue(QStringView(field), value);
                lines.post();
                save(lines, receipts.value(m->receipt), billDate, m->answers);
            } else if (const auto *v = std::get_if<Voided>(&step)) {
                ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Void, receipts.value(v->receipt), op), QString());
            } else if (const auto *u = std::get_if<Unvoided>(&step)) {
                ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Unvoid, receipts.value(u->receipt), op), QString());
            } else if (const auto *h = std::get_if<ReadingByHand>(&step)) {
                editHouseRow(kDecisionRow, QStringLiteral("endqty"), h->value);
            }
        }
    }

    QString state()
    {
        SqlQuery q = db.query(QStringLiteral(
            "select ifnull(h.enddate,'null'),h.endqty,h.qty,h.price,ifnull(b.charged,0) from aa_housechargeitem h "
            "left join aa_housechargeitem_base b on b.housechargeitemid=h.housechargeitemid where h.housechargeitemid=?"),
                              {kDecisionRow});
        if (!q.next())
            return {};
        return QStringLiteral("%1|%2|%3|%4|%5")
            .arg(q.textValue(0))
            .arg(q.doubleValue(1))
            .arg(q.doubleValue(2))
            .arg(q.doubleValue(3))
            .arg(q.intValue(4));
    }

    static QString proposal()
    {
        PickedLines picked(kDecisionHouse);
        const MemTable &l = picked.lines;
        if (l.rowCount() != 1)
            return QStringLiteral("%1 lines").arg(l.rowCount());
        return QStringLiteral("%1..%2|%3|%4")
            .arg(l.value(0, u"startdate").toString(), l.value(0, u"enddate").toString())
            .arg(l.value(0, u"startqty").toDouble())
            .arg(l.value(0, u"price").toDouble());
    }

    int asked = 0, firstAnswer = 0;
    QStringList refusals;
};

} // namespace

// The faults of the replay deciding again what a meter line means, each
// with the whole row and the next proposal.
TEST_F(MeterDecision, WhatWasDecidedAtTheSaveStaysDecided)
{
    const DecisionCase cases[] = {
        // 1: the old meter's last month re-priced after the new meter's months
        {"old meter's line of a replacement receipt re-priced",
         100,
         {Entered{{{100, 150, "2024-01"}}}, Entered{{{150, 170, "2024-02"}, {0, 5, "2024-02"}}, {true}},
          Entered{{{5, 20, "2024-03"}}}, Entered{{{20, 32, "2024-04"}}}, Corrected{1, 0, {{u"price", 2.5}, {u"amt", 50.0}}}},
         1,
         "2024-04-30|32|12|2|1",
         "2024-05-01..2024-05-31|32|2"},
        {"a roll-over's old line re-priced",
         9900,
         {Entered{{{9900, 9990, "2024-01"}}}, Entered{{{9990, 9999, "2024-02"}, {0, 20, "2024-02"}}, {true}},
          Entered{{{20, 50, "2024-03"}}}, Corrected{1, 0, {{u"price", 2.5}, {u"amt", 22.5}}}},
         1,
         "2024-03-31|50|30|2|1",
         "2024-04-01..2024-04-30|50|2"},
        // 2: a month of the replaced meter re-priced after the new meter went on
        {"a month of the replaced meter re-priced",
         100,
         {Entered{{{100, 150, "2024-01"}}}, Entered{{{0, 20, "2024-02"}}, {true}}, Entered{{{20, 40, "2024-03"}}},
          Corrected{0, 0, {{u"price", 2.5}, {u"amt", 125.0}}}},
         1,
         "2024-03-31|40|20|2|1",
         "2024-04-01..2024-04-30|40|2"},
        {"the meter replaced by 止码 0 by hand, a month of the old meter re-priced",
         100,
         {Entered{{{100, 150, "2024-01"}}}, ReadingByHand{0}, Entered{{{0, 20, "2024-02"}}}, Entered{{{20, 40, "2024-03"}}},
          Corrected{0, 0, {{u"price", 2.5}, {u"amt", 125.0}}}},
         0,
         "2024-03-31|40|20|2|1",
         "2024-04-01..2024-04-30|40|2"},
        // 3: the confirmed new meter's line re-priced after a later reading
        {"the new meter's line re-priced",
         100,
         {Entered{{{100, 150, "2024-01"}}}, Entered{{{0, 20, "2024-02"}}, {true}}, Entered{{{20, 40, "2024-03"}}},
          Corrected{1, 0, {{u"price", 2.5}, {u"amt", 50.0}}, {true}}},
         1,
         "2024-03-31|40|20|2|1",
         "2024-04-01..2024-04-30|40|2"},
        // 4: a replacement's receipt voided after the next receipt; entered again
        {"a replacement's receipt voided after the next one",
         100,
         {Entered{{{100, 150, "2024-01"}}}, Entered{{{0, 20, "2024-02"}}, {true}}, Entered{{{20, 35, "2024-03"}}}, Voided{1}},
         1,
         "2024-03-31|35|15|2|1",
         "2024-04-01..2024-04-30|35|2"},
        {"a replacement's receipt voided and entered again",
         100,
         {Entered{{{100, 150, "2024-01"}}}, Entered{{{0, 20, "2024-02"}}, {true}}, Entered{{{20, 35, "2024-03"}}}, Voided{1},
          Entered{{{0, 20, "2024-02"}}, {true}}},
         1,
         "2024-03-31|35|15|2|1",
         "2024-04-01..2024-04-30|35|2"},
        {"a replacement's receipt voided and un-voided",
         100,
         {Entered{{{100, 150, "2024-01"}}}, Entered{{{0, 20, "2024-02"}}, {true}}, Entered{{{20, 35, "2024-03"}}}, Voided{1},
          Unvoided{1}},
         1,
         "2024-03-31|35|15|2|1",
         "2024-04-01..2024-04-30|35|2"},
        {"a roll-over's receipt voided after the next one",
         9900,
         {Entered{{{9900, 9990, "2024-01"}}}, Entered{{{9990, 9999, "2024-02"}, {0, 20, "2024-02"}}, {true}},
          Entered{{{20, 50, "2024-03"}}}, Voided{1}},
         1,
         "2024-03-31|50|30|2|1",
         "2024-04-01..2024-04-30|50|2"},
        // a late reading of the old meter after the replacement: a back payment by its month
        {"a late reading of the old meter",
         100,
         {Entered{{{100, 150, "2024-01"}}}, Entered{{{0, 20, "2024-02"}}, {true}}, Entered{{{20, 40, "2024-03"}}},
          Entered{{{150, 160, "2024-01"}}}},
         1,
         "2024-03-31|40|20|2|1",
         "2024-04-01..2024-04-30|40|2"},
        // 5: Esc on the question: nothing saved, the clerk told so
        {"Esc on the question",
         100,
         {Entered{{{100, 150, "2024-01"}}}, Entered{{{90, 130, "2024-02"}}, {kEsc}}},
         1,
         "2024-01-31|150|50|2|1",
         "2024-02-01..2024-02-29|150|2",
         {kNotSaved}},
        {"Esc on the question, then 否",
         100,
         {Entered{{{100, 150, "2024-01"}}}, Entered{{{90, 130, "2024-02"}}, {kEsc}}, Entered{{{90, 130, "2024-02"}}, {false}}},
         2,
         "2024-01-31|150|50|2|1",
         "2024-02-01..2024-02-29|150|2",
         {kNotSaved}},
        // 7: a line starting above the reading: asked too; the readings between are not charged
        {"a line above the reading, 是",
         100,
         {Entered{{{100, 150, "2024-01"}}}, Entered{{{160, 180, "2024-02"}}, {true}}},
         1,
         "2024-02-29|180|20|2|1",
         "2024-03-01..2024-03-31|180|2"},
        {"a line above the reading, 否",
         100,
         {Entered{{{100, 150, "2024-01"}}}, Entered{{{160, 180, "2024-02"}}, {false}}},
         1,
         "2024-01-31|150|50|2|1",
         "2024-02-01..2024-02-29|150|2"},
        {"two lines of one month that do not meet, 是",
         100,
         {Entered{{{100, 120, "2024-01"}, {130, 150, "2024-01"}}, {true}}},
         1,
         "2024-01-31|150|20|2|1",
         "2024-02-01..2024-02-29|150|2"},
        {"two lines of one month that do not meet, 否",
         100,
         {Entered{{{100, 120, "2024-01"}, {130, 150, "2024-01"}}, {false}}},
         1,
         "2024-01-31|120|20|2|1",
         "2024-02-01..2024-02-29|120|2"},
    };
    for (const DecisionCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *table : {"ss_saledetail", "ss_sale", "aa_housechargeitem", "aa_housechargeitem_base",
                                  "aa_housechargeitem_set", "aa_housechargeitem_hand"})
            db.exec(QStringLiteral("delete from %1").arg(QString::fromLatin1(table)));
        asked = 0;
        refusals.clear();
        run(c);
        EXPECT_EQ(asked, c.questions);
        EXPECT_EQ(refusals, c.refused);
        EXPECT_EQ(one(QStringLiteral("select count(*) from ss_saledetail where meterplace is null")).toInt(), 0);
        EXPECT_EQ(state(), c.state);
        EXPECT_EQ(proposal(), c.proposal);
    }
}

// ---------------------------------------------------------------- the model
// A seeded random office with an item held twice (two meters of 水费) against
// a plain model of what receipts/README.md says of meter lines: receipts
// saved as the entry saves them (on from the reading, back readings, months
// already paid, new meters, readings missed, the old meter's last reading
// beside the new meter's first, a roll-over recorded as a replaced meter),
// the clerk answering 是, 否 or Esc; 修改单据 of a price (the line keeps its
// place and decision) or of a reading (written anew, asked again with the
// row as it stands without it); voids, 取消作废 and the newest receipt
// deleted. After every action both rows and the next pick must be the
// model's.
namespace {

struct MeterLineModel {
    qint64 row = 0;
    double from = 0, to = 0;
    QDate start, end;
    double price = 2;
    qint64 order = 0;
    int place = 0; // what was decided: 0 a back payment, k it moves the meter, k-th of its receipt's lines
    bool newMeter = false;
};
struct MeterReceiptModel {
    qint64 saleId = 0;
    bool valid = true;
    QList<MeterLineModel> lines;
};
struct MeterRowModel {
    QDate date{2023, 12, 31};
    double reading = 0, qty = 0, price = 2;
    bool read = false;
};

class MeterModel {
public:
    QList<MeterReceiptModel> receipts;
    QHash<qint64, double> setUp; // row -> its reading before any receipt
    qint64 written = 0;

    // The row's history: its valid lines in the order written; the lines of
    // one receipt standing together in the order kept at the save; each
    // line's month already paid (when its receipt's lines meet the row) or a
    // back payment decided: nothing; else it moves the meter.
    MeterRowModel replay(qint64 row, const MeterLineModel *leftOut = nullptr) const
    {
        struct Event {
            int receipt;
            const MeterLineModel *line;
        };
        QList<Event> events;
        for (int r = 0; r < receipts.size(); ++r)
            if (receipts[r].valid)
                for (const MeterLineModel &l : receipts[r].lines)
                    if (l.row == row && &l != leftOut)
                        events.append({r, &l});
        std::sort(events.begin(), events.end(), [](const Event &a, const Event &b) { return a.line->order < b.line->order; });
        MeterRowModel s;
        s.reading = setUp.value(row);
        for (qsizetype i = 0; i < events.size();) {
            qsizetype end = i + 1;
            while (end < events.size() && events[end].receipt == events[i].receipt)
                ++end;
            QList<Event> run = events.mid(i, end - i);
            std::stable_sort(run.begin(), run.end(),
                             [](const Event &a, const Event &b) { return a.line->place < b.line->place; });
            const QDate paidUp = s.date;
            for (const Event &e : std::as_const(run)) {
                const MeterLineModel &l = *e.line;
                if (l.end <= paidUp || l.place == 0)
                    continue;
                s.reading = l.to;
                s.qty = l.to - l.from;
                s.price = l.price;
                s.date = std::max(s.date, l.end);
                s.read = true;
            }
            i = end;
        }
        return s;
    }
};

// What the save of a receipt decides of its lines written anew.
struct MeterSaveModel {
    int questions = 0;
    bool withdrawn = false, refused = false;
};

} // namespace

class MeterDecisionRandom : public MeterDecision {
protected:
    static constexpr qlonglong kDecisionRowB = 12;

    void startOffice()
    {
        for (const char *table : {"ss_saledetail", "ss_sale", "aa_housechargeitem", "aa_housechargeitem_base",
                                  "aa_housechargeitem_set", "aa_housechargeitem_hand"})
            db.exec(QStringLiteral("delete from %1").arg(QString::fromLatin1(table)));
        model = MeterModel{};
        stateRow(kDecisionRow, kDecisionHouse, kDecisionWater, QStringLiteral("2023-01-01"), QStringLiteral("2023-12-31"), 100, 100, 0, 2);
        stateRow(kDecisionRowB, kDecisionHouse, kDecisionWater, QStringLiteral("2023-01-01"), QStringLiteral("2023-12-31"), 9900, 9900, 0, 2);
        db.exec(QStringLiteral("update aa_housechargeitem set remark=case housechargeitemid when ? then '厨房' else '卫生间' end"),
                {kDecisionRow});
        model.setUp = {{kDecisionRow, 100}, {kDecisionRowB, 9900}};
    }

    int pick(int n) { return int(rng.bounded(n)); }

    std::optional<bool> answer()
    {
        const int a = pick(10);
        return a < 6 ? std::optional<bool>(true) : a < 9 ? std::optional<bool>(false) : std::nullopt;
    }

    // The model's save of `lines` (those of `anew` written anew) on receipt
    // `kept` (the lines it keeps, for 修改单据): the questions in line order,
    // the answers taken from `answers`, the decisions set on the lines.
    MeterSaveModel decide(QList<MeterLineModel> &lines, const QList<int> &anew, const QList<std::optional<bool>> &answers,
                     const MeterLineModel *rewritten)
    {
        MeterSaveModel out;
        struct Question {
            int line;
            bool above;
        };
        QList<Question> questions;
        QHash<int, QList<int>> chainOf; // row's chain, by the row's first line
        QList<int> chainOrder;
        for (const qint64 row : {kDecisionRow, kDecisionRowB}) {
            const MeterRowModel s = model.replay(row, rewritten);
            QList<int> candidates;
            for (int i : anew)
                if (lines[i].row == row && lines[i].end > s.date) // a month paid already: a back payment, not asked
                    candidates << i;
            double at = s.reading;
            QList<int> chain;
            for (;;) {
                int next = -1;
                for (int i : std::as_const(candidates))
                    if (!chain.contains(i) && lines[i].from == at) {
                        next = i;
                        break;
                    }
                if (next < 0)
                    for (int i : std::as_const(candidates))
                        if (!chain.contains(i) && lines[i].from > at && (next < 0 || lines[i].from < lines[next].from))
                            next = i;
                if (next < 0)
                    break;
                if (lines[next].from != at)
                    questions.append({next, true});
                chain << next;
                at = lines[next].to;
            }
            for (int i : std::as_const(candidates))
                if (!chain.contains(i))
                    questions.append({i, false});
            chainOrder += chain;
        }
        std::sort(questions.begin(), questions.end(), [](const Question &a, const Question &b) { return a.line < b.line; });
        QHash<int, bool> said;
        for (const Question &q : std::as_const(questions)) {
            const std::optional<bool> a = answers.value(out.questions++, false);
            if (!a) {
                out.withdrawn = true;
                return out;
            }
            said.insert(q.line, *a);
        }
        const auto asked = [&](int i, bool above) {
            return std::any_of(questions.begin(), questions.end(), [&](const Question &q) { return q.line == i && q.above == above; });
        };
        QHash<qint64, int> place;
        for (int i = 0; i < lines.size(); ++i)
            if (!anew.contains(i))
                place[lines[i].row] = std::max(place[lines[i].row], lines[i].place);
        for (int i : anew) {
            lines[i].place = 0;
            lines[i].newMeter = false;
        }
        for (int i : std::as_const(chainOrder))
            if (!asked(i, true) || said.value(i))
                lines[i].place = ++place[lines[i].row];
        for (int i : anew)
            if (asked(i, false) && said.value(i)) {
                lines[i].place = ++place[lines[i].row];
                lines[i].newMeter = true;
            }
        // a reading paid twice on one receipt is refused (a new meter's reads none of the old one's)
        for (int a = 0; a < lines.size(); ++a)
            for (int b = a + 1; b < lines.size(); ++b) {
                const MeterLineModel &x = lines[a], &y = lines[b];
                if (x.row == y.row && (anew.contains(a) || anew.contains(b)) && x.from < x.to && y.from < y.to
                    && std::max(x.from, y.from) < std::min(x.to, y.to) && !x.newMeter && !y.newMeter)
                    out.refused = true;
            }
        return out;
    }

    // A line of `row` as the office types one.
    MeterLineModel lineFor(qint64 row, double at, const QDate &paidUp)
    {
        MeterLineModel l;
        l.row = row;
        l.start = paidUp.addDays(1);
        if (pick(8) == 0) // a month already paid
            l.start = QDate(paidUp.year(), paidUp.month(), 1).addMonths(-pick(3));
        l.end = l.start.addMonths(1).addDays(-1);
        switch (pick(7)) {
        case 0: l.from = std::max(0.0, at - 1 - pick(50)); break; // a back reading
        case 1: l.from = pick(int(std::max(1.0, std::min(at, 50.0)))); break; // a new meter
        case 2: l.from = at + 1 + pick(5); break; // readings missed
        default: l.from = at; break;
        }
        l.to = l.from + 1 + pick(40);
        return l;
    }

    QList<std::optional<bool>> answers()
    {
        QList<std::optional<bool>> out;
        for (int i = 0; i < 4; ++i)
            out << answer();
        return out;
    }

    // The program's save of the model's lines; whether it asked `questions`
    // and refused as the model says.
    void checkSave(MemTable &lines, qint64 saleId, const QList<std::optional<bool>> &said, const MeterSaveModel &m,
                   QString *difference)
    {
        asked = 0;
        firstAnswer = 0;
        refusals.clear();
        const qint64 key = save(lines, saleId, QStringLiteral("2024-06-01"), said);
        const bool refused = !refusals.isEmpty();
        if (asked != m.questions || refused != (m.withdrawn || m.refused)
            || (m.withdrawn && refusals.value(0) != kNotSaved))
            *difference = QStringLiteral("asked %1 (model %2), refused %3 (model %4 %5)")
                              .arg(asked)
                              .arg(m.questions)
                              .arg(refusals.join(u'|'))
                              .arg(m.withdrawn)
                              .arg(m.refused);
        lastKey = key;
    }

    void saveReceipt(QString *difference)
    {
        MeterReceiptModel r;
        for (const qint64 row : {kDecisionRow, kDecisionRowB}) {
            if (pick(3) == 0)
                continue;
            const MeterRowModel s = model.replay(row);
            MeterLineModel first = lineFor(row, s.reading, s.date);
            const int two = pick(4);
            if (two == 0) { // the old meter's last reading and the new meter's first
                MeterLineModel second = first;
                first.from = s.reading;
                first.to = s.reading + 1 + pick(30);
                second.from = pick(20);
                second.to = second.from + 1 + pick(30);
                if (pick(2) == 0)
                    std::swap(first, second);
                r.lines << first << second;
            } else if (two == 1) { // two readings on, or one missed between
                MeterLineModel second = first;
                second.from = first.to + (pick(3) == 0 ? 1 + pick(5) : 0);
                second.to = second.from + 1 + pick(30);
                if (pick(2) == 0)
                    std::swap(first, second);
                r.lines << first << second;
            } else {
                r.lines << first;
            }
        }
        if (r.lines.isEmpty())
            return;
        QList<int> all(r.lines.size());
        std::iota(all.begin(), all.end(), 0);
        const QList<std::optional<bool>> said = answers();
        const MeterSaveModel m = decide(r.lines, all, said, nullptr);
        MemTable lines;
        LoadReceiptLines(lines, 0);
        for (const MeterLineModel &l : std::as_const(r.lines)) {
            lines.append();
            put(lines, l);
            lines.post();
        }
        checkSave(lines, 0, said, m, difference);
        if (m.withdrawn || m.refused)
            return;
        for (MeterLineModel &l : r.lines)
            l.order = ++model.written;
        r.saleId = lastKey;
        model.receipts << r;
    }

    static void put(MemTable &lines, const MeterLineModel &l)
    {
        MeterDecision::put(lines, TypedMeterLine{l.from, l.to, "2024-01", l.price});
        lines.setFieldValue(u"housechargeitemid", l.row);
        lines.setFieldValue(u"startdate", l.start.toString(Qt::ISODate));
        lines.setFieldValue(u"enddate", l.end.toString(Qt::ISODate));
    }

    void modifyReceipt(QString *difference)
    {
        MeterReceiptModel *picked = PickReceipt(model.receipts, true, [this](int n) { return pick(n); });
        if (!picked)
            return;
        MeterReceiptModel &r = *picked;
        const int index = pick(int(r.lines.size()));
        MemTable lines;
        LoadReceiptLines(lines, r.saleId);
        lines.setRecNo(index);
        lines.edit();
        if (pick(2) == 0) { // the price alone: its place and decision stay
            r.lines[index].price += 0.5;
            lines.setFieldValue(u"price", r.lines[index].price);
            lines.post();
            checkSave(lines, r.saleId, {}, MeterSaveModel{}, difference);
            return;
        }
        QList<MeterLineModel> changed = r.lines;
        changed[index].to += 1 + pick(9);
        lines.setFieldValue(u"endqty", changed[index].to);
        lines.setFieldValue(u"qty", changed[index].to - changed[index].from);
        lines.post();
        const QList<std::optional<bool>> said = answers();
        const MeterSaveModel m = decide(changed, {index}, said, &r.lines[index]);
        checkSave(lines, r.saleId, said, m, difference);
        if (m.withdrawn || m.refused)
            return;
        changed[index].order = ++model.written;
        r.lines = changed;
    }

    QStringList programRows()
    {
        QStringList out = StoredRowStates(db, kDecisionHouse);
        PickedLines picked(kDecisionHouse);
        const MemTable &l = picked.lines;
        for (int r = 0; r < l.rowCount(); ++r)
            out << QStringLiteral("next %1:%2|%3|%4")
                       .arg(l.value(r, u"housechargeitemid").toLongLong())
                       .arg(l.value(r, u"startdate").toString())
                       .arg(l.value(r, u"startqty").toDouble())
                       .arg(l.value(r, u"price").toDouble());
        return out;
    }

    QStringList modelRows() const
    {
        QStringList out, next;
        for (const qint64 row : {kDecisionRow, kDecisionRowB}) {
            const MeterRowModel s = model.replay(row);
            out << QStringLiteral("%1:%2|%3|%4|%5|%6")
                       .arg(row)
                       .arg(s.date.toString(Qt::ISODate))
                       .arg(s.reading)
                       .arg(s.qty)
                       .arg(s.price)
                       .arg(s.read ? 1 : 0);
            next << QStringLiteral("next %1:%2|%3|%4").arg(row).arg(s.date.addDays(1).toString(Qt::ISODate)).arg(s.reading).arg(s.price);
        }
        return out + next;
    }

    MeterModel model;
    QRandomGenerator rng;
    qint64 lastKey = 0;
};

TEST_F(MeterDecisionRandom, TheRowsAndTheNextPickAreTheModelsReplay)
{
    constexpr int kOffices = 100, kActionsEach = 100; // 10,000 actions
    int actions = 0, differences = 0;
    for (int office = 0; office < kOffices && differences == 0; ++office) {
        rng.seed(quint32(20261217 + office));
        startOffice();
        QStringList done;
        for (int a = 0; a < kActionsEach && differences == 0; ++a) {
            const int kind = pick(20);
            QString what, difference;
            if (kind < 9) {
                what = QStringLiteral("save");
                saveReceipt(&difference);
            } else if (kind < 13) {
                what = QStringLiteral("modify");
                modifyReceipt(&difference);
            } else if (kind < 16) {
                what = QStringLiteral("void");
                ChangeRandomReceiptState(model.receipts, true, [this](int n) { return pick(n); }, op);
            } else if (kind < 19) {
                what = QStringLiteral("unvoid");
                ChangeRandomReceiptState(model.receipts, false, [this](int n) { return pick(n); }, op);
            } else {
                what = QStringLiteral("delete");
                DeleteNewestReceipt(model.receipts, op);
            }
            ++actions;
            done << what;
            const QStringList program = programRows(), expected = modelRows();
            if (!difference.isEmpty() || program != expected) {
                ++differences;
                ADD_FAILURE() << "office " << office << " after " << done.join(u' ').toStdString() << ": "
                              << difference.toStdString() << "\n  program " << program.join(u' ').toStdString()
                              << "\n  model   " << expected.join(u' ').toStdString();
            }
        }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GE(actions, 10000);
}
