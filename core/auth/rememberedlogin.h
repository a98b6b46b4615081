#pragma once
#include <QString>

class SqlConnection;

// "记住密码": the database keeps the operator's name, staffid and the hash of
// a random token (xt_userloginpwd); the token itself lives only on this
// computer, in the program folder's file kRememberTokenFileName (mode 0600).
// No password is ever kept. A token is good for one operator until the next
// login without the tick, or until that operator's password changes.

inline const QString kRememberTokenFileName = QStringLiteral("login.token");

struct RememberedLogin {
    QString name;      // empty: nothing remembered
    int staffId = 0;
    bool tokenValid = false; // this computer holds the token whose hash is stored
};

// The first remembered row (by name), and whether this computer's token fits
// it. Raises SqlError.
RememberedLogin LoadRememberedLogin(SqlConnection &conn);

// What StoreRememberedLogin answers when the rows cannot be written, before why.
inline const QString kRememberedRowsUnwrittenText = QStringLiteral("无法写入数据库：");

// Issues a new token for the operator: its hash and the name go into every
// row (a row is made when the table has none, in one transaction), the
// token into the file. A file or rows that the disk cannot take (full,
// failing, read-only) leave the remembered login as it was, and the answer
// says why ("无法写入“login.token”：磁盘空间不足", "无法写入数据库：磁盘空间
// 不足"); empty when stored. Raises SqlError on any other database failure
// (the remembered login as it was), and where the rows cannot be emptied
// after the file failed to take its name.
QString StoreRememberedLogin(SqlConnection &conn, int staffId, const QString &name);

// Forgets the remembered login: the rows are emptied and the file removed.
// Raises SqlError.
void ClearRememberedLogin(SqlConnection &conn);

// Forgets it only when it belongs to this operator (after a password change or
// reset). Raises SqlError.
void ForgetRememberedLoginOf(SqlConnection &conn, int staffId);

// The staffid whose remembered login this computer's token opens for `name`;
// 0 when none does. Raises SqlError.
int RememberedOperatorFor(SqlConnection &conn, const QString &name);

// gExeDir + "/login.token".
QString RememberTokenPath();
