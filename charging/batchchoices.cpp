/*
 * Describes each mode of the batch-update chooser and does its database reads and writes.
 * BatchChoiceModeFor only builds the description. Dictionary modes fill the table, key and display
 * column and leave the items empty, while the fixed modes fill the items and leave the table names
 * empty. The loaders and the update go through the shared data-access calls.
 */
#include "charging/batchchoices.h"
#include "core/db/dataaccess.h"
#include "core/db/records.h"

#include "charging/chargeitemnames.h"

namespace {

// Table and column names are ASCII and are read as Latin-1, while the prompt is UTF-16 for its
// Chinese text; chosenIndex stays 0.
BatchChoiceMode Dictionary(const char16_t *prompt, const char *table, const char *key, const char *textField)
{
    BatchChoiceMode m;
    m.prompt = QString::fromUtf16(prompt);
    m.table = QString::fromLatin1(table);
    m.keyField = QString::fromLatin1(key);
    m.textField = QString::fromLatin1(textField);
    return m;
}

BatchChoiceMode UseFlag(const char16_t *prompt)
{
    BatchChoiceMode m;
    m.prompt = QString::fromUtf16(prompt);
    // 启用 stores 0 and 停用 stores 1; chosenIndex 1 preselects 停用.
    m.items = {{QStringLiteral("启用"), 0}, {QStringLiteral("停用"), 1}};
    m.chosenIndex = 1;
    return m;
}

} // namespace

std::optional<BatchChoiceMode> BatchChoiceModeFor(int mode)
{
    switch (mode) {
    case 0:
        return Dictionary(u"更新收费公式为：", "aa_calcformula", "calcformulaid", "by_calcformula");
    case 1:
        return Dictionary(u"更新阶梯方案为：", "aa_step", "stepid", "by_step");
    case 2:
        return Dictionary(u"更新物业状态为：", "aa_housestatus", "housestatusid", "housestatus_name");
    case -10: {
        BatchChoiceMode m;
        m.prompt = QStringLiteral("更新收费周期为：");
        // Each cycle's value is its index in gCycleFlagNames, so the stored number follows that
        // list's order.
        for (int i = 0; i < gCycleFlagNames.size(); ++i)
            m.items << qMakePair(gCycleFlagNames.at(i), i);
        m.chosenIndex = 1; // 月
        return m;
    }
    case -11:
        return UseFlag(u"更新收费标志为：");
    case -12:
        return UseFlag(u"更新业主标志为：");
    default:
        return std::nullopt;
    }
}

void LoadDictionaryChoices(MemTable &rows, const QString &table, const QString &keyField, const QString &where)
{
    // Reads only name and the key column, sorted by name; the where text is used as given.
    OpenQueryToMemTable(rows, kQueryAll, table, QStringLiteral("name,") + keyField, QStringLiteral("name asc"), 1, where);
}

QString UpdateChargeItemInBatch(const QVariant &key, const QString &column, int value, const QString &now,
                                const QString &op)
{
    UpdateRecordRequest r;
    r.table = QStringLiteral("aa_chargeitem");
    r.keyColumn = QStringLiteral("chargeitemid");
    r.columns = {column, QStringLiteral("updatetime"), QStringLiteral("updateop")};
    // The value, the time and the operator are passed as values, not written into the SQL text.
    r.values = {value, now, op};
    // One condition both checks that the item still exists and picks the row to change.
    r.existence = r.where = SqlCondition(QStringLiteral("chargeitemid=?"), {key});
    r.duplicate = SqlCondition(QStringLiteral("chargeitemid=0")); // no duplicate check: keys start at 1
    return UpdateRecord(r);
}

void LoadStepPlansInUse(MemTable &plans)
{
    // The filter useflag=0 is fixed here, unlike LoadDictionaryChoices, where the caller supplies
    // it.
    OpenQueryToMemTable(plans, kQueryAll, QStringLiteral("aa_step"), QStringLiteral("stepid,name"),
                        QStringLiteral("name asc"), 1, QStringLiteral("useflag=0"));
}
