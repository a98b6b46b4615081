#include "core/auth/rememberedlogin.h"

#include "core/auth/passwordhash.h"
#include "core/db/sqlconnection.h"
#include "core/paths.h"
#include "core/db/sqlerror.h"
#include "core/util/durablewriter.h"

#include <QFile>
#include <sodium.h>

namespace {

constexpr int kTokenBytes = 32;

// Hex of BLAKE2b-256 over the token: the token is random, so a fast hash
// keeps it as safe as a slow one would.
QString TokenHash(const QByteArray &token)
{
    unsigned char out[32];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char *>(token.constData()),
                       size_t(token.size()), nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
}

// This computer's token; empty when there is none or it is damaged.
QByteArray ReadToken()
{
    QFile f(RememberTokenPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray token = QByteArray::fromHex(f.read(kTokenBytes * 2 + 1).trimmed());
    return token.size() == kTokenBytes ? token : QByteArray();
}

bool TokenFits(const QString &storedHash)
{
    if (storedHash.size() != 64)
        return false;
    const QByteArray token = ReadToken();
    if (token.isEmpty())
        return false;
    const QByteArray mine = TokenHash(token).toLatin1();
    const QByteArray stored = storedHash.toLower().toLatin1();
    return sodium_memcmp(mine.constData(), stored.constData(), size_t(mine.size())) == 0;
}

} // namespace

QString RememberTokenPath()
{
    return ExePath(kRememberTokenFileName);
}

RememberedLogin LoadRememberedLogin(SqlConnection &conn)
{
    RememberedLogin r;
    SqlQuery q = conn.query(QStringLiteral("select name,staffid,pwd from xt_userloginpwd order by name asc limit 1"));
    if (!q.next())
        return r;
    r.name = q.textValue(0);
    r.staffId = int(q.intValue(1));
    if (!r.name.isEmpty()) {
        RequireSodium();
        r.tokenValid = r.staffId > 0 && TokenFits(q.textValue(2));
    }
    return r;
}

QString StoreRememberedLogin(SqlConnection &conn, int staffId, const QString &name)
{
    RequireSodium();
    QByteArray token(kTokenBytes, '\0');
    randombytes_buf(token.data(), size_t(token.size()));
    const QString hash = TokenHash(token);
    QByteArray hex = token.toHex();
    sodium_memzero(token.data(), size_t(token.size()));
    // The token is written beside its file first, then the rows are
    // committed, and only then the file takes its name (a rename, which
    // needs no room): a full disk fails one of the first two, and the
    // remembered login stays as it was, file and rows, with why.
    FileBesideTarget file(RememberTokenPath(), 0600);
    const bool written = file.isReady() && file.write(hex);
    sodium_memzero(hex.data(), size_t(hex.size()));
    if (!written)
        return WriteFileFailureText(RememberTokenPath(), file.error());
    try {
        SqlTransaction tx(conn);
        const QList<QVariant> values{name, staffId, hash};
        if (conn.exec(QStringLiteral("update xt_userloginpwd set name=?,staffid=?,pwd=?"), values) == 0)
            conn.exec(QStringLiteral("insert into xt_userloginpwd(userloginpwdid,name,staffid,pwd) values(1,?,?,?)"),
                      values);
        tx.commit();
    } catch (const SqlError &e) {
        // a disk that cannot take the rows (full, failing, read-only) is
        // told; any other failure is the database's and fails the login
        const QString disk = StorageFailureText(e);
        if (disk.isEmpty())
            throw;
        return kRememberedRowsUnwrittenText + disk;
    }
    if (!file.commit()) {
        // the rows name a token the file does not hold: nothing is remembered
        const QString why = WriteFileFailureText(RememberTokenPath(), file.error());
        ForgetRememberedLoginOf(conn, staffId);
        return why;
    }
    return {};
}

void ClearRememberedLogin(SqlConnection &conn)
{
    // the token first: without it the rows open nothing, even where they
    // cannot be emptied (a full disk)
    QFile::remove(RememberTokenPath());
    conn.exec(QStringLiteral("update xt_userloginpwd set name='',staffid=0,pwd=''"));
}

void ForgetRememberedLoginOf(SqlConnection &conn, int staffId)
{
    conn.exec(QStringLiteral("update xt_userloginpwd set name='',staffid=0,pwd='' where staffid=?"), {staffId});
}

int RememberedOperatorFor(SqlConnection &conn, const QString &name)
{
    const RememberedLogin r = LoadRememberedLogin(conn);
    if (!r.tokenValid || name.isEmpty() || r.name != name)
        return 0;
    return r.staffId;
}
