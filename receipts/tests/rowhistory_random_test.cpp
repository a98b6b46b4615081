// A seeded random office against a plain model of the rule in the README
// ("A row's state is one history replayed"): receipts saved (months paid on,
// back payments, meter readings, gaps, confirmed new meters; two lines of the
// meter on one receipt typed in either order: the old meter's last reading
// beside the new meter's first, or two readings on), rewritten by
// 修改单据 (period, quantity, price, reading, or only the 说明), voided,
// un-voided, the newest deleted, the keys refreshed (刷新主键值), and each of a
// row's 截止日期, 止码, 数量 and 单价 changed in the house editor. After every
// action each row's whole state and what the next house pick proposes must be
// what the model replays. The model keeps its own written order; it reads
// nothing of the program but the keys of the receipts it saved.
#include "receipt_fixture.h"
#include "pickedlines.h"
#include "randomoffice.h"

#include "core/maintenance/keyrefresh.h"
#include "receipts/receiptstate.h"

#include "core/util/datetext.h"

#include <QRandomGenerator>

#include <algorithm>
#include <optional>

namespace {

constexpr qlonglong kRandomFee = 1, kRandomWater = 2, kRandomHouse = 7;
constexpr qlonglong kFeeRowId = 1, kMeterRowId = 2;

// ------------------------------------------------------------------ the model

struct ModelLine {
    qlonglong row = 0;
    QDate start, end; // end: none for a meter read without dates
    double startQty = 0, endQty = 0, qty = 0, price = 0;
    bool newMeter = false;
    qint64 order = 0;
};
struct ModelReceipt {
    qint64 saleId = 0;
    bool valid = true;
    QList<ModelLine> lines;
};
struct ModelHand {
    qint64 order;
    int field; // 0 date, 1 reading, 2 quantity, 3 price
    QVariant value;
};
struct ModelRow {
    qlonglong id = 0;
    bool metered = false;
    // the set-up
    QDate date;
    double reading = 0, startQty = 0, qty = 0, price = 0;
    QList<ModelHand> hand;
};
struct ModelState {
    QDate date;
    double reading = 0, qty = 0, price = 0;
    bool read = false;
};

struct ModelEvent {
    qint64 order;
    const ModelLine *line;
    const ModelHand *hand;
    const ModelReceipt *receipt;
};

class Model {
public:
    qint64 next() { return ++order_; }
    QList<ModelRow> rows;
    QList<ModelReceipt> receipts; // in the order saved; deleted ones removed

    // The README's words: the set-up, then the changes by hand and the
    // valid lines naming the row, in the order written; each line meets the
    // state just before it.
    ModelState replay(const ModelRow &row) const
    {
        using Event = ModelEvent;
        QList<Event> events;
        for (const ModelReceipt &r : receipts) {
            if (!r.valid)
                continue;
            // a confirmed new meter stands after the receipt's other lines of the row
            qint64 oldMeter = 0;
            for (const ModelLine &l : r.lines)
                if (l.row == row.id && !l.newMeter)
                    oldMeter = std::max(oldMeter, l.order);
            for (const ModelLine &l : r.lines)
                if (l.row == row.id)
                    events.append({l.newMeter ? 2 * std::max(l.order, oldMeter) + 1 : 2 * l.order, &l, nullptr, &r});
        }
        for (const ModelHand &h : row.hand)
            events.append({2 * h.order, nullptr, &h, nullptr});
        std::sort(events.begin(), events.end(), [](const Event &a, const Event &b) { return a.order < b.order; });
        if (row.metered)
            events = inMetersOrder(events, row);
        return play(events, row);
    }
    // The events applied to the row's set-up, in the order given.
    ModelState play(const QList<ModelEvent> &events, const ModelRow &row) const
    {
        ModelState s{row.date, row.reading, row.qty, row.price, false};
        for (const ModelEvent &e : events) {
            if (e.hand) {
                switch (e.hand->field) {
                case 0: s.date = e.hand->value.toDate(); break;
                case 1: s.reading = e.hand->value.toDouble(); s.read = true; break;
                case 2: s.qty = e.hand->value.toDouble(); break;
                default: s.price = e.hand->value.toDouble(); break;
                }
                continue;
            }
            const ModelLine &l = *e.line;
            // a back payment changes nothing
            if (row.metered ? (!l.newMeter && l.startQty < readingMet(s, row))
                            : (l.end.isValid() && s.date.isValid() && l.end <= s.date))
                continue;
            if (l.end.isValid() && (!s.date.isValid() || s.date < l.end))
                s.date = l.end;
            s.reading = l.endQty;
            s.qty = l.qty;
            s.price = l.price;
            s.read = true;
        }
        return s;
    }
    // A meter's lines of one receipt standing together are read in the
    // meter's order, not as typed: from where the row stands the line that
    // starts there, else the nearest above, and on; then the lines below;
    // the new meter's last. Replays the history up to each such run to know
    // where the row stands.
    QList<ModelEvent> inMetersOrder(const QList<ModelEvent> &events, const ModelRow &row) const
    {
        QList<ModelEvent> out;
        for (int i = 0; i < events.size();) {
            if (!events[i].line) {
                out << events[i++];
                continue;
            }
            int end = i + 1;
            while (end < events.size() && events[end].line && events[end].receipt == events[i].receipt)
                ++end;
            QList<ModelEvent> run = events.mid(i, end - i), ordered;
            double at = readingMet(play(out, row), row);
            while (true) {
                int next = -1;
                for (int k = 0; k < run.size(); ++k) {
                    const ModelLine &l = *run[k].line;
                    if (l.newMeter)
                        continue;
                    if (l.startQty == at) {
                        next = k;
                        break;
                    }
                    if (l.startQty > at && (next < 0 || l.startQty < run[next].line->startQty))
                        next = k;
                }
                if (next < 0)
                    break;
                at = run[next].line->endQty;
                ordered << run.takeAt(next);
            }
            for (const bool newMeter : {false, true})
                for (const ModelEvent &e : run)
                    if (e.line->newMeter == newMeter)
                        ordered << e;
            out << ordered;
            i = end;
        }
        return out;
    }
    // The reading the next line starts from: its 止码 once read, before that
    // its set-up 止码 where one was given (not 0), else its 起码.
    static double readingMet(const ModelState &s, const ModelRow &row)
    {
        return s.read || s.reading != 0 ? s.reading : row.startQty;
    }

private:
    qint64 order_ = 0;
};

QString Number(double v) { return QStringLiteral("%1").arg(v); }

// -------------------------------------------------------------- the office

class RowHistoryRandom : public ReceiptFixture {
protected:
    RowHistoryRandom()
    {
        item(kRandomFee, QStringLiteral("物业费"), ChargeKind::Periodic);
        item(kRandomWater, QStringLiteral("水费"), ChargeKind::Metered, 6, 3.2, 0, 0, 1);
        house(kRandomHouse, QStringLiteral("1-101"), QStringLiteral("张三"));
        SystemSettings s = CurrentSettings();
        s.autoAddEndDays = -1;
        s.autoAddStartDays = 1;
        s.pointAmt = 2;
        ReplaceSettings(s);
    }

    void startOffice()
    {
        for (const char *table : {"ss_saledetail", "ss_sale", "aa_housechargeitem", "aa_housechargeitem_base",
                                  "aa_housechargeitem_set", "aa_housechargeitem_hand"})
            db.exec(QStringLiteral("delete from %1").arg(QString::fromLatin1(table)));
        model = Model{};
        // each row's making is written too
        stateRow(kFeeRowId, kRandomHouse, kRandomFee, QStringLiteral("2023-01-01"), QStringLiteral("2023-12-31"), 0, 0, 1, 100);
        model.next();
        stateRow(kMeterRowId, kRandomHouse, kRandomWater, QStringLiteral("2023-01-01"), QStringLiteral("2023-12-31"), 100, 100, 0,
                 3.2);
        model.next();
        model.rows = {ModelRow{kFeeRowId, false, QDate(2023, 12, 31), 0, 0, 1, 100, {}},
                      ModelRow{kMeterRowId, true, QDate(2023, 12, 31), 100, 100, 0, 3.2, {}}};
    }

    int pick(int n) { return int(rng.bounded(n)); }

    // A line of the row, as the office writes one: on from where it stands,
    // a back payment, a gap, or a new meter.
    ModelLine lineFor(const ModelRow &row)
    {
        const ModelState s = model.replay(row);
        ModelLine l;
        l.row = row.id;
        const QDate from = s.date.isValid() ? s.date.addDays(1) : QDate(2024, 1, 1);
        if (!row.metered) {
            const int months = 1 + pick(3);
            l.start = from;
            if (pick(5) == 0) // a back payment: months already paid
                l.start = from.addMonths(-(months + pick(4)));
            l.end = l.start.addMonths(months).addDays(-1);
            l.qty = months;
            l.price = 90 + 10 * pick(4);
            return l;
        }
        const double at = Model::readingMet(s, row);
        l.start = from;
        l.end = pick(4) == 0 ? QDate() : from.addMonths(1).addDays(-1);
        switch (pick(6)) {
        case 0: // a back reading
            l.startQty = std::max(0.0, at - 1 - pick(50));
            break;
        case 1: // a new meter, confirmed
            l.startQty = pick(int(std::max(1.0, at)));
            l.newMeter = true;
            break;
        case 2: // a reading missed between
            l.startQty = at + 1 + pick(5);
            break;
        default: l.startQty = at; break;
        }
        l.endQty = l.startQty + pick(60);
        l.qty = l.endQty - l.startQty;
        l.price = 3.2;
        return l;
    }

    void saveReceipt()
    {
        ModelReceipt r;
        QList<Line> lines;
        const auto add = [&](ModelLine l, const ModelRow &row) {
            Line line{row.metered ? kRandomWater : kRandomFee,
                      l.start.isValid() && l.end.isValid() ? DateText(l.start) : QString(),
                      l.end.isValid() ? DateText(l.end) : QString(),
                      l.startQty,
                      l.endQty,
                      l.qty,
                      l.price,
                      row.id,
                      l.newMeter};
            if (!l.end.isValid())
                l.start = QDate();
            lines << line;
            r.lines << l;
        };
        for (const ModelRow &row : std::as_const(model.rows)) {
            if (pick(3) == 0)
                continue;
            if (!row.metered || pick(4) != 0) {
                add(lineFor(row), row);
                continue;
            }
            // two lines of the meter for one period, typed in either order:
            // the old meter's last reading and a new meter confirmed, or two
            // readings on from where it stands
            ModelLine first = lineFor(row), second = first;
            first.newMeter = second.newMeter = false;
            first.startQty = Model::readingMet(model.replay(row), row);
            first.endQty = first.startQty + 1 + pick(40);
            if (pick(2) == 0) {
                second.startQty = pick(int(std::max(1.0, first.startQty)));
                second.newMeter = true;
            } else {
                second.startQty = first.endQty;
            }
            second.endQty = second.startQty + pick(40);
            first.qty = first.endQty - first.startQty;
            second.qty = second.endQty - second.startQty;
            if (pick(2) == 0)
                std::swap(first, second);
            add(first, row);
            add(second, row);
        }
        if (lines.isEmpty())
            return;
        const SaveReply reply = trySaveReceipt(kRandomHouse, QStringLiteral("2024-06-01"), lines);
        ASSERT_TRUE(reply.ok()) << reply.msg.toStdString();
        for (ModelLine &l : r.lines)
            l.order = model.next(); // each line written in its order on the receipt
        r.saleId = reply.key;
        model.receipts << r;
    }

    void editRow()
    {
        ModelRow &row = model.rows[pick(int(model.rows.size()))];
        const int field = pick(4);
        static const char *columns[] = {"enddate", "endqty", "qty", "price"};
        QVariant value, stored;
        switch (field) {
        case 0:
            value = QDate(2023, 10, 1).addDays(pick(800));
            stored = DateText(value.toDate());
            break;
        case 1: value = stored = double(pick(600)); break;
        case 2: value = stored = double(1 + pick(4)); break;
        default: value = stored = double(row.metered ? 3 + pick(3) : 90 + 10 * pick(4)); break;
        }
        editHouseRow(row.id, QLatin1String(columns[field]), stored);
        row.hand.append({model.next(), field, value});
    }

    // 修改单据 of a valid receipt: one line's period and quantity, its price,
    // its end reading, or only its 说明.
    void modifyReceipt()
    {
        ModelReceipt *picked = PickReceipt(model.receipts, true, [this](int n) { return pick(n); });
        if (!picked)
            return;
        ModelReceipt &r = *picked;
        const int index = pick(int(r.lines.size()));
        ModelLine &l = r.lines[index];
        const int what = pick(4);
        bool rewritten = true;
        const SaveReply reply = modify(r.saleId, [&](MemTable &lines) {
            lines.setRecNo(index);
            if (what == 0 && !l.end.isValid()) {
                lines.setFieldValue(u"d_remark", QStringLiteral("改 %1").arg(model.receipts.size()));
                rewritten = false;
            } else if (what == 0 && !model.rows[l.row == kFeeRowId ? 0 : 1].metered) {
                const int months = int(l.qty) % 4 + 1; // another number of months
                l.end = l.start.addMonths(months).addDays(-1);
                l.qty = months;
                lines.setFieldValue(u"enddate", DateText(l.end));
                lines.setFieldValue(u"qty", l.qty);
            } else if (what == 1) { // a price alone keeps the line's place
                l.price += 5;
                lines.setFieldValue(u"price", l.price);
                rewritten = false;
            } else if (what == 2) {
                l.endQty += 1 + pick(9);
                lines.setFieldValue(u"endqty", l.endQty);
            } else {
                lines.setFieldValue(u"d_remark", QStringLiteral("改 %1").arg(model.receipts.size()));
                rewritten = false;
            }
            lines.post();
        });
        ASSERT_TRUE(reply.ok()) << reply.msg.toStdString();
        if (rewritten)
            l.order = model.next();
    }

    void changeState(bool toVoid)
    {
        ChangeRandomReceiptState(model.receipts, toVoid, [this](int n) { return pick(n); }, op);
    }

    void deleteNewest() { DeleteNewestReceipt(model.receipts, op); }

    // Each row's state and the next pick's start, as the program has them.
    QStringList programRows()
    {
        QStringList out = StoredRowStates(db, kRandomHouse);
        PickedLines picked(kRandomHouse);
        const MemTable &l = picked.lines;
        for (int r = 0; r < l.rowCount(); ++r)
            out << QStringLiteral("next %1:%2|%3|%4|%5")
                       .arg(l.value(r, u"housechargeitemid").toLongLong())
                       .arg(l.value(r, u"startdate").toString(), Number(l.value(r, u"startqty").toDouble()),
                            Number(l.value(r, u"qty").toDouble()), Number(l.value(r, u"price").toDouble()));
        return out;
    }

    QStringList modelRows() const
    {
        QStringList out, next;
        for (const ModelRow &row : model.rows) {
            const ModelState s = model.replay(row);
            out << QStringLiteral("%1:%2|%3|%4|%5|%6")
                       .arg(row.id)
                       .arg(s.date.isValid() ? DateText(s.date) : QStringLiteral("null"), Number(s.reading),
                            Number(s.qty), Number(s.price))
                       .arg(s.read ? 1 : 0);
            // the next period starts the day after the paid-up date (start
            // day 1), never before the row's start; a meter from where it
            // stands, its consumption to be read
            const QDate start = s.date.isValid() ? std::max(s.date.addDays(1), QDate(2023, 1, 1)) : QDate(2023, 1, 1);
            next << QStringLiteral("next %1:%2|%3|%4|%5")
                        .arg(row.id)
                        .arg(DateText(start), Number(row.metered ? Model::readingMet(s, row) : s.reading),
                             Number(row.metered ? 0 : s.qty), Number(s.price));
        }
        return out + next;
    }

    Model model;
    QRandomGenerator rng;
};

} // namespace

TEST_F(RowHistoryRandom, TheRowsAndTheNextPickAreTheModelsReplay)
{
    constexpr int kOffices = 100, kActionsEach = 100; // 10,000 actions
    int actions = 0, differences = 0;
    for (int office = 0; office < kOffices && differences == 0; ++office) {
        rng.seed(quint32(20261216 + office));
        startOffice();
        QStringList done;
        for (int a = 0; a < kActionsEach; ++a) {
            const int kind = pick(20);
            QString what;
            if (kind < 7) {
                what = QStringLiteral("save");
                saveReceipt();
            } else if (kind < 11) {
                what = QStringLiteral("edit");
                editRow();
            } else if (kind < 13) {
                what = QStringLiteral("modify");
                modifyReceipt();
            } else if (kind < 15) {
                what = QStringLiteral("void");
                changeState(true);
            } else if (kind < 17) {
                what = QStringLiteral("un-void");
                changeState(false);
            } else if (kind < 19) {
                what = QStringLiteral("delete newest");
                deleteNewest();
            } else {
                what = QStringLiteral("refresh keys");
                ASSERT_EQ(RefreshKeysOrNameCodes(KeyRefreshMode::TableKeys), QString());
            }
            if (HasFatalFailure())
                return;
            done << what;
            ++actions;
            const QStringList program = programRows(), expected = modelRows();
            if (program != expected) {
                ++differences;
                ADD_FAILURE() << "office " << office << " after " << done.join(u", ").toStdString() << "\nprogram: "
                              << program.join(u"; ").toStdString() << "\nmodel:   " << expected.join(u"; ").toStdString();
                break;
            }
        }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GE(actions, kOffices * kActionsEach);
}
