/*
 * Keeps the report of the latest upgrade as one JSON row in xt_accountset, turns it into the
 * upgrade log entry and the login notice, and removes it once both are done. StoreUpgradeReport
 * runs inside the upgrade's transaction, merges any report still waiting, and copies the entry
 * into xt_upgradelog where that table exists. WritePendingUpgradeLog later copies the waiting
 * entry into the log file and empties it, while PendingUpgradeNotice and MarkUpgradeNoticeShown
 * drive the notice. Because SaveReport deletes the row once the notice is shown and the entry is
 * empty, whichever of the two finishes last removes it. UpgradeLogEvidence puts entries the
 * database holds in front of the file's text.
 */
#include "core/upgrade/upgradereport.h"

#include "core/db/numbering.h"
#include "core/db/sqlconnection.h"
#include "core/upgrade/upgradelogfile.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

const QString kReportKey = QStringLiteral("upgradenotice");

// The stored report: the notice's counts and backup, the log entry while it
// is not in the log yet, and whether the notice was shown.
struct StoredReport {
    // Other values are read into this report and written back to the row it names.
    qlonglong rowId = 0; // 0: no row
    int version = 0;
    int changed = 0;
    int listed = 0;
    int earlierMarked = 0;
    QString backupFile;
    QString entry;
    bool shown = false;

    // The JSON keys are the ones ReadReport reads. The key "earlier" stands for earlierMarked.
    QString json() const
    {
        return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("version"), version},
                                                           {QStringLiteral("changed"), changed},
                                                           {QStringLiteral("listed"), listed},
                                                           {QStringLiteral("earlier"), earlierMarked},
                                                           {QStringLiteral("backup"), backupFile},
                                                           {QStringLiteral("entry"), entry},
                                                           {QStringLiteral("shown"), shown}})
                                     .toJson(QJsonDocument::Compact));
    }
};

// If several rows carry the key, only the lowest id is used. No row gives defaults with rowId 0. A
// value that is not a JSON object gives an empty object, so every field reads as 0, empty or
// false.
StoredReport ReadReport(SqlConnection &data)
{
    StoredReport r;
    SqlQuery q = data.query(QStringLiteral("select accountsetid,cfgvalues from xt_accountset where typeflag=1 and "
                                           "cfgkey=? order by accountsetid limit 1"),
                            {kReportKey});
    if (!q.next())
        return r;
    r.rowId = q.intValue(0);
    const QJsonObject o = QJsonDocument::fromJson(q.textValue(1).toUtf8()).object();
    r.version = o.value(QStringLiteral("version")).toInt();
    r.changed = o.value(QStringLiteral("changed")).toInt();
    r.listed = o.value(QStringLiteral("listed")).toInt();
    r.earlierMarked = o.value(QStringLiteral("earlier")).toInt();
    r.backupFile = o.value(QStringLiteral("backup")).toString();
    r.entry = o.value(QStringLiteral("entry")).toString();
    r.shown = o.value(QStringLiteral("shown")).toBool();
    return r;
}

// Writes the report back, or removes its row once nothing of it waits.
void SaveReport(SqlConnection &data, const StoredReport &r)
{
    // Nothing waits once the notice is shown and the entry is in the log, so the row is dropped
    // instead of being saved.
    if (r.shown && r.entry.isEmpty()) {
        data.exec(QStringLiteral("delete from xt_accountset where accountsetid=?"), {r.rowId});
        return;
    }
    if (r.rowId != 0) {
        data.exec(QStringLiteral("update xt_accountset set cfgvalues=? where accountsetid=?"), {r.json(), r.rowId});
        return;
    }
    // the key counter of a folder an earlier build left may lag behind its
    // rows: the report never fails the upgrade on a taken key
    qint64 key = NextTableKey(data, QStringLiteral("xt_accountset"));
    const qint64 largest = data.scalar(QStringLiteral("select ifnull(max(accountsetid),0) from xt_accountset")).toLongLong();
    // For example, if the counter gives 8 but rows reach 12, the key becomes 13 and the counter is
    // set to 13, so the next key handed out comes after it.
    if (key <= largest) {
        key = largest + 1;
        data.exec(QStringLiteral("update xt_tablekey set maxkey=? where tablename='xt_accountset'"), {key});
    }
    data.exec(QStringLiteral("insert into xt_accountset(accountsetid,cfgkey,name,cfgvalues,typeflag,remark) "
                             "values(?,?,?,?,1,?)"),
              {key, kReportKey, QStringLiteral("数据升级报告"), r.json(),
               QStringLiteral("最近一次数据升级的结果：写入升级日志并在登陆后提示一次，之后删除")});
}

bool HasKeptLog(SqlConnection &data)
{
    // The table exists only in databases whose schema already has it, so its presence is checked
    // instead of assumed.
    return data.scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name='xt_upgradelog'"))
               .toLongLong()
           > 0;
}

// The house a line speaks of: its first word ("6-101 停车费…", "6-101：…").
QString HouseOfLine(const QString &line)
{
    // "6-101 停车费" and "6-101：…" both give "6-101". A line with neither a space nor a full-width
    // colon gives the whole line.
    qsizetype end = 0;
    while (end < line.size() && line[end] != u' ' && line[end] != u'：')
        ++end;
    return line.left(end);
}

// The houses of a line not shown: those it says it covers, else its first word.
void AddLines(QString &text, const QString &heading, const QStringList &lines, qsizetype shown,
              const QHash<qsizetype, QStringList> &housesOf = {})
{
    if (lines.isEmpty()) {
        text += heading + QStringLiteral("：无\n");
        return;
    }
    // The count in the heading is of all lines, including those not printed.
    text += QStringLiteral("%1（%2 行）：\n").arg(heading).arg(lines.size());
    for (qsizetype i = 0; i < lines.size() && i < shown; ++i)
        text += lines[i] + u'\n';
    if (lines.size() <= shown)
        return;
    QStringList houses;
    QSet<QString> seen;
    // Houses are kept once each, in the order first seen, and empty names are dropped. Lines the
    // report gives house lists for use those lists; the rest use their first word.
    for (qsizetype i = shown; i < lines.size(); ++i)
        for (const QString &house : housesOf.contains(i) ? housesOf.value(i) : QStringList{HouseOfLine(lines[i])})
            if (!house.isEmpty() && !seen.contains(house)) {
                seen.insert(house);
                houses << house;
            }
    text += QStringLiteral("……另有 %1 行未在此逐行列出：在 收据开单 和 业主资料 中选到该户时逐行显示要核对什么，"
                           "共 %2 户：%3\n")
                .arg(lines.size() - shown)
                .arg(houses.size())
                .arg(houses.join(QStringLiteral("、")));
}

} // namespace

QString UpgradeLogEntryText(const UpgradeReport &report)
{
    QString text = QStringLiteral("%1 数据升级到第 %2 版：\n")
                       .arg(report.date.toString(QStringLiteral("yyyy-MM-dd")))
                       .arg(report.version);
    text += report.backupFile.isEmpty()
                ? QStringLiteral("升级前未备份数据。\n")
                : QStringLiteral("升级前的数据已备份到：%1\n").arg(QDir::toNativeSeparators(report.backupFile));
    for (const QString &line : report.work)
        text += line + u'\n';
    // Passing the full size as the limit prints every changed line, so only listed lines are ever
    // summarised.
    AddLines(text, QStringLiteral("改动的行"), report.changed, report.changed.size());
    AddLines(text, QStringLiteral("请核对的行"), report.listed, kListedRowsShown, report.housesOfListed);
    return text;
}

void StoreUpgradeReport(SqlConnection &data, const UpgradeReport &report)
{
    StoredReport r = ReadReport(data);
    const QString entry = UpgradeLogEntryText(report);
    // Each entry ends in "\n", so joining with another "\n" leaves an empty line between the new
    // entry and the older ones. For example, waiting A and new B give "B\n\nA".
    r.entry = r.entry.isEmpty() ? entry : entry + u'\n' + r.entry; // newest first, as the log has them
    r.version = report.version;
    // the notice counts this upgrade alone: an earlier notice never shown
    // speaks of rows this upgrade may have judged again (its entry stays)
    r.changed = int(report.changed.size());
    r.listed = report.listedRowCount();
    r.earlierMarked = report.earlierMarked;
    r.backupFile = report.backupFile;
    // Clearing shown makes the notice due again even if an earlier one was shown.
    r.shown = false;
    SaveReport(data, r);
    // The kept table gets this upgrade's entry only, not the merged text.
    if (HasKeptLog(data))
        data.exec(QStringLiteral("insert into xt_upgradelog(upgradedate,version,entry) values(?,?,?)"),
                  {report.date.toString(QStringLiteral("yyyy-MM-dd")), report.version, entry});
}

QString KeptUpgradeLogEntries(SqlConnection &data)
{
    if (!HasKeptLog(data))
        return {};
    QStringList entries;
    // The highest id comes first, which is the newest-first order the other entry lists use.
    SqlQuery q = data.query(QStringLiteral("select entry from xt_upgradelog order by upgradelogid desc"));
    while (q.next())
        entries << q.textValue(0);
    return entries.join(u'\n');
}

QString UpgradeLogEvidence(SqlConnection &data)
{
    // An unreadable or missing file gives empty text, so every database entry counts as missing.
    const QString log = UpgradeLogText();
    QStringList missing; // newest first
    // An entry counts as present only if the file holds it word for word. Duplicates between the
    // waiting and the kept entries are added once, waiting first.
    const auto add = [&](const QString &entries) {
        for (const QString &entry : SplitUpgradeLogEntries(entries))
            if (!log.contains(entry) && !missing.contains(entry))
                missing << entry;
    };
    add(WaitingUpgradeLogEntries(data));
    add(KeptUpgradeLogEntries(data));
    if (missing.isEmpty())
        return log;
    return missing.join(u'\n') + u'\n' + log;
}

QStringList SplitUpgradeLogEntries(const QString &entries)
{
    QStringList out;
    for (const QString &line : entries.split(u'\n')) {
        // A heading line opens a new entry, and lines before the first heading have nowhere to go
        // and are dropped.
        if (UpgradeLogHeadingOf(line))
            out << QString();
        // An empty line is not copied once the entry already ends in a newline.
        if (!out.isEmpty() && !(line.isEmpty() && out.last().endsWith(u'\n')))
            out.last() += line + u'\n';
    }
    for (QString &e : out)
        while (e.endsWith(QStringLiteral("\n\n")))
            e.chop(1);
    return out;
}

bool WritePendingUpgradeLog(SqlConnection &data, QString *error)
{
    try {
        StoredReport r = ReadReport(data);
        if (r.rowId == 0 || r.entry.isEmpty())
            return true;
        // a start that wrote the entry and ended before noting it
        if (!UpgradeLogText().contains(r.entry) && !AddUpgradeLogEntry(r.entry, error))
            return false;
        SqlTransaction tx(data);
        // The row is read again inside the transaction, so a change made after the first read,
        // such as the notice being marked shown, is kept when the entry is cleared.
        r = ReadReport(data);
        r.entry.clear();
        // If the notice was already shown, clearing the entry makes SaveReport delete the row.
        SaveReport(data, r);
        tx.commit();
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

QString WaitingUpgradeLogEntries(SqlConnection &data) { return ReadReport(data).entry; }

UpgradeNotice PendingUpgradeNotice(SqlConnection &data)
{
    const StoredReport r = ReadReport(data);
    UpgradeNotice n;
    // There is no notice without a row; a row whose notice was shown stays only while its entry
    // still waits.
    n.due = r.rowId != 0 && !r.shown;
    n.version = r.version;
    n.changed = r.changed;
    n.listed = r.listed;
    n.earlierMarked = r.earlierMarked;
    n.backupFile = r.backupFile;
    return n;
}

void MarkUpgradeNoticeShown(SqlConnection &data)
{
    SqlTransaction tx(data);
    StoredReport r = ReadReport(data);
    if (r.rowId == 0)
        return;
    r.shown = true;
    // If the entry is already in the log, this save deletes the row.
    SaveReport(data, r);
    tx.commit();
}

QString UpgradeNoticeText(const UpgradeNotice &notice)
{
    QString text = QStringLiteral("数据已升级到第 %1 版。升级改动了 %2 行记录").arg(notice.version).arg(notice.changed);
    if (notice.listed > 0) {
        text += QStringLiteral("，另有 %1 行列出请核对").arg(notice.listed);
        if (notice.earlierMarked > 0)
            text += QStringLiteral("（其中 %1 行是之前的升级列出的）").arg(notice.earlierMarked);
        text += QStringLiteral("：每一行都已标记，在 收据开单、修改单据、批量导入收据 和 业主资料 中用到该行时显示要核对什么，"
                               "核对后按“已核对”；改了什么、列出了什么，见 帮助 → 升级日志。");
    } else {
        text += QStringLiteral("，没有要核对的行；改了什么，见 帮助 → 升级日志。");
    }
    if (!notice.backupFile.isEmpty())
        text += QStringLiteral("升级前的数据已备份到：%1").arg(QDir::toNativeSeparators(notice.backupFile));
    // The caller fills in this reason; the notice still appears with it, since the entry is
    // written at the next start.
    if (!notice.logUnwritten.isEmpty())
        text += QStringLiteral("\n但升级日志未能写入（下次启动时再写）：") + notice.logUnwritten;
    return text;
}
