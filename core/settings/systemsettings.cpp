/*
 * Turns xt_accountset key/value rows into fields of SystemSettings through the table kKeys, and
 * keeps the process-wide copy behind a mutex. Each table entry names a key, how its text converts,
 * the member it writes (a pointer-to-member in a variant) and, for IntegerOrElse, a fallback.
 * ApplyAccountSetRows works on a caller's struct, not the shared one, so a half-applied load is
 * only published if the caller does so.
 */
#include "core/settings/systemsettings.h"

#include <QMutex>
#include <QMutexLocker>

#include <variant>

namespace {

QMutex gSettingsMutex;
SystemSettings gSettings;

enum class Kind {
    Text,          // taken as stored
    Flag,          // integer, true when not 0; not an integer stops the load
    Integer,       // not an integer stops the load
    IntegerOrElse, // not an integer gives the fallback
    Ignored,       // converted like a flag, read by nobody
};

using Field = std::variant<std::monostate, int SystemSettings::*, bool SystemSettings::*, QString SystemSettings::*>;

// One known key. The variant alternative in field must match kind: Text needs a QString member,
// Flag a bool, Integer and IntegerOrElse an int, and Ignored none.
struct KeyDef {
    const char *key;
    Kind kind;
    Field field;
    int fallback;
};

// Only IntegerOrElse entries read their fallback: point_qty with the value "abc" sets pointQty to
// 2, and autoadd_enddays with "" sets -1.
const KeyDef kKeys[] = {
    {"pagesize", Kind::Integer, &SystemSettings::pageSize, 0},
    {"softname", Kind::Text, &SystemSettings::softName, 0},
    {"amtminus", Kind::Flag, &SystemSettings::allowNegativeAmt, 0},
    {"amtunit", Kind::Text, &SystemSettings::amtUnit, 0},
    {"printfixed", Kind::Flag, &SystemSettings::printFixed, 0},
    {"repeatprint", Kind::Ignored, std::monostate{}, 0},
    {"lower2upper", Kind::Ignored, std::monostate{}, 0},
    {"editbillcode", Kind::Flag, &SystemSettings::editBillCode, 0},
    {"editbilldate", Kind::Flag, &SystemSettings::editBillDate, 0},
    {"smstate", Kind::Flag, &SystemSettings::smsEnabled, 0},
    {"sfahead", Kind::IntegerOrElse, &SystemSettings::chargeRemindDays, 0},
    {"htahead", Kind::IntegerOrElse, &SystemSettings::contractRemindDays, 0},
    {"srahead", Kind::IntegerOrElse, &SystemSettings::birthdayRemindDays, 0},
    {"printzero", Kind::Flag, &SystemSettings::printZero, 0},
    {"limit_department", Kind::Flag, &SystemSettings::requireDepartment, 0},
    {"limit_chargetype", Kind::Flag, &SystemSettings::requirePayKind, 0},
    {"limit_section", Kind::Flag, &SystemSettings::requireSection, 0},
    {"autoadd_enddays", Kind::IntegerOrElse, &SystemSettings::autoAddEndDays, -1},
    {"autoadd_startdays", Kind::IntegerOrElse, &SystemSettings::autoAddStartDays, 0},
    {"point_qty", Kind::IntegerOrElse, &SystemSettings::pointQty, 2},
    {"point_price", Kind::IntegerOrElse, &SystemSettings::pointPrice, 2},
    {"point_amt", Kind::IntegerOrElse, &SystemSettings::pointAmt, 2},
    {"comma_qty", Kind::IntegerOrElse, &SystemSettings::commaQty, 1},
    {"comma_price", Kind::IntegerOrElse, &SystemSettings::commaPrice, 1},
    {"comma_amt", Kind::IntegerOrElse, &SystemSettings::commaAmt, 1},
};

// A whole decimal integer, blanks around it allowed.
bool ParseInteger(const QString &text, int &value)
{
    bool ok = false;
    // Leading and trailing blanks are dropped, so " 30 " gives 30. "3.5", an empty text and a
    // number beyond int range all fail, and value is then left untouched.
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

} // namespace

SystemSettings CurrentSettings()
{
    QMutexLocker lock(&gSettingsMutex);
    // Returns a copy, so the caller reads it after the lock is gone without racing the writer.
    return gSettings;
}

void ReplaceSettings(const SystemSettings &settings)
{
    QMutexLocker lock(&gSettingsMutex);
    gSettings = settings;
}

void UpdateSettings(const std::function<void(SystemSettings &)> &change)
{
    QMutexLocker lock(&gSettingsMutex);
    // change runs while the lock is held, so it must not call CurrentSettings(), ReplaceSettings()
    // or UpdateSettings() itself: the mutex is not recursive.
    change(gSettings);
}

QString ApplyAccountSetRows(SystemSettings &s, const QList<QPair<QString, QString>> &rows)
{
    for (const auto &[key, value] : rows) {
        // Each row scans the table from the start. A row whose key matches no entry falls through
        // and changes nothing.
        for (const KeyDef &def : kKeys) {
            if (key != QLatin1String(def.key))
                continue;
            int number = 0;
            switch (def.kind) {
            case Kind::Text:
                // std::get throws std::bad_variant_access if the entry's field holds another
                // member type than its kind expects.
                s.*std::get<QString SystemSettings::*>(def.field) = value;
                break;
            case Kind::Flag:
            case Kind::Ignored:
                // Ignored keys are still checked, so a non-integer repeatprint or lower2upper
                // stops the load just as a bad flag does.
                if (!ParseInteger(value, number))
                    return QStringLiteral("'%1' is not a valid integer value (%2)").arg(value, key);
                if (def.kind == Kind::Flag)
                    s.*std::get<bool SystemSettings::*>(def.field) = number != 0;
                break;
            case Kind::Integer:
                if (!ParseInteger(value, number))
                    return QStringLiteral("'%1' is not a valid integer value (%2)").arg(value, key);
                s.*std::get<int SystemSettings::*>(def.field) = number;
                break;
            case Kind::IntegerOrElse:
                if (!ParseInteger(value, number))
                    number = def.fallback;
                s.*std::get<int SystemSettings::*>(def.field) = number;
                break;
            }
            // Stops at the first matching entry, since each key is listed once.
            break;
        }
    }
    // An empty text means every row was applied.
    return {};
}
