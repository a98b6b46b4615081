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

// Issues a new token for the operator: its hash and the name go into every
// row (a row is made when the table has none), the token into the file.
// Raises SqlError, or std::runtime_error when the file cannot be written.
void StoreRememberedLogin(SqlConnection &conn, int staffId, const QString &name);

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
