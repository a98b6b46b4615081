#include "receipts/upgrade/earlierstep14.h"

#include "core/db/sqlconnection.h"
#include "core/upgrade/upgradelogfile.h"
#include "core/upgrade/upgradereport.h"
#include "core/util/datetext.h"
#include "receipts/housestate.h"
#include "receipts/itemlines.h"
#include "receipts/lineamount.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cmath>

namespace {

// The versions the upgrade log's entries of that step and of the earlier
// step 13 reached.
constexpr int kEarlierStep14Version = 14;

// What that step wrote of a row it returned to its kept value, and of one
// it returned as the void rule of the builds before version 11 left it.
const QString kReturnedToTheKeptValue = QStringLiteral("（回到房屋资料里收据之后手工设定的值");
const QString kReturnedAsEmptiedAtAVoid = QStringLiteral("（收据全部作废，旧版作废时清空");
const QString kSpeaksOfStep13 = QStringLiteral("第 13 版升级");

// An upgrade's entry in the log: its heading's day and version, the rows
// it changed and listed.
struct LogEntry {
    QDate on;
    int version = 0;
    QStringList changed, listed;
};

QList<LogEntry> EntriesOf(const QString &logText)
{
    QList<LogEntry> out;
    enum { Outside, Heading, Changed, Listed } at = Outside;
    for (const QString &line : logText.split(u'\n')) {
        if (const std::optional<UpgradeLogHeading> h = UpgradeLogHeadingOf(line)) {
            out.append({h->date, h->version, {}, {}});
            at = Heading;
        } else if (line.isEmpty()) {
            at = Outside; // an entry ends at the empty line after it
        } else if (at != Outside && line.startsWith(QStringLiteral("改动的行"))) {
            at = Changed;
        } else if (at != Outside && line.startsWith(QStringLiteral("请核对的行"))) {
            at = Listed;
        } else if (at == Changed) {
            out.last().changed << line;
        } else if (at == Listed) {
            out.last().listed << line;
        }
    }
    return out;
}

// A state as a log line shows it ("无 / 530"), read back.
struct Shown {
    QVariant date, reading;
};
std::optional<Shown> ReadShown(const QString &text)
{
    const QStringList parts = text.split(QStringLiteral(" / "));
    if (parts.size() != 2)
        return std::nullopt;
    bool ok = false;
    const double reading = parts[1].toDouble(&ok);
    if (!ok || !std::isfinite(reading))
        return std::nullopt;
    return Shown{parts[0] == QStringLiteral("无") ? QVariant() : QVariant(parts[0]), reading};
}

// The row's line of that step's changes that returned it to its kept value:
// what it held before and after.
struct Returned {
    Shown before, after;
    QString afterShown;
};
std::optional<Returned> ReturnedIn(const QString &line, const QString &prefix, const QString &why)
{
    const QString rest = line.mid(prefix.size());
    const qsizetype reason = rest.indexOf(why);
    if (reason < 0)
        return std::nullopt;
    const QStringList states = rest.left(reason).split(QStringLiteral(" → "));
    if (states.size() != 2)
        return std::nullopt;
    const std::optional<Shown> before = ReadShown(states[0]), after = ReadShown(states[1]);
    if (!before || !after)
        return std::nullopt;
    return Returned{*before, *after, states[1]};
}

// Whether one of `lines` names the receipt `code` (not as a part of a
// longer code: SK001 is not in SK0010).
bool NamesReceipt(const QStringList &lines, const QString &code)
{
    if (code.isEmpty())
        return false;
    for (const QString &line : lines) {
        for (qsizetype at = line.indexOf(code); at >= 0; at = line.indexOf(code, at + 1)) {
            const qsizetype end = at + code.size();
            const auto part = [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; };
            if ((at == 0 || !part(line[at - 1])) && (end >= line.size() || !part(line[end])))
                return true;
        }
    }
    return false;
}

// Whether a receipt was worked after the day of that upgrade, as the
// operation log tells it; why not where it cannot tell.
struct SinceStep14 {
    enum { Before, After, Unknown } is = Before;
    QString why;
};

class Rejudge {
public:
    Rejudge(SqlConnection &conn, const EarlierStep14 &step14)
        : conn_(conn), step14_(step14), settings_(FolderSettings(conn)), log_(conn), judge_(step14.step13, settings_, log_)
    {
    }

    void run()
    {
        QHash<qint64, QString> codes;
        for (const HouseItem &hi : ItemsWithLines(conn_)) {
            if (!codes.contains(hi.house))
                codes.insert(hi.house, HouseCodeOf(conn_, hi.house));
            house_ = codes.value(hi.house);
            const ItemAtHouse item = ItemOfHouse(conn_, hi.house, hi.item, hi.kind, true);
            for (const Row &r : item.rows)
                row(item, r);
        }
    }

    HouseRowRepair result() const { return out_; }

private:
    // `named`: that step's lines of the row, which name the receipts it saw
    SinceStep14 sinceStep14(const ItemLine &l, const QStringList &named)
    {
        if (const QString clock = log_.clockWentBack(); !clock.isEmpty())
            return {SinceStep14::Unknown, QStringLiteral("操作日志的日期并不随记录先后递增：%1，电脑时钟曾被调回，收据与升级的先后"
                                                         "无法据此判断")
                                              .arg(clock)};
        if (!step14_.on.isValid())
            return {SinceStep14::Unknown, QStringLiteral("升级日志没有该次升级的日期")};
        const OperationLog::ReceiptDay d = log_.dayOf(l);
        if (!d.day.isValid())
            return {SinceStep14::Unknown, QStringLiteral("收据 %1 的日期无法读出").arg(l.billCode)};
        if (d.day > step14_.on)
            return {SinceStep14::After, {}};
        if (d.day == step14_.on) {
            if (NamesReceipt(named, l.billCode))
                return {}; // that step's own line names it: it saw the receipt
            return {SinceStep14::Unknown,
                    QStringLiteral("收据 %1 与该次升级同一天，该次升级的记录没有提到它，看不出它开在升级之前还是之后").arg(l.billCode)};
        }
        if (!d.logged)
            return {SinceStep14::Unknown, QStringLiteral("收据 %1 的日期不能作准（%2），看不出它开在该次升级之前还是之后")
                                              .arg(l.billCode, log_.unloggedWhy())};
        return {};
    }

    void row(const ItemAtHouse &item, const Row &r)
    {
        const QString prefix = QStringLiteral("%1 %2：").arg(house_, item.rowName(r));
        if (step14_.step13.madeAt13) {
            for (const QString &line : step14_.changed)
                if (line.startsWith(prefix))
                    emptiedAtAVoid(item, r, ReturnedIn(line, prefix, kReturnedAsEmptiedAtAVoid));
            return;
        }
        const QString *changedLine = nullptr; // that step changes a row once
        for (const QString &line : step14_.changed)
            if (!changedLine && line.startsWith(prefix))
                changedLine = &line;
        bool listedThen = false;
        QStringList named = changedLine ? QStringList{*changedLine} : QStringList();
        for (const QString &line : step14_.listed) {
            if (!line.startsWith(prefix))
                continue;
            named << line;
            listedThen = listedThen || line.contains(kSpeaksOfStep13);
        }
        // the receipts that upgrade saw, and those worked after it
        ItemAtHouse seen = item;
        seen.lines.clear();
        QList<ItemLine> after;
        QString unknown;
        for (const ItemLine &l : item.lines) {
            const SinceStep14 since = sinceStep14(l, named);
            if (since.is == SinceStep14::After) {
                after << l;
                continue;
            }
            if (since.is == SinceStep14::Unknown && unknown.isEmpty())
                unknown = since.why;
            seen.lines << l;
        }
        if (!changedLine) {
            // left without a line: listed where this build's step lists it
            if (listedThen || !after.isEmpty() || seen.lines.isEmpty())
                return;
            const KeptValueVerdict v = judge_.judge(seen, seen.valid(), r);
            if (v.kind == KeptValueVerdict::Listed)
                out_.list(r.id, judge_.listedLine(house_, item, r, v));
            return;
        }
        const std::optional<Returned> back = ReturnedIn(*changedLine, prefix, kReturnedToTheKeptValue);
        if (!back || seen.lines.isEmpty())
            return; // another change of that step: the rules then and now agree on it
        Row before = r;
        before.endDate = back->before.date;
        before.endQty = back->before.reading;
        const QList<ItemLine> seenValid = seen.valid();
        if (!after.isEmpty()) {
            // the quantity and price it held then: that step returned only a
            // row standing where step 13 put it, with its latest line's
            if (const ItemLine *latest = EarlierStepLatestLine(seenValid, seen.kind)) {
                before.qty = RealNumber(latest->qty).value_or(0);
                before.price = RealNumber(latest->price).value_or(0);
            }
        }
        const KeptValueVerdict v = judge_.judge(seen, seenValid, before);
        if (!after.isEmpty()) {
            movedSince(item, r, *back, v, after);
            return;
        }
        if (StateShown(r.endDate, r.endQty) != back->afterShown)
            return; // set anew since (the house editor): the clerk's
        const QString returned =
            QStringLiteral("%1 %2：此行为 %3，是%4改回的房屋资料保存的值，改回之前为 %5（按有效收据 %6）；")
                .arg(house_, item.rowName(r), back->afterShown, step14Shown(),
                     StateShown(before.endDate, before.endQty), v.latestCode.isEmpty() ? QStringLiteral("无") : v.latestCode);
        if (!unknown.isEmpty()) {
            out_.list(r.id, returned + QStringLiteral("该次升级之后的收据可能已改过此行：%1；未改动，请核对").arg(unknown));
            return;
        }
        switch (v.kind) {
        case KeptValueVerdict::Back:
            return; // this build's step returns it too
        case KeptValueVerdict::Listed:
            out_.list(r.id, returned
                               + QStringLiteral("该值可能被%1改掉，也可能%2；未改动，请核对").arg(judge_.stepShown(), v.doubt));
            return;
        case KeptValueVerdict::None:
            out_.list(r.id, returned + QStringLiteral("本程序的升级不会把它改回；未改动，请核对"));
            return;
        case KeptValueVerdict::ReceiptSince:
            break;
        }
        const Proof proof = proofOfTheReceiptSince(seen, before, v);
        if (!proof.line) {
            out_.list(r.id, returned
                               + QStringLiteral("%1之后有收据按收据重算过此行，但%2；未改动，请核对").arg(judge_.stepShown(), proof.why));
            return;
        }
        SetHouseRowState(conn_, r.id, proof.date, proof.reading, r.qty, r.price);
        out_.changed << QStringLiteral("%1 %2：%3 → %4（按有效收据 %5：它在%6之后从当时的 %7 开出；%8"
                                       "没有看到它，把此行改回了房屋资料保存的值）")
                            .arg(house_, item.rowName(r), back->afterShown, StateShown(proof.date, proof.reading),
                                 proof.line->billCode, judge_.stepShown(), proof.from, step14Shown());
    }

    // A receipt written after the earlier step 13 had the row recomputed:
    // whether the folder proves where it put the row.
    struct Proof {
        std::optional<ItemLine> line; // the receipt's line from the reading or period proposed then
        QString from;                   // that reading or start
        QVariant date, reading;         // what the valid lines give the row
        QString why;                    // why there is no proof
    };
    Proof proofOfTheReceiptSince(const ItemAtHouse &seen, const Row &before, const KeptValueVerdict &v)
    {
        Proof out;
        const QDate step13 = step14_.step13.on;
        QList<ItemLine> then, since;
        for (const ItemLine &l : seen.lines) {
            if (!l.valid)
                continue;
            const OperationLog::ReceiptDay d = log_.dayOf(l);
            if (d.day.isValid() && d.day > step13) {
                if (d.logged) // a bill date typed for it proves nothing
                    since << l;
            } else {
                then << l;
            }
        }
        // where the step left the item, which the entry proposed next
        const ItemLine *stood = EarlierStepLatestLine(then, seen.kind);
        const bool metered = seen.kind == ChargeKind::Metered;
        for (const ItemLine &l : std::as_const(since)) {
            if (!stood)
                break;
            // from where the step left it, not from the kept value
            if (StartsFrom(l, seen.kind, stood->endDate, stood->endQty, settings_)
                && !StartsFrom(l, seen.kind, v.date, v.reading, settings_)) {
                out.line = l;
                out.from = metered ? NumberShown(l.startQty) : DateShown(l.startDate);
                break;
            }
        }
        if (!out.line) {
            out.why = stood ? QStringLiteral("它们都不是从该次升级后的 %1 接着开的（或没有操作日志）")
                                  .arg(metered ? NumberShown(stood->endQty) : DateShown(stood->endDate))
                            : QStringLiteral("该次升级之前没有有效收据");
            return out;
        }
        // what the valid lines give the row: the value it held before
        const RowStateGiven given = WhatTheLinesGiveTheRowAsStored(seen, seen.valid(), before);
        out.date = given.date;
        out.reading = given.reading;
        if (StateShown(out.date, out.reading) != StateShown(before.endDate, before.endQty)) {
            out.why = QStringLiteral("按有效收据此行为 %1，不是改回之前的值").arg(StateShown(out.date, out.reading));
            out.line.reset();
        }
        return out;
    }

    // A receipt worked after that upgrade had the row recomputed: it is where
    // its receipts put it. A line of such a receipt from the value returned,
    // where this build would not have returned it, may have charged from it.
    void movedSince(const ItemAtHouse &item, const Row &r, const Returned &back, const KeptValueVerdict &v,
                    const QList<ItemLine> &after)
    {
        if (v.kind == KeptValueVerdict::Back)
            return;
        for (const ItemLine &l : after) {
            if (!l.valid || !StartsFrom(l, item.kind, back.after.date, back.after.reading, settings_))
                continue;
            out_.list(r.id, QStringLiteral("%1 %2：%3把此行从 %4 改回房屋资料保存的值 %5，而本程序的升级不会"
                                          "这样改回（%6）；此后的收据 %7 从 %8 开出，此行现为 %9；未改动，请核对该收据")
                               .arg(house_, item.rowName(r), step14Shown(), StateShown(back.before.date, back.before.reading),
                                    back.afterShown, Why(v, judge_.stepShown()), l.billCode,
                                    item.kind == ChargeKind::Metered ? NumberShown(l.startQty) : DateShown(l.startDate),
                                    StateShown(r.endDate, r.endQty)));
            return;
        }
    }

    // A folder made at version 13: the void rule of the builds before 11
    // never emptied its rows, so a row that step returned as that rule left
    // it may have been right as it stood.
    void emptiedAtAVoid(const ItemAtHouse &item, const Row &r, const std::optional<Returned> &back)
    {
        if (!back || StateShown(r.endDate, r.endQty) != back->afterShown)
            return;
        out_.list(r.id, QStringLiteral("%1 %2：此行为 %3，是%4当作旧版作废时清空的行从 %5 改成的；这个文件夹是第 13 版新建的，"
                                      "旧版的作废规则从未在它上面运行，原来的 %5 也可能是对的；未改动，请核对")
                           .arg(house_, item.rowName(r), back->afterShown, step14Shown(),
                                StateShown(back->before.date, back->before.reading)));
    }

    // "第 14 版升级（2024-07-01）".
    QString step14Shown() const { return UpgradeShown(kEarlierStep14Version, step14_.on); }

    static QString Why(const KeptValueVerdict &v, const QString &step)
    {
        switch (v.kind) {
        case KeptValueVerdict::Listed:
            return QStringLiteral("该值可能被%1改掉，也可能%2").arg(step, v.doubt);
        case KeptValueVerdict::ReceiptSince:
            return QStringLiteral("%1之后已有收据按收据重算过此行").arg(step);
        default:
            return QStringLiteral("按本程序的规则看不出该值被%1改掉").arg(step);
        }
    }

    SqlConnection &conn_;
    EarlierStep14 step14_;
    HouseStateSettings settings_;
    OperationLog log_;
    KeptValueJudge judge_;
    QString house_;
    HouseRowRepair out_;
};

// The rows whose kept value is known and is what they hold.
const QString kRowsAtTheirBase = QStringLiteral(
    "select h.houseid,h.chargeitemid,h.enddate,h.endqty,e.enddate,e.endqty from aa_housechargeitem h "
    "inner join aa_housechargeitem_base e on e.housechargeitemid=h.housechargeitemid where e.known<>0");

// The items (house, item) with a row that holds its kept value.
QSet<QPair<qint64, qint64>> ItemsWithARowAtItsKeptValue(SqlConnection &conn)
{
    QSet<QPair<qint64, qint64>> items;
    SqlQuery q = conn.query(kRowsAtTheirBase);
    while (q.next())
        if (StateShown(q.value(2), q.value(3)) == StateShown(q.value(4), q.value(5)))
            items.insert({q.intValue(0), q.intValue(1)});
    return items;
}

} // namespace

EarlierStep14 EarlierStep14OfLog(const QString &logText, bool unknownBases)
{
    const QList<LogEntry> entries = EntriesOf(logText);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].version != kEarlierStep14Version)
            continue;
        EarlierStep14 out{true, entries[i].on, {}, entries[i].changed, entries[i].listed};
        if (i + 1 < entries.size()) {
            if (entries[i + 1].version == kEarlierHouseRowsRepairVersion)
                out.step13 = {true, entries[i + 1].on, false};
        } else {
            out.step13 = {unknownBases, {}, !unknownBases};
        }
        return out;
    }
    return {};
}

EarlierStep14 EarlierStep14Of(SqlConnection &conn)
{
    // entries waiting for the log and kept in the database are newer than
    // those the file holds (a start that wrote them and ended before noting
    // it left them in both)
    return EarlierStep14OfLog(UpgradeLogEvidence(conn), HasBasesOfUnknownState(conn));
}

HouseRowRepair RepairWhatTheEarlierStep14Did(SqlConnection &conn, const EarlierStep14 &step14)
{
    if (!step14.ran || (!step14.step13.ran && !step14.step13.madeAt13))
        return {};
    Rejudge rejudge(conn, step14);
    rejudge.run();
    return rejudge.result();
}

HouseRowRepair ListWhereTheEarlierStep14LeftNoEntry(SqlConnection &conn)
{
    HouseRowRepair out;
    QStringList covered, houses;
    QList<qint64> rowIds;
    QHash<qint64, QString> codes;
    // only an item with a row at its kept value can hold such a row: the
    // lines of the others are not read
    const QSet<QPair<qint64, qint64>> atKeptValue = ItemsWithARowAtItsKeptValue(conn);
    for (const HouseItem &hi : ItemsWithLines(conn)) {
        if (!atKeptValue.contains({hi.house, hi.item}))
            continue;
        const ItemAtHouse item = ItemOfHouse(conn, hi.house, hi.item, hi.kind, true);
        const QList<ItemLine> valid = item.valid();
        for (const Row &r : item.rows) {
            // where that step would have put it: the value kept for it, which
            // its receipts do not give
            if (!r.baseKnown || StateShown(r.endDate, r.endQty) != StateShown(r.baseDate, r.baseQty))
                continue;
            const RowStateGiven given = WhatTheLinesGiveTheRowAsStored(item, valid, r);
            if (StateShown(given.date, given.reading) == StateShown(r.endDate, r.endQty))
                continue;
            if (!codes.contains(hi.house)) {
                codes.insert(hi.house, HouseCodeOf(conn, hi.house));
                houses << codes.value(hi.house);
            }
            covered << QStringLiteral("%1 %2（此行为 %3，按有效收据为 %4）")
                           .arg(codes.value(hi.house), item.rowName(r), StateShown(r.endDate, r.endQty),
                                StateShown(given.date, given.reading));
            rowIds << r.id;
        }
    }
    if (covered.isEmpty())
        return out;
    const QString why =
        QStringLiteral("没有找到数据升级到第 14 版的记录（%1，数据库里也没有）：这个文件夹若是升级到第 14 版的，"
                       "无法核对那次升级是否把收据之后已按收据重算过的行改回了房屋资料里保存的值")
            .arg(QFileInfo::exists(UpgradeLogPath()) ? QStringLiteral("升级日志文件里没有这一条")
                                                     : QStringLiteral("升级日志文件不在"));
    const QString line = QStringLiteral("%1；可能涉及的行（此行为房屋资料里保存的值，有效收据给出的是另一个值）：%2；未改动，请核对")
                             .arg(why, covered.join(QStringLiteral("、")));
    // each row's mark: its own part of the line, and where the whole line is
    QList<QPair<qint64, QString>> marks;
    for (qsizetype i = 0; i < rowIds.size(); ++i)
        marks.append({rowIds[i], QStringLiteral("%1：此行为房屋资料里保存的值，有效收据给出的是另一个值；%2（共 %3 行，全部见 帮助 → 升级日志）；"
                                                "未改动，请核对")
                                     .arg(covered[i], why)
                                     .arg(rowIds.size())});
    out.listMany(line, marks, houses);
    return out;
}
