#pragma once
// What the batch-update chooser (批量更新) offers in each of its modes: the
// prompt, and either fixed items or the entries in use of a dictionary
// table (after an empty item that clears the column), with the column of
// the caller's list that shows the chosen name.
//
//   0    更新收费公式为：  aa_calcformula  (by_calcformula)
//   1    更新阶梯方案为：  aa_step         (by_step)
//   2    更新物业状态为：  aa_housestatus  (housestatus_name)
//  -10   更新收费周期为：  the twelve cycles, "月" chosen
//  -11   更新收费标志为：  启用 0 / 停用 1, "停用" chosen
//  -12   更新业主标志为：  启用 0 / 停用 1, "停用" chosen
#include "core/db/memtable.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <optional>

struct BatchChoiceMode {
    QString prompt;
    // Modes 0 to 2: the dictionary table (its rows with useflag 0, by name)
    // and its key; empty for the fixed modes.
    QString table;
    QString keyField;
    QString textField;                  // the caller's display column; empty for the fixed modes
    QList<QPair<QString, int>> items;   // the fixed items: text, value
    int chosenIndex = 0;                // the item chosen when shown
};

// Nothing for an unknown mode.
std::optional<BatchChoiceMode> BatchChoiceModeFor(int mode);

// The entries of a dictionary table a chooser offers: name and key of the
// rows matching `where` (from code), by name. A failed read leaves `rows`
// closed (logged). Database work: a window calls it on a worker.
void LoadDictionaryChoices(MemTable &rows, const QString &table, const QString &keyField, const QString &where);

// One charge item of a batch update: the column set to the value, stamped
// with the time and the operator; the item must still exist. Every value is
// bound. Answers "" or the reason the row was refused. Database work, as
// above.
QString UpdateChargeItemInBatch(const QVariant &key, const QString &column, int value, const QString &now,
                                const QString &op);

// The step plans in use (aa_step, useflag 0): stepid and name, by name.
// Database work, as above.
void LoadStepPlansInUse(MemTable &plans);
