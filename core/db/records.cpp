/*
 * Writes single records: inserts, updates and deletes, each answering an empty text on success or
 * a message to show. Count queries built by CountRows do the duplicate, existence and reference
 * checks, all inside the same transaction as the write. InsertChecked holds the insert shared by
 * both InsertRecord overloads. Reload reads a written row back only after its transaction has
 * committed. Engine failures are caught in the public functions, logged with a code per operation
 * (A_10001 to A_10003), and answered with 保存失败！ or 删除失败！.
 */
#include "core/db/records.h"

#include "core/db/numbering.h"
#include "core/globals.h"
#include "core/util/errorlog.h"
#include "core/util/pinyin.h"

namespace {

const QString kRecordSaveFailed = QStringLiteral("保存失败！");
const QString kDeleteFailed = QStringLiteral("删除失败！");

// count(key) skips rows whose key is null; an empty condition counts the whole table.
qint64 CountRows(SqlConnection &conn, const QString &table, const QString &keyColumn, const SqlCondition &cond)
{
    QString sql = QStringLiteral("select count(%1) as iCnt from %2").arg(keyColumn, table);
    if (!cond.isEmpty())
        sql += QStringLiteral(" where ") + cond.sql;
    return conn.scalar(sql, cond.params).toLongLong();
}

// Reads through a connection of its own, in key order.
void Reload(const RecordReload &reload, const QString &keyColumn, const SqlCondition &cond)
{
    if (!reload.target)
        return;
    OpenQueryToMemTable(*reload.target, kQueryAll, reload.from, reload.columns, keyColumn + QStringLiteral(" asc"), 1,
                        cond.sql, cond.params);
}

// The duplicate check and the insert on a connection inside a transaction:
// "" with the new key, or the duplicate answer. Throws on a failure.
QString InsertChecked(SqlConnection &conn, const InsertRecordRequest &r, qint64 &key)
{
    // The key column is checked with the others, since it is written by name too.
    RequireColumns(conn, r.table, QStringList(r.columns) << r.keyColumn);
    if (CountRows(conn, r.table, r.keyColumn, r.duplicate) > 0)
        return r.caption + QStringLiteral("重复！");
    QList<QVariant> row = r.values;
    const qint64 newKey = NextTableKey(conn, r.table);
    // A code is appended after the caller's values, so it fills the last column: columns {name,
    // code} with values {name} become {name, code} here.
    if (r.codeScheme > 0) {
        const QString code = NextBillCode(conn, r.codeScheme, r.op.department);
        if (code.isEmpty())
            throw SqlError(QStringLiteral("numbering scheme %1 gave no code").arg(r.codeScheme));
        row << code;
    }
    // Caught before anything is written; the caller's transaction then holds no partial row.
    if (row.size() != r.columns.size())
        throw SqlError(QStringLiteral("%1 columns, %2 values").arg(r.columns.size()).arg(row.size()));
    // The key goes last, matching keyColumn placed after the listed columns in the insert.
    row << newKey;
    conn.exec(QStringLiteral("insert into %1(%2,%3)values(%4)")
                  .arg(r.table, r.columns.join(u','), r.keyColumn, SqlPlaceholders(row.size())),
              row);
    key = newKey;
    return {};
}

void LogInsertFailure(const std::exception &e)
{
    WriteErrorLog(0, -1, 0, QStringLiteral("A_10001"), ExceptionText(e));
}

} // namespace

QString InsertRecord(const InsertRecordRequest &r)
{
    QString result;
    qint64 key = 0;
    try {
        SqlConnection conn(gDbConnDefName);
        // the check and the write in one transaction: no other connection
        // can store the same record in between
        SqlTransaction tx(conn);
        result = InsertChecked(conn, r, key);
        // A duplicate answer leaves the transaction open, and SqlTransaction's destructor rolls it
        // back when the try block ends.
        if (result.isEmpty())
            tx.commit();
    } catch (const std::exception &e) {
        result = kRecordSaveFailed;
        LogInsertFailure(e);
    }
    // Only after the commit and after the connection has gone back, selecting just the new key's
    // row.
    if (result.isEmpty() && key > 0)
        Reload(r.reload, r.keyColumn, {r.keyColumn + QStringLiteral("=?"), {key}});
    return result;
}

// Opens no transaction and commits nothing: what it wrote stays in the caller's, which on a
// failure answer also rolls back.
QString InsertRecord(SqlConnection &conn, const InsertRecordRequest &r)
{
    qint64 key = 0;
    try {
        const QString result = InsertChecked(conn, r, key);
        if (!result.isEmpty())
            return result;
    } catch (const std::exception &e) {
        LogInsertFailure(e);
        return kRecordSaveFailed;
    }
    // Through the caller's connection, so the row not yet committed is visible to the read.
    if (r.reload.target)
        OpenQueryToMemTable(conn, *r.reload.target, kQueryAll, r.reload.from, r.reload.columns,
                            r.keyColumn + QStringLiteral(" asc"), 1, r.keyColumn + QStringLiteral("=?"), {key});
    return {};
}

QString UpdateRecord(const UpdateRecordRequest &r)
{
    // Case-insensitive, so PR_PrintCfg gets the style texts too.
    const bool printStyles = r.table.compare(u"pr_printcfg", Qt::CaseInsensitive) == 0;
    QString result;
    QString key = r.keyColumn;
    try {
        SqlConnection conn(gDbConnDefName);
        // the key column is the table's first column when the caller names none
        if (key.isEmpty())
            key = conn.columns(r.table).value(0);
        RequireColumns(conn, r.table, QStringList(r.columns) << key);
        // Refused before the transaction begins; an empty column list would give an update with no
        // set clause.
        if (r.columns.isEmpty() || r.columns.size() != r.values.size())
            throw SqlError(QStringLiteral("%1 columns, %2 values").arg(r.columns.size()).arg(r.values.size()));
        const QString gone = printStyles ? QStringLiteral("保存失败！该样式不存在！") : QStringLiteral("保存失败！该资料不存在！");
        // the checks and the write in one transaction
        SqlTransaction tx(conn);
        // An empty existence condition counts the whole table, so it passes whenever the table has
        // any row.
        if (CountRows(conn, r.table, key, r.existence) == 0)
            return gone;
        if (CountRows(conn, r.table, key, r.duplicate) > 0)
            return printStyles ? QStringLiteral("保存失败！样式名称重复！") : QStringLiteral("保存失败！该资料已存在！");
        QStringList sets;
        for (const QString &c : r.columns)
            sets << c + QStringLiteral("=?");
        QString sql = QStringLiteral("update %1 set %2").arg(r.table, sets.join(u','));
        // The set values bind first, then the where values, the order their placeholders appear in
        // the statement.
        QList<QVariant> params = r.values;
        if (!r.where.isEmpty()) {
            sql += QStringLiteral(" where ") + r.where.sql;
            params += r.where.params;
        }
        // exec answers sqlite3_changes; returning here skips the commit (the destructor rolls
        // back) and the reload.
        if (conn.exec(sql, params) == 0)
            return gone; // nothing changed: nothing must look saved
        tx.commit();
    } catch (const std::exception &e) {
        result = kRecordSaveFailed;
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10002"), ExceptionText(e));
    }
    // The reload selects with the update's own where condition.
    if (result.isEmpty())
        Reload(r.reload, key, r.where);
    return result;
}

QString DeleteRecords(const QString &table, const SqlCondition &condition)
{
    try {
        SqlConnection conn(gDbConnDefName);
        RequireTable(conn, table);
        const bool house = table.compare(u"aa_house", Qt::CaseInsensitive) == 0;
        const bool item = table.compare(u"aa_chargeitem", Qt::CaseInsensitive) == 0;
        const bool staff = table.compare(u"aa_staff", Qt::CaseInsensitive) == 0;
        // Thrown, so it is caught below, logged as A_10003 and answered 删除失败！.
        if ((house || item) && condition.isEmpty())
            throw SqlError(QStringLiteral("a delete from %1 needs a condition").arg(table));
        SqlTransaction tx(conn);
        // The condition is applied to the other table as given, so its columns must exist there as
        // well.
        auto referenced = [&](const QString &other, const QString &key) {
            return CountRows(conn, other, key, condition) > 0;
        };
        if (house) {
            if (referenced(QStringLiteral("ss_sale"), QStringLiteral("saleid")))
                return QStringLiteral("该业主信息已被单据引用，不能删除！");
            // The house's charge items go first, with the same condition; an answer returned above
            // leaves the transaction to roll back.
            conn.exec(QStringLiteral("delete from aa_housechargeitem where ") + condition.sql, condition.params);
        }
        // Must run before the staff rows go, since the subquery selects the staff ids from
        // aa_staff.
        if (staff) // their rights go with them
            conn.exec(QStringLiteral("delete from xt_authoritydetail where staffid in (select staffid from aa_staff") +
                          (condition.isEmpty() ? QStringLiteral(")") : QStringLiteral(" where ") + condition.sql + u')'),
                      condition.params);
        // Both checks come before any row of aa_chargeitem is deleted.
        if (item) {
            if (referenced(QStringLiteral("aa_housechargeitem"), QStringLiteral("housechargeitemid")))
                return QStringLiteral("该收费项目已被业主固定收费项目引用，不能删除！");
            if (referenced(QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid")))
                return QStringLiteral("该收费项目已被单据收费明细引用，不能删除！");
        }
        QString sql = QStringLiteral("delete from ") + table;
        if (!condition.isEmpty())
            sql += QStringLiteral(" where ") + condition.sql;
        conn.exec(sql, condition.params);
        tx.commit();
        return {};
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10003"), ExceptionText(e));
        return kDeleteFailed;
    }
}

QString MakeNameCode(const QString &text)
{
    // An empty name answers "" without asking PinyinInitialsOf.
    if (text.isEmpty())
        return {};
    return PinyinInitialsOf(text);
}
