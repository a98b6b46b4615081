#pragma once
// The step of version 19 (the upgrade step hook, once, inside the upgrade's
// transaction): the rows and houses that the upgrades before version 18
// listed for the office to check were never marked (those builds had no
// marks), so a folder taken on from them would charge a listed row with
// nothing said. They are marked now, each with its own words.
#include "receipts/upgrade/repairrows.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>

class SqlConnection;

// houses are marked; what the upgrades before 18 listed is marked
inline constexpr int kEarlierListingsMarkedVersion = 19;
// the first version whose upgrades mark what they list
inline constexpr int kListingsMarkedSinceVersion = 18;

// The folder's rows and houses by the names the upgrade log's lines give
// them: "4-107 水费", "6-101 停车费（第 2 行）" (with "，<remark>" before its
// closing bracket too), and the house "6-101".
struct ListedNames {
    QHash<QString, qint64> rows, houses;
    QHash<qint64, QStringList> namesOfRow;
    void addRow(const QString &name, qint64 id)
    {
        rows.insert(name, id);
        namesOfRow[id] << name;
    }
    static ListedNames of(SqlConnection &conn);
};

// What one listed line of the log marks: the rows and houses it names, each
// with its own words (a line of one row whole, within kMarkChars; a line
// covering many rows: the row's part, the line's reason and where the whole
// line is). Nothing for a name the folder does not hold: no row or house is
// made up from a line's words. `upgrade`: how the mark names the upgrade
// that listed it ("第 17 版升级（2024-07-01）").
struct LineMarks {
    QList<QPair<qint64, QString>> rows, houses;
};
LineMarks MarksOfListedLine(const QString &line, const ListedNames &names, const QString &upgrade);

// On the caller's connection inside its transaction (raises SqlError):
//  - every line listed under "请核对的行" by an entry of the upgrade log (the
//    file, the report waiting in the database, the entries kept in it) of an
//    upgrade that reached a version below 18 marks the rows and houses it
//    names (MarksOfListedLine), dated by that entry;
//  - where no such entry of the upgrade to 16 or 17 is found on a folder
//    that one took there (stored at 16 or 17, or taken from 16 or 17 to 18
//    as its entry's backup shows), that upgrade's checks run again and
//    what they list is listed and marked by this one, saying why;
//  - marks of version 18 longer than a mark keeps are cut to their row's
//    words.
// Every mark is counted into the upgrade's notice.
void MarkWhatEarlierUpgradesListed(SqlConnection &conn);
