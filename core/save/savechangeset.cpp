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
#include <QSet>
#include <QStringList>

namespace {

const QString kSaveFailed = QStringLiteral("保存失败！");

QMutex gHandlersMutex;
HouseChargeItemStateHandler gHouseStateHandler;
ReceiptSmsHandler gReceiptSmsHandler;

// A refusal whose text is already the reply's message; not logged.
struct Refusal {
    QString message;
};

QVariant Bindable(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return {};
    case QJsonValue::Bool: return v.toBool() ? 1 : 0;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        const qint64 i = v.toInteger(std::numeric_limits<qint64>::min());
        return i != std::numeric_limits<qint64>::min() && double(i) == d ? QVariant(i) : QVariant(d);
    }
    case QJsonValue::String: return v.toString();
    default: throw SqlError(QStringLiteral("a change set value must be null, a number or a text"));
    }
}

// A flag or number that senders give as a text or a number.
qint64 Number(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isDouble())
        return v.toInteger();
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        throw SqlError(QStringLiteral("change set key %1 is not a number").arg(key));
    return n;
}

QString Text(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        throw SqlError(QStringLiteral("change set key %1 is missing").arg(key));
    return v.toString();
}

// The row count of a detail table; absent counts as 0.
qint64 Count(const QJsonObject &o, const QString &key)
{
    return o.contains(key) ? Number(o, key) : 0;
}

QStringList Names(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &n : v.toArray())
        out << n.toString();
    return out;
}

QList<QVariant> Values(const QJsonValue &v)
{
    QList<QVariant> out;
    for (const QJsonValue &x : v.toArray())
        out << Bindable(x);
    return out;
}

QString DuplicateMessage(qint64 billflag)
{
    switch (billflag) {
    case 200: return QStringLiteral("产品编号重复！");
    case 201: return QStringLiteral("员工编号重复！");
    case 202: return QStringLiteral("房间编号重复！");
    case 203: return QStringLiteral("门牌号重复！");
    default: return {};
    }
}

struct Request {
    qint64 modalflag = 0, billflag = 0, updateflag = 0, billid = 0, detailTables = 0;
    QString table, keyColumn, code;
    QStringList columns;
    QList<QVariant> values;
    QJsonObject check;
    qint64 key = 0;
};

Request ReadRequest(const QJsonObject &o)
{
    Request r;
    r.modalflag = Number(o, QStringLiteral("modalflag"));
    r.billflag = Number(o, QStringLiteral("billflag"));
    r.updateflag = Number(o, QStringLiteral("updateflag"));
    r.table = Text(o, QStringLiteral("m_tbname"));
    r.columns = Names(o.value(QStringLiteral("m_fldname")));
    r.values = Values(o.value(QStringLiteral("m_content")));
    r.keyColumn = Text(o, QStringLiteral("m_pkname"));
    r.key = Number(o, QStringLiteral("m_pkid"));
    r.code = Text(o, QStringLiteral("m_billcodde"));
    r.billid = Number(o, QStringLiteral("m_billid"));
    r.detailTables = Number(o, QStringLiteral("d_tbcnt"));
    r.check = o.value(QStringLiteral("m_checkfld")).toObject();
    if (r.columns.size() != r.values.size())
        throw SqlError(QStringLiteral("m_fldname and m_content differ in length"));
    return r;
}

class Engine {
public:
    Engine(SqlConnection &conn, const QJsonObject &changeSet, Request &r) : conn_(conn), cs_(changeSet), r_(r) {}

    void run()
    {
        const QString codeColumn = r_.modalflag != 0 ? QStringLiteral("billcode") : QStringLiteral("tablecode");
        QString log;
        if (r_.updateflag == 1 || r_.updateflag == 2) {
            requireColumns(r_.table, QStringList(r_.columns) << r_.keyColumn);
            if (r_.modalflag == 0)
                checkDuplicate();
        }
        if (r_.updateflag == 1)
            insertMaster(codeColumn);
        else if (r_.updateflag == 2)
            log = updateMaster();
        runDetails();
        if (r_.modalflag == 1) {
            if (r_.updateflag == 1)
                log = QStringLiteral("【新增】单据、");
            else {
                if (deleted_ > 0)
                    log += QStringLiteral("【删除】明细、");
                if (inserted_ > 0)
                    log += QStringLiteral("【新增】明细、");
                if (edited_ > 0)
                    log += r_.billflag == 100 ? QStringLiteral("【修改】系统设置、编号设置、") : QStringLiteral("【修改】明细、");
            }
            if (!log.isEmpty())
                InsertOpLog(conn_, log.chopped(1), r_.code, r_.key, int(r_.billflag));
        }
        if (r_.modalflag == 1 && r_.billflag == 0)
            receiptFollowUps();
    }

private:
    // Names are checked once per table and column list of the change set.
    void requireColumns(const QString &table, const QStringList &columns)
    {
        const QString key = table + u'|' + columns.join(u',');
        if (checked_.contains(key))
            return;
        RequireColumns(conn_, table, columns);
        checked_.insert(key);
    }

    void checkDuplicate()
    {
        if (r_.check.isEmpty())
            return;
        QStringList parts;
        QList<QVariant> params;
        for (auto it = r_.check.begin(); it != r_.check.end(); ++it) {
            parts << it.key() + QStringLiteral("=?");
            params << Bindable(it.value());
        }
        requireColumns(r_.table, r_.check.keys());
        QString sql = QStringLiteral("select count(%1) as iCnt from %2 where %3")
                          .arg(r_.keyColumn, r_.table, parts.join(QStringLiteral(" and ")));
        if (r_.updateflag == 2) { // the record itself is no duplicate
            sql += QStringLiteral(" and %1<>?").arg(r_.keyColumn);
            params << r_.key;
        }
        if (conn_.scalar(sql, params).toLongLong() > 0)
            throw Refusal{DuplicateMessage(r_.billflag)};
    }

    void insertMaster(const QString &codeColumn)
    {
        requireColumns(r_.table, {codeColumn});
        for (const QString &c : r_.columns)
            if (c.compare(codeColumn, Qt::CaseInsensitive) == 0 || c.compare(r_.keyColumn, Qt::CaseInsensitive) == 0)
                throw SqlError(QStringLiteral("m_fldname names the column %1 that the engine writes").arg(c));
        if (r_.code.isEmpty()) {
            r_.code = NextBillCode(conn_, int(r_.billid));
            if (r_.code.isEmpty())
                throw SqlError(QStringLiteral("numbering scheme %1 gave no code").arg(r_.billid));
        }
        r_.key = NextTableKey(conn_, r_.table);
        const QStringList cols = QStringList(r_.columns) << codeColumn << r_.keyColumn;
        const QList<QVariant> vals = QList<QVariant>(r_.values) << r_.code << r_.key;
        conn_.exec(QStringLiteral("insert into %1(%2)values(%3)").arg(r_.table, cols.join(u','), SqlPlaceholders(cols.size())),
                   vals);
    }

    QString updateMaster()
    {
        if (!r_.columns.isEmpty()) {
            QStringList sets;
            for (const QString &c : r_.columns)
                sets << c + QStringLiteral("=?");
            const int n = conn_.exec(QStringLiteral("update %1 set %2 where %3=?")
                                         .arg(r_.table, sets.join(u','), r_.keyColumn),
                                     QList<QVariant>(r_.values) << r_.key);
            if (n == 0) // the record went away meanwhile: nothing must look saved
                throw Refusal{QStringLiteral("保存失败！该资料不存在！")};
        }
        if (r_.modalflag != 1)
            return {};
        return r_.billflag == 100 ? QStringLiteral("【修改】系统设置、") : QStringLiteral("【修改】主单据、");
    }

    bool linksToMaster(const QString &table)
    {
        auto it = links_.constFind(table);
        if (it == links_.cend())
            it = links_.insert(table, !r_.keyColumn.isEmpty() && conn_.hasColumn(table, r_.keyColumn));
        return it.value();
    }

    // Detail rows of the master only, where the table links to it.
    QString ownRowsOnly(const QString &table, QList<QVariant> &params)
    {
        if (r_.key <= 0 || !linksToMaster(table))
            return {};
        params << r_.key;
        return QStringLiteral(" and %1=?").arg(r_.keyColumn);
    }

    void runDetails()
    {
        for (qint64 i = 0; i < r_.detailTables; ++i) {
            const QString n = QString::number(i);
            const QString table = Text(cs_, QStringLiteral("detailtbname") + n);
            requireColumns(table, {});
            for (qint64 k = Count(cs_, QStringLiteral("delcnt") + n); k > 0; --k)
                deleteRow(table, cs_.value(QStringLiteral("deldata") + QString::number(deleted_++)));
            for (qint64 k = Count(cs_, QStringLiteral("insertcnt") + n); k > 0; --k)
                insertRow(table, cs_.value(QStringLiteral("insertdata") + QString::number(inserted_++)));
            for (qint64 k = Count(cs_, QStringLiteral("editcnt") + n); k > 0; --k)
                editRow(table, cs_.value(QStringLiteral("editdata") + QString::number(edited_++)));
        }
    }

    void deleteRow(const QString &table, const QJsonValue &entry)
    {
        if (!entry.isArray())
            return; // skipped; its number is spent
        const QJsonArray a = entry.toArray();
        const QString key = a.at(0).toString();
        requireColumns(table, {key});
        QList<QVariant> params{Bindable(a.at(1))};
        const QString own = ownRowsOnly(table, params);
        conn_.exec(QStringLiteral("delete from %1 where %2=?").arg(table, key) + own, params);
    }

    void insertRow(const QString &table, const QJsonValue &entry)
    {
        if (!entry.isArray())
            return;
        const QJsonArray a = entry.toArray();
        QStringList cols = Names(a.at(0));
        QList<QVariant> vals = Values(a.at(1));
        const QString key = a.at(2).toString();
        if (cols.size() != vals.size())
            throw SqlError(QStringLiteral("insertdata of %1: columns and values differ in length").arg(table));
        // the link to the master and the key are the engine's to write
        for (qsizetype c = cols.size() - 1; c >= 0; --c) {
            if (cols[c].compare(key, Qt::CaseInsensitive) == 0
                || (!r_.keyColumn.isEmpty() && cols[c].compare(r_.keyColumn, Qt::CaseInsensitive) == 0)) {
                cols.removeAt(c);
                vals.removeAt(c);
            }
        }
        if (linksToMaster(table)) {
            cols << r_.keyColumn;
            vals << r_.key;
        }
        cols << key;
        requireColumns(table, cols);
        vals << NextTableKey(conn_, table);
        conn_.exec(QStringLiteral("insert into %1(%2)values(%3)").arg(table, cols.join(u','), SqlPlaceholders(cols.size())),
                   vals);
    }

    void editRow(const QString &table, const QJsonValue &entry)
    {
        if (!entry.isArray())
            return;
        const QJsonArray a = entry.toArray();
        const QStringList cols = Names(a.at(0));
        QList<QVariant> params = Values(a.at(1));
        const QString key = a.at(2).toString();
        if (cols.isEmpty())
            return;
        if (cols.size() != params.size())
            throw SqlError(QStringLiteral("editdata of %1: columns and values differ in length").arg(table));
        requireColumns(table, QStringList(cols) << key);
        QStringList sets;
        for (const QString &c : cols)
            sets << c + QStringLiteral("=?");
        params << Bindable(a.at(3));
        const QString own = ownRowsOnly(table, params);
        conn_.exec(QStringLiteral("update %1 set %2 where %3=?").arg(table, sets.join(u','), key) + own, params);
    }

    void receiptFollowUps()
    {
        HouseChargeItemStateHandler recompute;
        ReceiptSmsHandler sms;
        {
            QMutexLocker lock(&gHandlersMutex);
            recompute = gHouseStateHandler;
            sms = gReceiptSmsHandler;
        }
        // Nothing is registered until the receipts and SMS subsystems are
        // linked in; then nothing is called here.
        if (recompute) {
            SqlSavepoint sp(conn_, QStringLiteral("house_state"));
            try {
                recompute(conn_, r_.key);
                sp.release();
            } catch (const std::exception &e) {
                WriteErrorLog(0, -1, 0, QStringLiteral("B_10002"), ExceptionText(e));
                sp.rollback(); // raises when the database already ended the transaction
            } catch (...) {
                WriteErrorLog(0, -1, 0, QStringLiteral("B_10002"), QStringLiteral("unknown failure"));
                sp.rollback();
            }
        }
        if (sms && r_.updateflag == 1 && CurrentSettings().smsSendType == 1)
            sms(conn_, r_.key, r_.code);
    }

    SqlConnection &conn_;
    const QJsonObject &cs_;
    Request &r_;
    qint64 deleted_ = 0, inserted_ = 0, edited_ = 0;
    QSet<QString> checked_;
    QHash<QString, bool> links_;
};

QJsonObject Reply(const QString &msg, qint64 key, const QString &code)
{
    return QJsonObject{{QStringLiteral("msg"), msg},
                       {QStringLiteral("m_pkid"), QJsonValue(key)},
                       {QStringLiteral("m_billcode"), code}};
}

} // namespace

void InsertOpLog(SqlConnection &conn, const QString &content, const QString &billCode, qint64 billId, int logFlag)
{
    const qint64 logId = NextTableKey(conn, QStringLiteral("xt_log"));
    conn.exec(QStringLiteral("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid)"
                             "values(?,?,?,?,?,?,?)"),
              {gOperatorName, NowText(), content, billCode, billId, logFlag, logId});
}

QJsonObject SaveChangeSet(const QJsonObject &changeSet)
{
    Request r;
    try {
        r = ReadRequest(changeSet);
        SqlConnection conn(gDbConnDefName);
        SqlTransaction tx(conn);
        Engine(conn, changeSet, r).run();
        tx.commit();
        return Reply(QString(), r.key, r.code);
    } catch (const Refusal &refusal) {
        return Reply(refusal.message.isEmpty() ? kSaveFailed : refusal.message, 0, r.code);
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("B_10000"), ExceptionText(e));
    } catch (...) {
        WriteErrorLog(0, -1, 0, QStringLiteral("B_10000"), QStringLiteral("unknown failure"));
    }
    return Reply(kSaveFailed, 0, r.code);
}

void SetUpdateHouseChargeItemStateHandler(HouseChargeItemStateHandler handler)
{
    QMutexLocker lock(&gHandlersMutex);
    gHouseStateHandler = std::move(handler);
}

void SetQueueReceiptSmsHandler(ReceiptSmsHandler handler)
{
    QMutexLocker lock(&gHandlersMutex);
    gReceiptSmsHandler = std::move(handler);
}
