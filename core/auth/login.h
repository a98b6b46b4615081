#pragma once
#include "core/auth/operator.h"

#include <QList>
#include <QString>

class SqlConnection;

// Logging an operator in: the credential check, the operator's rights and the
// remembered login, worked out completely before anything is published.

inline const QString kLoginWrongCredentials = QStringLiteral("操作员或密码有误，请重新输入！");
inline const QString kLoginFailed = QStringLiteral("登陆错误！");
inline const QString kLoginEmptyOperator = QStringLiteral("操作员不能为空，请重新选择！");
inline const QString kRememberNotStoredText = QStringLiteral("登录成功，但“记住密码”未能保存：");

// The login window opens without an owner window until a login has
// succeeded once (UI thread; starts true).
extern bool gLoginOwnerless;

// The login window's situations.
enum LoginMode {
    kLoginStartup = 1,        // start-up: upgrade first, remembered login
    kLoginChangeOperator = 2, // 更换操作员: remembered login
    kLoginLock = 3,           // 离开锁定: the current operator only
};

// Finds the operator with this name and password who may log in (loginflag 1,
// useflag 0). Operators sharing a name are tried in staffid order; the first
// whose password verifies is the one. With `staffId` above 0 that row is
// tried instead of the name (the lock screen: the operator who locked, even
// when renamed meanwhile). On a match fills `matched` (without rights) and
// answers the empty text, else kLoginWrongCredentials. Raises SqlError.
QString CheckCredentials(SqlConnection &conn, const QString &name, const QString &password, OperatorInfo *matched,
                         int staffId = 0);

// The operator's granted right codes in ascending order joined with "-"
// ("" for none). Raises SqlError.
QString LoadOperatorRights(SqlConnection &conn, int staffId);

// An operator offered by the login window's operator box.
struct LoginOperator {
    int id = 0;
    QString code; // tablecode
    QString name;
    QString nameCode;
    QString department;
};

// The operators who may log in (loginflag 1, useflag 0) by staffid. Raises
// SqlError.
QList<LoginOperator> LoadLoginOperators(SqlConnection &conn);

// What the login window hands to its worker.
struct LoginRequest {
    int mode = kLoginStartup;
    QString name;               // the operator box
    QString password;           // as typed
    bool useRememberedToken = false; // the password box still shows the remembered placeholder
    bool remember = false;      // 记住密码 (modes 1 and 2)
    int lockedOperatorId = 0;   // mode 3: the operator who locked the program
};

struct LoginResult {
    QString message; // empty: logged in; else the text to show
    OperatorInfo op; // the operator to publish when logged in
    QString notice;  // logged in, but what did not work out (记住密码 not stored)
};

// Checks the credentials and, when they match, loads the rights and stores or
// clears the remembered login (modes 1 and 2), all on a connection of its own
// (gDbConnDefName). Any failure after the credentials matched refuses the
// login with kLoginFailed (followed by why, "（磁盘空间不足）", where the
// disk could not take a write: IsStorageFailure); a remembered login that cannot be stored lets the
// operator in and says why in `notice`
// ("登录成功，但“记住密码”未能保存：无法写入“login.token”：磁盘空间不足"). Publishes nothing: the caller publishes `op` on
// the user-interface thread. Never raises.
LoginResult RunLogin(const LoginRequest &request);
