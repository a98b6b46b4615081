#include "receipts/upgrade/earlierlistings.h"

#include "core/db/sqlconnection.h"
#include "core/upgrade/upgradedatabase.h"
#include "core/upgrade/upgradelogfile.h"
#include "core/upgrade/upgradereport.h"
#include "receipts/listedrows.h"
#include "receipts/upgrade/earlierbuildsleft.h"
#include "receipts/upgrade/earlierstep14.h"
#include "receipts/upgrade/rowsfromreceipts.h"
#include "receipts/upgrade/unnamedlines.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString kNames = QStringLiteral(
    "select h.housechargeitemid,h.houseid,a.tablecode,c.name,h.remark,h.chargeitemid from aa_housechargeitem h "
    "inner join aa_house a on a.houseid=h.houseid inner join aa_chargeitem c on c.chargeitemid=h.chargeitemid "
    "order by h.houseid,h.chargeitemid,h.housechargeitemid");
const QString kListedHeading = QStringLiteral("请核对的行（");
const QString kNotShown = QStringLiteral("……另有 ");

// The listed lines of an entry of the log (under "请核对的行（N 行）：").
QStringList ListedLinesOf(const QString &entry)
{
    QStringList out;
    bool listed = false;
    for (const QString &line : entry.split(u'\n')) {
        if (line.startsWith(kListedHeading)) {
            listed = true;
        } else if (line.isEmpty() || line.startsWith(kNotShown) || line.startsWith(QStringLiteral("改动的行"))) {
            listed = false;
        } else if (listed) {
            out << line;
        }
    }
    return out;
}

// The row a piece of a list names after its last "：" outside brackets
// ("…另一个值）：4-107 水费（此行为 …）" names "4-107 水费"; "6-101 停车费（第 2 行）
// （…）" the second row of 6-101's 停车费); 0 where it names none the folder holds.
qint64 RowNamedAtTheEnd(const QString &piece, const ListedNames &names)
{
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        if (piece[i] == u'（')
            ++depth;
        else if (piece[i] == u'）')
            --depth;
        else if (piece[i] == u'：' && depth == 0)
            start = i + 1;
    }
    const QString named = piece.mid(start);
    const qsizetype open = named.indexOf(u'（');
    if (open < 0)
        return names.rows.value(named);
    if (const qsizetype close = named.indexOf(u'）', open); close > 0)
        if (const qint64 row = names.rows.value(named.left(close + 1)))
            return row;
    return names.rows.value(named.left(open));
}

// The part of a line that names `name` ("4-107 水费（此行为 无 / 5，按有效收据为
// 无 / 530）"), up to its closing bracket; empty when it does not name it so.
QString PartNaming(const QString &line, const QString &name)
{
    qsizetype at = 0;
    while ((at = line.indexOf(name + u'（', at)) >= 0) {
        const bool starts = at == 0 || line[at - 1] == u'：' || line[at - 1] == u'、';
        if (starts) {
            int depth = 0;
            for (qsizetype i = at + name.size(); i < line.size(); ++i) {
                if (line[i] == u'（')
                    ++depth;
                else if (line[i] == u'）' && --depth == 0)
                    return line.mid(at, i + 1 - at);
            }
            return {};
        }
        at += name.size();
    }
    return {};
}

// The same for whichever of the names of `row` the line uses.
QString PartNaming(const QString &line, const ListedNames &names, qint64 row)
{
    QString longest;
    for (const QString &name : names.namesOfRow.value(row))
        if (const QString part = PartNaming(line, name); part.size() > longest.size())
            longest = part;
    return longest;
}

// The words of a row covered by a line of many rows: its part, the line's
// reason (what stands before the list, cut short) and where the whole is;
// `covered` 0: the count is not known.
QString WordsOfCoveredRow(const QString &line, const QString &part, qsizetype covered, const QString &upgrade)
{
    qsizetype listAt = line.indexOf(part);
    QString reason = line.left(listAt);
    while (!reason.isEmpty() && (reason.endsWith(u'：') || reason.endsWith(u'、') || reason.endsWith(u'；')))
        reason.chop(1);
    if (const qsizetype cut = reason.lastIndexOf(u'；'); cut > 0)
        reason = reason.left(cut); // the reason itself, without the heading of the list
    constexpr qsizetype kReasonChars = 150;
    if (reason.size() > kReasonChars)
        reason = reason.left(kReasonChars - 1) + u'…';
    const QString many = covered > 0 ? QStringLiteral(" %1 行").arg(covered) : QStringLiteral("多行");
    return QStringLiteral("%1：%2列出的%3之一：%4（全文见 帮助 → 升级日志）；未改动，请核对").arg(part, upgrade, many, reason);
}

// The line's head: what stands before its first "："; a row's or a house's name.
QString HeadOf(const QString &line)
{
    const qsizetype colon = line.indexOf(u'：');
    return colon < 0 ? QString() : line.left(colon);
}

QString UpgradeOfEntry(const UpgradeLogHeading &h)
{
    return QStringLiteral("第 %1 版升级（%2）").arg(h.version).arg(h.date.toString(QStringLiteral("yyyy-MM-dd")));
}

// The version a folder was upgraded from, as an entry's backup names it
// ("…_升级前备份_第16版_…"); 0 where it names none.
int UpgradedFrom(const QString &entry)
{
    static const QRegularExpression kFrom(QStringLiteral("升级前备份_第(\\d+)版"));
    const QRegularExpressionMatch m = kFrom.match(entry);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

bool StoodAt16Or17(int version)
{
    return version >= kEarlierBuildsListedVersion && version < kListingsMarkedSinceVersion;
}

} // namespace

ListedNames ListedNames::of(SqlConnection &conn)
{
    struct R {
        qint64 id, house, item;
        QString code, name, remark;
    };
    QList<R> rows;
    {
        SqlQuery q = conn.query(kNames);
        while (q.next())
            rows.append({q.intValue(0), q.intValue(1), q.intValue(5), q.textValue(2), q.textValue(3), q.textValue(4)});
    }
    ListedNames out;
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype end = i;
        while (end < rows.size() && rows[end].house == rows[i].house && rows[end].item == rows[i].item)
            ++end;
        out.houses.insert(rows[i].code, rows[i].house);
        for (qsizetype k = i; k < end; ++k) {
            const R &r = rows[k];
            if (end - i == 1) {
                out.addRow(QStringLiteral("%1 %2").arg(r.code, r.name), r.id);
                continue;
            }
            out.addRow(QStringLiteral("%1 %2（第 %3 行）").arg(r.code, r.name).arg(k - i + 1), r.id);
            if (!r.remark.isEmpty())
                out.addRow(QStringLiteral("%1 %2（第 %3 行，%4）").arg(r.code, r.name).arg(k - i + 1).arg(r.remark), r.id);
        }
        i = end;
    }
    return out;
}

LineMarks MarksOfListedLine(const QString &line, const ListedNames &names, const QString &upgrade)
{
    LineMarks out;
    const QString head = HeadOf(line);
    if (const auto row = names.rows.constFind(head); row != names.rows.constEnd()) {
        out.rows.append({*row, QStringLiteral("%1列出：%2").arg(upgrade, line)});
        return out;
    }
    if (const auto house = names.houses.constFind(head); house != names.houses.constEnd()) {
        out.houses.append({*house, QStringLiteral("%1列出：%2").arg(upgrade, line)});
        return out;
    }
    // a line covering many rows: "…：4-107 水费（…）、4-108 水费（…）；…"
    QList<QPair<qint64, QString>> parts;
    for (const QString &piece : line.split(u'、')) {
        const qint64 row = RowNamedAtTheEnd(piece, names);
        if (row == 0)
            continue;
        if (const QString part = PartNaming(line, names, row); !part.isEmpty())
            parts.append({row, part});
    }
    // (how many rows the line covers is not told: some may be gone)
    for (const auto &[id, part] : std::as_const(parts))
        out.rows.append({id, WordsOfCoveredRow(line, part, 0, upgrade)});
    return out;
}

void MarkWhatEarlierUpgradesListed(SqlConnection &conn)
{
    const int from = StoredDatabaseVersion(conn);
    const ListedNames names = ListedNames::of(conn);
    const QStringList entries = SplitUpgradeLogEntries(UpgradeLogEvidence(conn));
    QSet<qint64> rowsMarked, housesMarked; // each once, whatever the lines that name it
    int unknown = 0;
    bool entryOf16Or17 = false;
    int upgradedTo18From = 0;
    QSet<QString> seen; // an entry both in the file and the database is read once
    for (const QString &entry : entries) {
        const std::optional<UpgradeLogHeading> h = UpgradeLogHeadingOf(entry.section(u'\n', 0, 0));
        if (!h || seen.contains(entry))
            continue;
        seen.insert(entry);
        if (h->version == kListingsMarkedSinceVersion && upgradedTo18From == 0)
            upgradedTo18From = UpgradedFrom(entry);
        if (h->version >= kListingsMarkedSinceVersion)
            continue; // its upgrade marked what it listed
        // what the upgrades to 13 and 14 listed was judged again by the steps
        // after them (14 judges 13's rows, 16 what the step of 14 did)
        if (h->version <= kHouseRowsFromReceiptsVersion)
            continue;
        entryOf16Or17 = entryOf16Or17 || StoodAt16Or17(h->version);
        const QString upgrade = UpgradeOfEntry(*h);
        for (const QString &line : ListedLinesOf(entry)) {
            const LineMarks m = MarksOfListedLine(line, names, upgrade);
            if (m.rows.isEmpty() && m.houses.isEmpty()) {
                ++unknown;
                continue;
            }
            MarkListedHouseRows(conn, m.rows, kEarlierListingsMarkedVersion, h->date);
            MarkListedHouses(conn, m.houses, kEarlierListingsMarkedVersion, h->date);
            for (const auto &[id, words] : m.rows)
                rowsMarked.insert(id);
            for (const auto &[id, words] : m.houses)
                housesMarked.insert(id);
        }
    }
    const int marked = int(rowsMarked.size() + housesMarked.size());
    if (marked > 0)
        NoteUpgradeWork(QStringLiteral("之前的升级列出请核对、当时未能标记的 %1 行已标记：在 收据开单、修改单据、批量导入收据 和 "
                                       "业主资料 中用到该行时显示当时列出的内容")
                            .arg(marked));
    if (unknown > 0)
        NoteUpgradeWork(QStringLiteral("之前的升级列出的 %1 行在现在的数据里找不到对应的房屋或收费项目行（已删除或改了门牌号），未标记")
                            .arg(unknown));
    NoteUpgradeRowsListed(marked, marked);

    // the upgrade to 16 or 17 ran here and its entry is nowhere: its checks again
    const bool ranThere = StoodAt16Or17(from) || (from == kListingsMarkedSinceVersion && StoodAt16Or17(upgradedTo18From));
    if (ranThere && !entryOf16Or17) {
        HouseRowRepair again = ListRowsOfUnnamedLines(conn);
        again.add(ListWhereTheEarlierStep14LeftNoEntry(conn));
        again.notes.prepend(
            QStringLiteral("没有找到数据升级到第 16 版或第 17 版的记录（%1，数据库里也没有）：那次升级列出请核对的行无从读出，"
                           "按那次升级的核对重新查出，列在下面并已标记")
                .arg(QFileInfo::exists(UpgradeLogPath()) ? QStringLiteral("升级日志文件里没有这一条")
                                                         : QStringLiteral("升级日志文件不在")));
        NoteHouseRowRepair(conn, again, kEarlierListingsMarkedVersion, true);
    }

    // marks of 18 that hold a whole line of many rows: the row's own words
    QList<QPair<qint64, QString>> cut;
    {
        SqlQuery q = conn.query(QStringLiteral("select housechargeitemid,listing from aa_housechargeitem_listed "
                                               "where length(listing)>?"),
                                {kMarkChars});
        while (q.next())
            cut.append({q.intValue(0), q.textValue(1)});
    }
    for (const auto &[id, listing] : std::as_const(cut)) {
        QStringList words;
        for (const QString &line : listing.split(u'\n')) {
            const QString part = line.size() > kMarkChars ? PartNaming(line, names, id) : QString();
            words << (part.isEmpty() ? MarkWords(line)
                                     : WordsOfCoveredRow(line, part, 0,
                                                         QStringLiteral("第 %1 版升级").arg(kListingsMarkedSinceVersion)));
        }
        conn.exec(QStringLiteral("update aa_housechargeitem_listed set listing=? where housechargeitemid=?"),
                  {words.join(u'\n'), id});
    }
}
