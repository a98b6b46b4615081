#include "core/db/records.h"

#include "core/db/numbering.h"
#include "core/globals.h"
#include "core/util/errorlog.h"
#include "core/util/pinyin.h"

namespace {

const QString kSaveFailed = QStringLiteral("保存失败！");
const QString kDeleteFailed = QStringLiteral("删除失败！");

qint64 CountRows(SqlConnection &conn, const QString &table, const QString &keyColumn, const SqlCondition &cond)
{
    QString sql = QStringLiteral("select count(%1) as iCnt from %2").arg(keyColumn, table);
    if (!cond.isEmpty())
        sql += QStringLiteral(" where ") + cond.sql;
    return conn.scalar(sql, cond.params).toLongLong();
}

void Reload(MemTable *target, const QString &from, const QString &columns, const QString &keyColumn,
            const SqlCondition &cond)
{
    if (!target)
        return;
    OpenQueryToMemTable(*target, kQueryAll, from, columns, keyColumn + QStringLiteral(" asc"), 1, cond.sql,
                        cond.params);
}

} // namespace

QString InsertRecord(int reloadFlag, MemTable *target, const QString &table, const QStringList &columns,
                     const QList<QVariant> &values, const SqlCondition &duplicate, const QString &caption,
                     const QString &keyColumn, int codeFlag, int scheme, const QString &reloadFrom,
                     const QString &reloadColumns)
{
    QString result;
    qint64 key = 0;
    try {
        SqlConnection conn(gDbConnDefName);
        RequireColumns(conn, table, QStringList(columns) << keyColumn);
        if (CountRows(conn, table, keyColumn, duplicate) > 0)
            return caption + QStringLiteral("重复！");
        QList<QVariant> row = values;
        SqlTransaction tx(conn);
        const qint64 newKey = NextTableKey(conn, table);
        if (codeFlag > 0) {
            const QString code = NextBillCode(conn, scheme);
            if (code.isEmpty())
                throw SqlError(QStringLiteral("numbering scheme %1 gave no code").arg(scheme));
            row << code;
        }
        if (row.size() != columns.size())
            throw SqlError(QStringLiteral("%1 columns, %2 values").arg(columns.size()).arg(row.size()));
        row << newKey;
        conn.exec(QStringLiteral("insert into %1(%2,%3)values(%4)")
                      .arg(table, columns.join(u','), keyColumn, SqlPlaceholders(row.size())),
                  row);
        tx.commit();
        key = newKey;
    } catch (const std::exception &e) {
        result = kSaveFailed;
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10001"), ExceptionText(e));
    }
    if (result.isEmpty() && reloadFlag > 0 && key > 0)
        Reload(target, reloadFrom, reloadColumns, keyColumn, {keyColumn + QStringLiteral("=?"), {key}});
    return result;
}

QString UpdateRecord(int reloadFlag, MemTable *target, const QString &table, const QStringList &columns,
                     const QList<QVariant> &values, const SqlCondition &existence, const SqlCondition &duplicate,
                     const SqlCondition &update, const QString &reloadFrom, const QString &keyColumn,
                     const QString &reloadColumns)
{
    const bool printStyles = table.compare(u"pr_printcfg", Qt::CaseInsensitive) == 0;
    QString result;
    try {
        SqlConnection conn(gDbConnDefName);
        // the key column is the table's first column when the caller names none
        const QString key = keyColumn.isEmpty() ? conn.columns(table).value(0) : keyColumn;
        RequireColumns(conn, table, QStringList(columns) << key);
        if (columns.isEmpty() || columns.size() != values.size())
            throw SqlError(QStringLiteral("%1 columns, %2 values").arg(columns.size()).arg(values.size()));
        if (CountRows(conn, table, key, existence) == 0)
            return printStyles ? QStringLiteral("保存失败！该样式不存在！") : QStringLiteral("保存失败！该资料不存在！");
        if (CountRows(conn, table, key, duplicate) > 0)
            return printStyles ? QStringLiteral("保存失败！样式名称重复！") : QStringLiteral("保存失败！该资料已存在！");
        QStringList sets;
        for (const QString &c : columns)
            sets << c + QStringLiteral("=?");
        QString sql = QStringLiteral("update %1 set %2").arg(table, sets.join(u','));
        QList<QVariant> params = values;
        if (!update.isEmpty()) {
            sql += QStringLiteral(" where ") + update.sql;
            params += update.params;
        }
        SqlTransaction tx(conn);
        conn.exec(sql, params);
        tx.commit();
    } catch (const std::exception &e) {
        result = kSaveFailed;
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10002"), ExceptionText(e));
    }
    if (result.isEmpty() && reloadFlag > 0)
        Reload(target, reloadFrom, reloadColumns, keyColumn, update);
    return result;
}

QString DeleteRecords(const QString &table, const SqlCondition &condition)
{
    try {
        SqlConnection conn(gDbConnDefName);
        RequireTable(conn, table);
        const bool house = table.compare(u"aa_house", Qt::CaseInsensitive) == 0;
        const bool item = table.compare(u"aa_chargeitem", Qt::CaseInsensitive) == 0;
        if ((house || item) && condition.isEmpty())
            throw SqlError(QStringLiteral("a delete from %1 needs a condition").arg(table));
        SqlTransaction tx(conn);
        auto referenced = [&](const QString &other, const QString &key) {
            return CountRows(conn, other, key, condition) > 0;
        };
        if (house) {
            if (referenced(QStringLiteral("ss_sale"), QStringLiteral("saleid")))
                return QStringLiteral("该业主信息已被单据引用，不能删除！");
            conn.exec(QStringLiteral("delete from aa_housechargeitem where ") + condition.sql, condition.params);
        }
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
    if (text.isEmpty())
        return {};
    return PinyinInitialsOf(text);
}
