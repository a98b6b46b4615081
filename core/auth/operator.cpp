#include "core/auth/operator.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringView>

namespace {
QMutex gOperatorMutex;       // guards the values CurrentOperator() reads
PersonalSettings gPersonal; // the operator's own options (only through CurrentOperator())
} // namespace

int gOperatorId = 0;
QString gOperatorName;
QString gOperatorRole;
QString gOperatorDepartment;
QString gOperatorRights;
bool gLoggedIn = false;

void PublishOperator(const OperatorInfo &op)
{
    {
        QMutexLocker lock(&gOperatorMutex);
        gOperatorId = op.id;
        gOperatorName = op.name;
        gOperatorDepartment = op.department;
        gPersonal = {op.idleLockMinutes, op.printPreview, op.defaultPrint};
    }
    gOperatorRole = op.administrator ? kAdminRoleText : kOtherRoleText;
    gOperatorRights = op.administrator ? QString() : op.rights;
    gLoggedIn = true;
}

OperatorSnapshot CurrentOperator()
{
    QMutexLocker lock(&gOperatorMutex);
    return {gOperatorId, gOperatorName, gOperatorDepartment, gPersonal};
}

void PublishPersonalSettings(const PersonalSettings &settings)
{
    QMutexLocker lock(&gOperatorMutex);
    gPersonal = settings;
}

bool IsAdministrator()
{
    return gOperatorRole.contains(QStringLiteral("管理员"));
}

bool HasRight(const QString &code)
{
    if (code.isEmpty())
        return false;
    if (gOperatorRole.contains(kAdminRoleText))
        return true;
    // Exact membership: a code matches a whole item of the list, never a
    // part of one or a run across the separator.
    for (QStringView item : QStringView(gOperatorRights).split(u'-')) {
        if (item == code)
            return true;
    }
    return false;
}

QString RightRefusalText(const QString &where, const QString &action)
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在") + where + QStringLiteral("中添加【")
           + action + QStringLiteral("】权限！");
}
