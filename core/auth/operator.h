#pragma once
#include "core/auth/personalsettings.h"

#include <QString>

// The logged-in operator. Written only by a successful login (all values at
// once, through PublishOperator, on the user-interface thread while no other
// window can act), read everywhere.
extern int gOperatorId;               // staffid of the operator's aa_staff row
extern QString gOperatorName;         // name as stored
extern QString gOperatorRole;         // "管理员权限" or "其他权限"
extern QString gOperatorDepartment;   // department_name
extern QString gOperatorRights;       // granted right codes joined with "-", ascending
extern bool gLoggedIn;                // a login has succeeded

inline const QString kAdminRoleText = QStringLiteral("管理员权限");
inline const QString kOtherRoleText = QStringLiteral("其他权限");

struct OperatorInfo {
    int id = 0;
    QString name;
    bool administrator = false;
    QString department;
    QString rights; // "-"-joined seven-digit codes
    int idleLockMinutes = 0;
    bool printPreview = false;
    bool defaultPrint = false;
};

// The operator as work on another thread needs it: taken on the
// user-interface thread with CurrentOperator() (or with the whole Session,
// core/session.h) and handed to the worker with its request (the save engine
// logs the name, numbering reads the department, a grid's layout is the
// operator's by id), so that window work on workers never reads the globals
// above. A thread that lives across operator changes (the SMS sender) takes
// it afresh for each piece of work with CurrentOperator(): an operator
// change writes these values under the lock that CurrentOperator() reads
// them under. The operator's own options (我的设置: the idle lock, the
// print preview, the receipt entry's print box) live only here.
struct OperatorSnapshot {
    int id = 0;
    QString name;
    QString department;
    PersonalSettings personal;
};
OperatorSnapshot CurrentOperator();

// Sets every operator value at once and gLoggedIn.
void PublishOperator(const OperatorInfo &op);
// Replaces the operator's own options (我的设置 after its save), under the
// lock CurrentOperator() reads them under.
void PublishPersonalSettings(const PersonalSettings &settings);

// True when the operator holds the seven-digit right code: administrators
// hold every code; others hold exactly the codes of gOperatorRights. An
// empty code is never granted.
bool HasRight(const QString &code);

// True for an operator whose role names the administrator ("管理员").
bool IsAdministrator();
// The refusal of what only administrators may do.
inline const QString kAdministratorOnlyText =
    QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工目录->员工资料中勾选管理员标志！");

// The text shown when the operator lacks a right: "操作被阻止！\r\n原因：您没有此项
// 权限！\r\n建议：请联系管理员在" + where + "中添加【" + action + "】权限！", where
// `where` is the menu path of the right ("员工目录->员工资料->收费分类") and
// `action` its word ("新增", "修改", "删除").
QString RightRefusalText(const QString &where, const QString &action);
