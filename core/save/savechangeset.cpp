/*
 * Saves a change set (a master row plus per-table detail deletes, inserts and edits) in one
 * transaction and answers with a message, the master key and the code. SaveChangeSet opens its own
 * connection and transaction, builds an Engine and runs it. The Engine checks names, checks
 * master-data duplicates, inserts or updates the master, applies the details, calls afterDetails,
 * writes the operation log of bills and calls the receipt handlers. A Refusal is answered with its
 * own text and is not logged; any other exception is logged and answered with the generic failure,
 * and in both cases the commit is skipped.
 */
#include "core/save/savechangeset.h"

#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/db/numbering.h"
#include "core/globals.h"
#include "core/settings/systemsettings.h"
#include "core/util/datetext.h"
#include "core/util/errorlog.h"

#include <QJsonArray>
#include <QMutex>
#include <QStringBuilder>
#include <QStringList>

namespace {

// The generic failure text, used for a Refusal with empty text, for any logged exception and for
// JSON that cannot be read.
const QString kChangeSetSaveFailed = QStringLiteral("保存失败！");

// Guards both handler globals: the setters, QueueReceiptSmsHandler and receiptFollowUps touch them
// only under it, so a handler can be registered while another thread saves.
QMutex gHandlersMutex;
HouseChargeItemStateHandler gHouseStateHandler;
ReceiptSmsHandler gReceiptSmsHandler;

// A refusal whose text is already the reply's message; not logged (again).
struct Refusal {
    QString message;
};

// Arrays and objects throw SqlError, so they end in the logged generic failure; every other JSON
// value is converted by ChangeSetValueOfJson.
QVariant Bindable(const QJsonValue &v)
{
    if (v.isArray() || v.isObject())
        throw SqlError(QStringLiteral("a change set value must be null, a number or a text"));
    return ChangeSetValueOfJson(v);
}

// A typed change set value as it is bound: a whole double as an integer,
// as the JSON form's numbers are.
QVariant Bindable(const QVariant &v)
{
    // Invalid and null values become an empty QVariant, which is bound as SQL null.
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double: return ChangeSetNumber(v.toDouble());
    // Booleans bind as integers, e.g. true writes 1.
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    default: return v;
    }
}

// Converts each value in order, so positions still match the column list they are paired with.
QList<QVariant> Bindables(const QList<QVariant> &values)
{
    QList<QVariant> out;
    out.reserve(values.size());
    for (const QVariant &v : values)
        out << Bindable(v);
    return out;
}

// The insert of `columns` into `table`, every value a placeholder (made in
// one piece: it is made on every save).
QString InsertSql(const QString &table, const QStringList &columns)
{
    // E.g. table t with columns a,b gives "insert into t(a,b)values(" followed by
    // SqlPlaceholders(2) and ")".
    return u"insert into " % table % u'(' % columns.join(u',') % u")values(" % SqlPlaceholders(columns.size()) % u')';
}

// Flags without an entry give an empty text, which SaveChangeSet answers with the generic failure
// text.
QString DuplicateMessage(int billflag)
{
    switch (billflag) {
    case BillFlag::Product: return QStringLiteral("产品编号重复！");
    case BillFlag::Staff: return QStringLiteral("员工编号重复！");
    case BillFlag::Room: return QStringLiteral("房间编号重复！");
    case BillFlag::House: return QStringLiteral("门牌号重复！");
    default: return {};
    }
}

// Carries out one change set; key and code are the master's as the save
// goes on (the new key and the generated code of an insert).
class Engine {
public:
    // Holds references only: the connection, change set and operator must outlive the engine,
    // which SaveChangeSet ensures by keeping all of them on its stack.
    Engine(SqlConnection &conn, const ChangeSet &changeSet, const OperatorSnapshot &op)
        : key(changeSet.key), code(changeSet.code), conn_(conn), cs_(changeSet), op_(op)
    {
    }

    void run()
    {
        const bool bill = cs_.kind == ChangeSetKind::Bill;
        const bool insert = cs_.write == MasterWrite::Insert;
        const bool update = cs_.write == MasterWrite::Update;
        // Master columns and values are paired by position, so a length mismatch is rejected
        // before anything is written.
        if (cs_.columns.size() != cs_.values.size())
            throw SqlError(QStringLiteral("the master's columns and values differ in length"));
        QString log;
        if (insert || update) {
            // The key column is checked with the written columns because the update's where clause
            // and the duplicate check use it.
            requireColumns(cs_.table, QStringList(cs_.columns) << cs_.keyColumn);
            if (cs_.kind == ChangeSetKind::MasterData)
                checkDuplicate();
        }
        // When the write is neither insert nor update, the master row is left alone and only the
        // details run.
        if (insert)
            insertMaster();
        else if (update)
            log = updateMaster();
        // Details run after the master so that inserted detail rows can carry a new master key.
        runDetails();
        if (cs_.afterDetails)
            cs_.afterDetails(conn_, key);
        // Example: an update that deleted one detail row and inserted two logs
        // "【修改】主单据、【删除】明细、【新增】明细、" before the trailing separator is chopped.
        if (bill) {
            if (insert)
                log = QStringLiteral("【新增】单据、");
            else {
                if (deleted_ > 0)
                    log += QStringLiteral("【删除】明细、");
                if (inserted_ > 0)
                    log += QStringLiteral("【新增】明细、");
                if (edited_ > 0)
                    log += cs_.billFlag == BillFlag::Settings ? QStringLiteral("【修改】系统设置、编号设置、")
                                                              : QStringLiteral("【修改】明细、");
            }
            // The log is empty only for a bill whose master was neither inserted nor updated and
            // which counted no detail row.
            if (!log.isEmpty())
                InsertOpLog(conn_, op_, log.chopped(1), code, key, cs_.billFlag);
        }
        // Runs last, after the log row, so the handlers see every row of this transaction.
        if (bill && cs_.billFlag == BillFlag::Receipt)
            receiptFollowUps();
    }

    // Public so that SaveChangeSet can read the final key and code after run, or after it fails.
    qint64 key;
    QString code;

private:
    // Names are checked against the schema; the connection remembers the
    // lists it found complete.
    void requireColumns(const QString &table, const QStringList &columns) { RequireColumns(conn_, table, columns); }

    // Example: a duplicate check on code "A1" while updating key 7 counts rows where code=? and
    // key<>?, bound to "A1" and 7; any positive count refuses the save with the flag's duplicate
    // message.
    void checkDuplicate()
    {
        if (cs_.duplicateCheck.isEmpty())
            return;
        QStringList columns, parts;
        QList<QVariant> params;
        for (const auto &[column, value] : cs_.duplicateCheck) {
            columns << column;
            parts << column + QStringLiteral("=?");
            params << Bindable(value);
        }
        requireColumns(cs_.table, columns);
        QString sql = QStringLiteral("select count(%1) as iCnt from %2 where %3")
                          .arg(cs_.keyColumn, cs_.table, parts.join(QStringLiteral(" and ")));
        if (cs_.write == MasterWrite::Update) { // the record itself is no duplicate
            sql += QStringLiteral(" and %1<>?").arg(cs_.keyColumn);
            params << key;
        }
        if (conn_.scalar(sql, params).toLongLong() > 0)
            throw Refusal{DuplicateMessage(cs_.billFlag)};
    }

    // The engine writes the code and key columns itself, so the master may not name either one,
    // compared case-insensitively.
    void insertMaster()
    {
        const QString codeColumn = cs_.codeColumn();
        requireColumns(cs_.table, {codeColumn});
        for (const QString &c : cs_.columns)
            if (c.compare(codeColumn, Qt::CaseInsensitive) == 0 || c.compare(cs_.keyColumn, Qt::CaseInsensitive) == 0)
                throw SqlError(QStringLiteral("the master names the column %1 that the engine writes").arg(c));
        // Only a proposed code is rechecked; a code sent without codeProposed is written as given.
        if (!code.isEmpty() && cs_.codeProposed && codeTaken(codeColumn))
            code.clear(); // the proposal was used meanwhile: the next number instead
        if (code.isEmpty()) {
            // A fresh code comes from the numbering scheme and the operator's department.
            code = NextBillCode(conn_, cs_.scheme, op_.department);
            if (code.isEmpty())
                throw SqlError(QStringLiteral("numbering scheme %1 gave no code").arg(cs_.scheme));
        }
        // The new key is stored in the member before the insert runs; a failed save still answers
        // key 0.
        key = NextTableKey(conn_, cs_.table);
        // Code and key are appended after the master's own columns, in the same order as their
        // values on the next line.
        const QStringList cols = QStringList(cs_.columns) << codeColumn << cs_.keyColumn;
        const QList<QVariant> vals = Bindables(cs_.values) << code << key;
        conn_.exec(InsertSql(cs_.table, cols), vals);
    }

    // Any matching row makes the scalar non-null.
    bool codeTaken(const QString &codeColumn)
    {
        return !conn_.scalar(u"select 1 from " % cs_.table % u" where " % codeColumn % u"=? limit 1", {code}).isNull();
    }

    QString updateMaster()
    {
        // With no columns, the master row is neither touched nor checked for existence.
        if (!cs_.columns.isEmpty()) {
            QStringList sets;
            for (const QString &c : cs_.columns)
                sets << c + QStringLiteral("=?");
            const int n = conn_.exec(QStringLiteral("update %1 set %2 where %3=?")
                                         .arg(cs_.table, sets.join(u','), cs_.keyColumn),
                                     Bindables(cs_.values) << key);
            if (n == 0) // the record went away meanwhile: nothing must look saved
                throw Refusal{QStringLiteral("保存失败！该资料不存在！")};
        }
        if (cs_.kind != ChangeSetKind::Bill)
            return {};
        return cs_.billFlag == BillFlag::Settings ? QStringLiteral("【修改】系统设置、") : QStringLiteral("【修改】主单据、");
    }

    // Cached per table in links_, so hasColumn runs at most once per table per save; an empty
    // master key column never links.
    bool linksToMaster(const QString &table)
    {
        auto it = links_.constFind(table);
        if (it == links_.cend())
            it = links_.insert(table, !cs_.keyColumn.isEmpty() && conn_.hasColumn(table, cs_.keyColumn));
        return it.value();
    }

    // Detail rows of the master only, where the table links to it.
    QString ownRowsOnly(const QString &table, QList<QVariant> &params)
    {
        // The caller must have already put the row key into params; e.g. with key 12 this adds "
        // and <keyColumn>=?" and the params become [rowKey, 12].
        if (key <= 0 || !linksToMaster(table))
            return {};
        params << key;
        return QStringLiteral(" and %1=?").arg(cs_.keyColumn);
    }

    void runDetails()
    {
        // Tables are handled in the order given, and within each table all deletes run before
        // inserts and inserts before edits.
        for (const DetailChanges &d : cs_.details) {
            requireColumns(d.table, {});
            for (const DeletedRow &r : d.deletes)
                deleteRow(d.table, r);
            for (const InsertedRow &r : d.inserts)
                insertRow(d.table, r);
            for (const EditedRow &r : d.edits)
                editRow(d.table, r);
        }
    }

    // The charge item a receipt line carried before the save deletes or
    // changes it, for the house state recompute.
    void noteFormerItem(const QString &table, const QString &keyColumn, const QJsonValue &rowKey)
    {
        // Only receipt bills whose detail table has a chargeitemid column are tracked.
        if (cs_.kind != ChangeSetKind::Bill || cs_.billFlag != BillFlag::Receipt
            || !conn_.hasColumn(table, QStringLiteral("chargeitemid")))
            return;
        QList<QVariant> params{Bindable(rowKey)};
        const QString own = ownRowsOnly(table, params);
        const QVariant item = conn_.scalar(
            QStringLiteral("select chargeitemid from %1 where %2=?").arg(table, keyColumn) + own, params);
        // Called before the delete or update, so it reads the old item; each item is kept once,
        // and a row without an item adds nothing.
        if (!item.isNull() && !formerItems_.contains(item.toLongLong()))
            formerItems_.append(item.toLongLong());
    }

    void deleteRow(const QString &table, const DeletedRow &row)
    {
        // Counted even when no row matches, so the log still shows the deletion.
        ++deleted_;
        requireColumns(table, {row.keyColumn});
        noteFormerItem(table, row.keyColumn, row.key);
        QList<QVariant> params{Bindable(row.key)};
        const QString own = ownRowsOnly(table, params);
        conn_.exec(QStringLiteral("delete from %1 where %2=?").arg(table, row.keyColumn) + own, params);
    }

    void insertRow(const QString &table, const InsertedRow &row)
    {
        ++inserted_;
        if (row.columns.size() != row.values.size())
            throw SqlError(QStringLiteral("an inserted row of %1: columns and values differ in length").arg(table));
        // The prepared statement is reused only while table, row key column and column list all
        // match the previous row.
        if (insert_.table != table || insert_.keyColumn != row.keyColumn || insert_.columns != row.columns)
            prepareInsert(table, row);
        QList<QVariant> vals;
        vals.reserve(insert_.kept.size() + 2);
        // Values are bound in the order of prepareInsert's columns: kept values, then the master
        // key if linked, then a fresh row key per row.
        for (const qsizetype c : std::as_const(insert_.kept))
            vals << Bindable(row.values[c]);
        if (insert_.linked)
            vals << key;
        vals << NextTableKey(conn_, table);
        conn_.exec(insert_.sql, vals);
    }

    // The statement of the rows of `table` that name the columns of `row`,
    // worked out (and its names checked) once while the rows that follow
    // name the same columns.
    void prepareInsert(const QString &table, const InsertedRow &row)
    {
        // Example: row columns [id, pkid, qty] with row key id and master key pkid on a linked
        // table keep position 2 and give columns qty,pkid,id.
        insert_ = {};
        QStringList cols;
        cols.reserve(row.columns.size() + 2);
        // the link to the master and the key are the engine's to write
        for (qsizetype c = 0; c < row.columns.size(); ++c) {
            const QString &name = row.columns[c];
            if (name.compare(row.keyColumn, Qt::CaseInsensitive) == 0
                || (!cs_.keyColumn.isEmpty() && name.compare(cs_.keyColumn, Qt::CaseInsensitive) == 0))
                continue;
            cols << name;
            insert_.kept << c;
        }
        insert_.linked = linksToMaster(table);
        if (insert_.linked)
            cols << cs_.keyColumn;
        cols << row.keyColumn;
        requireColumns(table, cols);
        insert_.sql = InsertSql(table, cols);
        insert_.table = table;
        insert_.keyColumn = row.keyColumn;
        insert_.columns = row.columns;
    }

    void editRow(const QString &table, const EditedRow &row)
    {
        // Counted before the empty-columns return, so a row with no columns still logs an edit.
        ++edited_;
        if (row.columns.isEmpty())
            return;
        if (row.columns.size() != row.values.size())
            throw SqlError(QStringLiteral("an edited row of %1: columns and values differ in length").arg(table));
        requireColumns(table, QStringList(row.columns) << row.keyColumn);
        noteFormerItem(table, row.keyColumn, row.key);
        QStringList sets;
        for (const QString &c : row.columns)
            sets << c + QStringLiteral("=?");
        // Parameter order follows the statement: set values, then the row key, then the master key
        // if ownRowsOnly adds it.
        QList<QVariant> params = Bindables(row.values);
        params << Bindable(row.key);
        const QString own = ownRowsOnly(table, params);
        conn_.exec(QStringLiteral("update %1 set %2 where %3=?").arg(table, sets.join(u','), row.keyColumn) + own, params);
    }

    void receiptFollowUps()
    {
        HouseChargeItemStateHandler recompute;
        ReceiptSmsHandler sms;
        {
            // The handlers are copied under the lock and called outside it, so a long recompute or
            // SMS call does not block registration.
            QMutexLocker lock(&gHandlersMutex);
            recompute = gHouseStateHandler;
            sms = gReceiptSmsHandler;
        }
        // Nothing is registered until the receipts and SMS subsystems are
        // linked in; then nothing is called here. A receipt is never kept
        // while its house state is wrong: a failing recompute fails the
        // whole save (logged here, answered as the save's failure).
        if (recompute) {
            try {
                recompute(conn_, key, formerItems_);
            } catch (const std::exception &e) {
                WriteErrorLog(0, -1, 0, QStringLiteral("B_10002"), ExceptionText(e));
                throw Refusal{kChangeSetSaveFailed};
            } catch (...) {
                WriteErrorLog(0, -1, 0, QStringLiteral("B_10002"), QStringLiteral("未知错误"));
                throw Refusal{kChangeSetSaveFailed};
            }
        }
        // Only new receipts with send type 1 queue an SMS; an exception from the handler is not
        // caught here and ends as SaveChangeSet's logged generic failure.
        if (sms && cs_.write == MasterWrite::Insert && CurrentSettings().smsSendType == 1)
            sms(conn_, key, code, op_);
    }

    SqlConnection &conn_;
    const ChangeSet &cs_;
    const OperatorSnapshot &op_;
    qint64 deleted_ = 0, inserted_ = 0, edited_ = 0;
    // Filled by noteFormerItem and handed to the recompute handler.
    QList<qint64> formerItems_; // chargeitemid of receipt lines deleted or changed
    // Table name to whether it carries the master key column.
    QHash<QString, bool> links_;
    // The statement built for the last run of inserted rows, reused while the following rows name
    // the same columns.
    struct RowInsert {
        QString table, keyColumn;
        QStringList columns;  // as the rows name them
        QList<qsizetype> kept; // the places of the values written
        bool linked = false;   // the master key is written too
        QString sql;
    } insert_;
};

void LogSaveFailure(const QString &message) { WriteErrorLog(0, -1, 0, QStringLiteral("B_10000"), message); }

} // namespace

QJsonObject SaveReply::toJson() const
{
    // The key is written as a JSON number, 0 for a failed save.
    return QJsonObject{{QStringLiteral("msg"), msg}, {QStringLiteral("m_pkid"), QJsonValue(key)},
                       {QStringLiteral("m_billcode"), code}};
}

void InsertOpLog(SqlConnection &conn, const OperatorSnapshot &op, const QString &content, const QString &billCode,
                 qint64 billId, int logFlag)
{
    // The log row's key comes from the same key source as other tables, on the caller's connection
    // and inside its transaction.
    const qint64 logId = NextTableKey(conn, QStringLiteral("xt_log"));
    conn.exec(QStringLiteral("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid)"
                             "values(?,?,?,?,?,?,?)"),
              {op.name, NowText(), content, billCode, billId, logFlag, logId});
}

SaveReply SaveChangeSet(const ChangeSet &changeSet, const OperatorSnapshot &op)
{
    // Kept outside the try so that every failure reply can still carry a code; a failure before
    // run starts answers the code that was sent.
    QString code = changeSet.code;
    try {
        SqlConnection conn(gDbConnDefName);
        SqlTransaction tx(conn);
        Engine engine(conn, changeSet, op);
        try {
            engine.run();
        } catch (...) {
            code = engine.code; // the number it would have had
            throw;
        }
        // Nothing commits unless run returns normally; any exception leaves the transaction
        // without a commit.
        tx.commit();
        return {QString(), engine.key, engine.code};
    } catch (const Refusal &refusal) {
        // Refusals are not logged, and an empty refusal text falls back to the generic failure.
        return {refusal.message.isEmpty() ? kChangeSetSaveFailed : refusal.message, 0, code};
    } catch (const std::exception &e) {
        LogSaveFailure(ExceptionText(e));
    } catch (...) {
        LogSaveFailure(QStringLiteral("未知错误"));
    }
    return {kChangeSetSaveFailed, 0, code};
}

QJsonObject SaveChangeSet(const QJsonObject &changeSet, const OperatorSnapshot &op)
{
    ChangeSet cs;
    try {
        // A change set that cannot be read writes nothing, and the reply carries the JSON's code
        // field when that field is a string.
        cs = ReadChangeSet(changeSet);
    } catch (const std::exception &e) {
        LogSaveFailure(ExceptionText(e));
        const QJsonValue code = changeSet.value(QStringLiteral("m_billcodde"));
        return SaveReply{kChangeSetSaveFailed, 0, code.isString() ? code.toString() : QString()}.toJson();
    }
    return SaveChangeSet(cs, op).toJson();
}

void SetUpdateHouseChargeItemStateHandler(HouseChargeItemStateHandler handler)
{
    QMutexLocker lock(&gHandlersMutex);
    // Replaces the handler; an empty function makes receiptFollowUps skip the recompute.
    gHouseStateHandler = std::move(handler);
}

void SetQueueReceiptSmsHandler(ReceiptSmsHandler handler)
{
    QMutexLocker lock(&gHandlersMutex);
    // Replaces the handler; an empty function makes receiptFollowUps skip the SMS.
    gReceiptSmsHandler = std::move(handler);
}

ReceiptSmsHandler QueueReceiptSmsHandler()
{
    QMutexLocker lock(&gHandlersMutex);
    // Returns a copy, so the caller can call it without holding the mutex.
    return gReceiptSmsHandler;
}
