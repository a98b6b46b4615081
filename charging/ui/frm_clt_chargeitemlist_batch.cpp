// The batch change of the charge-item list (批量更新): one new category,
// cycle, formula, step plan or use flag for every ticked row.
#include "charging/ui/frm_clt_chargeitemlist.h"

#include "charging/batchchoices.h"
#include "charging/ui/frm_aa_patchedit1.h"
#include "charging/ui/frm_clt_treelist.h"
#include "core/auth/operator.h"
#include "core/globals.h"
#include "core/util/datetext.h"
#include "core/util/infobox.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/grid/datagrid.h"

#include <QAction>
#include <QMenu>

namespace {

// This is the same right as the editor's 修改; a batch change needs it.
const QString kEditRight = QStringLiteral("0100604");

} // namespace

void TFrm_Clt_ChargeitemList::addBatchCommands()
{
    // The actions go into N2, so this must run after N2 exists.
    const auto add = [this](const char *name, const QString &text, void (TFrm_Clt_ChargeitemList::*slot)()) {
        QAction *a = N2->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
    };
    add("N20", QStringLiteral("更新收费类别"), &TFrm_Clt_ChargeitemList::onChangeCategory);
    add("N9", QStringLiteral("更新收费周期"), &TFrm_Clt_ChargeitemList::onChangeCycle);
    add("N4", QStringLiteral("更新收费公式"), &TFrm_Clt_ChargeitemList::onChangeFormula);
    add("N3", QStringLiteral("更新阶梯方案"), &TFrm_Clt_ChargeitemList::onChangeStepPlan);
    add("N21", QStringLiteral("更新收费标志"), &TFrm_Clt_ChargeitemList::onChangeUseFlag);
}

bool TFrm_Clt_ChargeitemList::mayChangeInBatch() const
{
    // Without the right, a message is shown; with an inactive or empty list, the command returns
    // silently.
    if (!HasRight(kEditRight)) {
        ShowInfoBox(list_.setup().rights.refusal(QStringLiteral("修改")));
        return false;
    }
    return FDM_Master1.isActive() && !FDM_Master1.isEmpty();
}

void TFrm_Clt_ChargeitemList::onChangeCategory()
{
    if (!mayChangeInBatch())
        return;
    const std::optional<NodeData> node = PickCategory(this, QStringLiteral("aa_chargeitemtype"),
                                                      QStringLiteral("chargeitemtypeid"), QStringLiteral("收费分类"));
    if (!node)
        return;
    BatchTextColumn = QStringLiteral("by_chargeitemtype");
    // the root "全部": no category
    BatchText = node->id == -1 ? QString() : node->name;
    // For example, picking 全部 (id -1) writes 0 with an empty name, while a node with id 7 writes 7
    // with its own name.
    BatchValue = node->id == -1 ? 0 : node->id;
    BatchColumn = QStringLiteral("chargeitemtypeid");
    // No chooser dialog is shown here, because the category picker has already given the value.
    BatchWorker();
}

void TFrm_Clt_ChargeitemList::onChangeCycle()
{
    // A negative mode offers fixed items in the chooser; modes 0 and 1 below read dictionary
    // tables instead.
    StartBatchChange(-10, QStringLiteral("cycleflag"));
}

void TFrm_Clt_ChargeitemList::onChangeFormula()
{
    StartBatchChange(0, QStringLiteral("calcformulaid"));
}

void TFrm_Clt_ChargeitemList::onChangeStepPlan()
{
    StartBatchChange(1, QStringLiteral("stepid"));
}

void TFrm_Clt_ChargeitemList::onChangeUseFlag()
{
    StartBatchChange(-11, QStringLiteral("useflag"));
}

void TFrm_Clt_ChargeitemList::StartBatchChange(int mode, const QString &column)
{
    if (!mayChangeInBatch())
        return;
    // A cancel leaves the batch members as they were and writes nothing.
    const std::optional<BatchChoice> choice = ChooseBatchValue(this, mode);
    if (!choice)
        return;
    // textField is empty in the fixed-item modes, so only the column itself changes in the list.
    BatchTextColumn = choice->textField;
    BatchText = choice->text;
    BatchValue = choice->value;
    BatchColumn = column;
    BatchWorker();
}

// Each ticked row (or, with none ticked, the current row) on its own
// through UpdateChargeItemInBatch, from the last to the first, on a worker; the rows
// changed get the value (and its name) in the list on the UI thread; the
// list is not reloaded. A refused row is listed as "序号：" + its place +
// "：" + the reason, an exception ends the walk with "更新失败：".
void TFrm_Clt_ChargeitemList::BatchWorker()
{
    using Target = ListController::RowTarget;
    const QList<Target> targets = list_.batchTargets(); // none ticked: the current row
    if (targets.isEmpty())
        return;
    struct Outcome {
        QList<QVariant> done;
        QString failures;
    };
    // The members are copied before the worker starts, so a later batch command cannot change what
    // this one writes.
    const QString column = BatchColumn, textColumn = BatchTextColumn, text = BatchText;
    const int value = BatchValue;
    // One time stamp and one operator apply to the whole batch, and both are taken on the UI
    // thread.
    const QString now = NowText();
    const QString op = CurrentOperator().name;
    list_.workers().run<Outcome>(
        gWaitTextSaving,
        [targets, column, value, now, op] {
            Outcome out;
            for (const Target &t : targets) {
                try {
                    const QString message = UpdateChargeItemInBatch(t.key, column, value, now, op);
                    if (message.isEmpty())
                        out.done << t.key;
                    else
                        out.failures += FailedRecordLine(t.position, message, true);
                } catch (const std::exception &e) {
                    // A refused row goes on to the next row, but an exception stops the walk at
                    // once; rows finished before it still update the list.
                    out.failures += QStringLiteral("更新失败：") + QString::fromUtf8(e.what()) + QStringLiteral("！\r\n");
                    break;
                }
            }
            return out;
        },
        [this, column, value, textColumn, text](const Outcome &out) {
            // findRow and setRecNo move the current record, so the grid's current row is saved
            // here and restored afterwards.
            const int current = list_.grid()->currentSourceRow();
            for (const QVariant &key : out.done) {
                const int row = FDM_Master1.findRow({QStringLiteral("chargeitemid")}, {key});
                // A key not found in FDM_Master1 is skipped.
                if (row < 0)
                    continue;
                FDM_Master1.setRecNo(row);
                FDM_Master1.edit();
                // Each field is written only when the list has that column.
                if (!textColumn.isEmpty() && FDM_Master1.hasField(textColumn))
                    FDM_Master1.setFieldValue(textColumn, text);
                if (FDM_Master1.hasField(column))
                    FDM_Master1.setFieldValue(column, value);
                FDM_Master1.post();
            }
            if (current >= 0)
                list_.grid()->setCurrentSourceRow(current);
            if (!out.failures.isEmpty())
                ShowFailedRecords(this, out.failures);
        });
}
