/*
 * Produces table keys from a counter table and user-visible bill codes from a numbering scheme in
 * xt_billconfig. NextBillCode reads the scheme and builds a prefix from the optional department
 * mark, the billmark, a separator and the date part. It asks the database for the highest serial
 * already stored for that prefix, then appends the next number padded to the start number's width.
 * The other functions either supply the date part and padding or return the same result on a
 * connection of their own.
 */
#include "core/db/numbering.h"

#include "core/db/dataaccess.h"
#include "core/db/sqltranslate.h"
#include "core/globals.h"

qint64 NextTableKey(SqlConnection &conn, const QString &table)
{
    // The upsert inserts 1 on first use and otherwise increments the counter; returning gives the
    // value left by this statement.
    const QVariant key = conn.scalar(
        QStringLiteral("insert into xt_tablekey(tablename,maxkey) values(?,1) "
                       "on conflict(tablename) do update set maxkey=maxkey+1 returning maxkey"),
        {table});
    bool ok = false;
    const qint64 k = key.toLongLong(&ok);
    if (!ok || k <= 0)
        throw SqlError(QStringLiteral("no key for table %1").arg(table));
    return k;
}

qint64 TrailingCodeNumber(const QString &code, int width)
{
    // A non-positive width, or a code shorter than the width, gives 0.
    if (width <= 0 || code.size() < width)
        return 0;
    const QString tail = code.right(width);
    qsizetype i = tail.size();
    // Only ASCII digits are taken, so the scan stops at any other character; for "HT0012" with
    // width 4 the tail is "0012" and the result is 12.
    while (i > 0 && tail[i - 1].isDigit() && tail[i - 1].unicode() < 128)
        --i;
    // At most 18 digits are read, so the number always fits in a qint64.
    return tail.mid(i).left(18).toLongLong();
}

QString PadNumberToPattern(const QString &pattern, qint64 number)
{
    const QString digits = QString::number(number);
    // Pattern "0000" with 12 gives "00" + "12" = "0012"; with 12345 the digits alone are returned.
    if (digits.size() >= pattern.size())
        return digits;
    return pattern.left(pattern.size() - digits.size()) + digits;
}

QString BillCodeDatePart(const QString &codetype, const QString &sep, const QDate &d)
{
    const QString y = d.toString(QStringLiteral("yyyy"));
    const QString m = d.toString(QStringLiteral("MM"));
    const QString dd = d.toString(QStringLiteral("dd"));
    if (codetype == u"年")
        return y;
    if (codetype == u"年月")
        return y + sep + m;
    if (codetype == u"月年")
        return m + sep + y;
    if (codetype == u"年月日")
        return y + sep + m + sep + dd;
    if (codetype == u"月日年")
        return m + sep + dd + sep + y;
    return {};
}

namespace {

bool Flag(const QVariant &v) { return v.isValid() && v.toLongLong() != 0; }

} // namespace

QString NextBillCode(SqlConnection &conn, int scheme, const QString &department, const QDate &today)
{
    try {
        SqlQuery q = conn.query(QStringLiteral("select billmark,codetype,separator,startno,tablename,dateseparator,"
                                               "notype,departmentlimit from xt_billconfig where billconfigid=?"),
                                {scheme});
        if (!q.next())
            return {};
        const QString mark = q.textValue(0);
        const QString codetype = q.textValue(1);
        const QString sep = q.textValue(2);
        // toUcs4 counts a surrogate pair as one character.
        const int width = int(q.textValue(3).toUcs4().size()); // in characters, as code_serial counts
        const QString table = q.textValue(4);
        const bool dateSep = Flag(q.value(5));
        const bool notype = Flag(q.value(6));
        const bool departmentLimit = Flag(q.value(7));
        if (width == 0)
            return {};
        // Tables whose names start with aa_ keep their codes in tablecode, all others in billcode;
        // the column is checked on the table before its name goes into the SQL text.
        const QString column = table.left(3).compare(u"aa_", Qt::CaseInsensitive) == 0 ? QStringLiteral("tablecode")
                                                                                      : QStringLiteral("billcode");
        RequireColumns(conn, table, {column});
        // The date separator is used only when the scheme's flag asks for it, while the separator
        // after the mark is always present.
        const QString s = dateSep ? sep : QString();
        const QString datePart = BillCodeDatePart(codetype, s, today);
        // With mark "XS", separator "-" and no date part, the prefix is "XS-".
        QString prefix = datePart.isEmpty() ? mark + sep : mark + sep + datePart + sep;
        if (departmentLimit && !department.isEmpty()) {
            const QString depMark = conn.scalar(QStringLiteral("select billmark from aa_department "
                                                               "where useflag=0 and name=?"),
                                                {department})
                                        .toString();
            prefix = depMark + s + prefix;
        }
        QString sql = QStringLiteral("select max(code_serial(%1,?,?)) from %2").arg(column, table);
        QList<QVariant> params{width, prefix};
        if (notype && !prefix.isEmpty()) {
            sql += QStringLiteral(" where %1 like ? escape '\\'").arg(column);
            QString like = LikeContains(prefix);
            like.remove(0, 1); // begins with the prefix
            params << like;
        }
        const QVariant highest = conn.scalar(sql, params);
        // With no stored codes, or no positive serial among them, numbering starts at 1.
        const qint64 n = highest.isValid() && highest.toLongLong() > 0 ? highest.toLongLong() + 1 : 1;
        // The zero pattern is capped at 15 characters; with width 4 and a highest serial of 11,
        // this gives prefix + "0012".
        return prefix + PadNumberToPattern(QString(std::min(width, 15), u'0'), n);
    } catch (const std::exception &) {
        return {};
    }
}

QString FetchNextBillCode(int scheme, const QString &department)
{
    try {
        // Runs on a new connection with today's date, and any failure gives the empty text.
        SqlConnection conn(gDbConnDefName);
        return NextBillCode(conn, scheme, department);
    } catch (const std::exception &) {
        return {};
    }
}
