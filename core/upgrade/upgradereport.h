#pragma once
// What an upgrade did, for the office: its entry in the upgrade log (升级日志)
// and the notice at the first login after it.
//
// The upgrade stores its report in the main database inside its own
// transaction (xt_accountset, typeflag 1, cfgkey 'upgradenotice': a system
// value beside 'dbver'), so that the report exists exactly when the upgrade
// committed, whatever ends the process afterwards. The log entry is written
// from it after the commit, and again at the next start when that did not
// happen (a log that already holds the entry is not written twice); the
// notice is shown at the first login after the upgrade, also when the start
// that upgraded ended before anybody logged in. The row goes once its entry
// is in the log and its notice has been shown.
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

class SqlConnection;

// One upgrade's work as the step hooks noted it.
struct UpgradeReport {
    QDate date;
    int version = 0;     // the version reached
    QString backupFile;  // full path of the backup written before the steps; empty when none was
    QStringList work;    // NoteUpgradeWork
    QStringList changed; // NoteUpgradeRowChanged
    QStringList listed;  // NoteUpgradeRowListed
    // the houses a listed line speaks of, by its place in `listed`, where the
    // line says (one covering the rows of many houses); else its first word
    QHash<qsizetype, QStringList> housesOfListed;
    // the rows (and whole houses) the listed lines cover and mark; -1: one
    // per line
    int rowsListed = -1;
    // the rows and houses this upgrade marked that earlier upgrades listed
    int earlierMarked = 0;
    int listedRowCount() const { return rowsListed >= 0 ? rowsListed : int(listed.size()); }
};

// The entry's text, every line ending in "\n":
//   2024-05-15 数据升级到第 13 版：
//   升级前的数据已备份到：<backup>
//   <the work lines>
//   改动的行（2 行）：
//   <one line per row changed>
//   请核对的行（1 行）：
//   <one line per row listed>
// A heading without rows reads "改动的行：无" / "请核对的行：无"; without a
// backup the second line reads "升级前未备份数据。". Of more rows listed
// than kListedRowsShown the first are shown and one line names the houses
// of the others ("……另有 39800 行未在此逐行列出：…共 19900 户：6-101、…"):
// every listed row is marked where it is charged, with its line (the
// receipts' listedrows.h), so the entry stays one that can be read.
inline constexpr qsizetype kListedRowsShown = 200;
QString UpgradeLogEntryText(const UpgradeReport &report);

// Stores the report of the upgrade under way on `data` (inside its
// transaction): a report still waiting from an earlier upgrade is merged
// into it (an entry not yet in the log kept after the new one; the notice
// counts this upgrade's rows alone), and its entry is kept in the database
// (KeptUpgradeLogEntries) where the database has the table. Raises SqlError.
void StoreUpgradeReport(SqlConnection &data, const UpgradeReport &report);

// Writes the waiting report's entry into the upgrade log when it is not
// there yet (AddUpgradeLogEntry) and notes that it is. False, with the
// reason, when the log cannot be written (the entry waits for the next
// start); true when nothing waits. Raises nothing.
bool WritePendingUpgradeLog(SqlConnection &data, QString *error = nullptr);

// The entries of upgrades that wait in the database for the upgrade log (not
// written into it yet), newest first; "" when none waits. Raises SqlError.
QString WaitingUpgradeLogEntries(SqlConnection &data);

// The entries the database keeps of every upgrade this build and later ones
// made (xt_upgradelog: a backup and a restore carry them, where the log file
// beside the program stays behind), newest first; "" when none or the
// database has no such table yet. Raises SqlError.
QString KeptUpgradeLogEntries(SqlConnection &data);

// The upgrade log as evidence of what earlier upgrades of this folder did:
// the entries waiting for the log and those kept in the database that the
// log file does not hold (a file lost or replaced, a restore onto another
// installation), newest first, before the file's own text. Raises SqlError.
QString UpgradeLogEvidence(SqlConnection &data);

// The entries of a log's text (each from its heading "… 数据升级到第 N 版："
// to the line before the next, ending in one "\n"); text before the first
// heading is left out.
QStringList SplitUpgradeLogEntries(const QString &entries);

// The notice of the upgrades since the last one shown.
struct UpgradeNotice {
    bool due = false;
    int version = 0;
    int changed = 0;
    int listed = 0;        // rows and houses listed, each marked where it is charged
    int earlierMarked = 0; // of those, listed by earlier upgrades and marked by this one
    QString backupFile;
    // why the entry is not in the upgrade log yet (WritePendingUpgradeLog's
    // reason: "无法写入“TP_updatelog22.1.txt”：磁盘空间不足"); empty when it is
    QString logUnwritten;
};

// The waiting notice (due false when there is none or it was shown).
// Raises SqlError.
UpgradeNotice PendingUpgradeNotice(SqlConnection &data);
// Notes the notice as shown (the row goes when its entry is in the log).
// Raises SqlError.
void MarkUpgradeNoticeShown(SqlConnection &data);

// "数据已升级到第 13 版。升级改动了 2 行记录，另有 1 行列出请核对（已标记：在 收据开单、
// 修改单据、批量导入收据 和 业主资料 中用到该行时显示要核对什么）；…见 帮助 → 升级日志。
// 升级前的数据已备份到：<backup>", and with an entry not written
// "\n但升级日志未能写入（下次启动时再写）：" and why.
QString UpgradeNoticeText(const UpgradeNotice &notice);
