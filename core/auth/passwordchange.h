#pragma once
#include <QString>

// Changing and resetting an operator's password.

inline const QString kPasswordMismatch = QStringLiteral("两次新密码不一致，请重新输入！");
inline const QString kPasswordTooLong = QStringLiteral("新密码内容太长，请重新输入！");
inline const QString kOldPasswordWrong = QStringLiteral("旧密码错误！");
inline const QString kOperatorMissing = QStringLiteral("操作员不存在！");
inline const QString kSaveFailed = QStringLiteral("保存失败！");

inline constexpr int kMaxPasswordLength = 50;

// The refusal of a new password and its repetition before any database work:
// kPasswordMismatch, kPasswordTooLong (51 characters or more), or "".
QString CheckNewPassword(const QString &newPassword, const QString &repeated);

// Modes of ChangeLoginPassword.
enum PasswordChangeMode {
    kPasswordReset = 0,      // the window's 重置密码为空
    kPasswordResetByStaff = 1, // the staff list's reset
    kPasswordChange = 2,
};

// Changes (mode 2) or resets (modes 0 and 1) the password of the staff row,
// on a connection of its own. A change needs the old password to verify
// against the stored one (an operator without a password types the empty
// one); the new one is stored hashed. A reset stores the empty password. The
// operator's remembered login is forgotten either way. Answers "" on
// success, kOldPasswordWrong, kOperatorMissing (reset of a row that is gone)
// or kSaveFailed (logged as A_10002). Never raises.
QString ChangeLoginPassword(int mode, const QString &oldPassword, const QString &newPassword, int staffId);
