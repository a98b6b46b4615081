/*
 * Edits one print-style row of pr_printcfg. The constructor fills the kind list from the factory
 * samples and binds four controls to columns. prepareToShow locks the kind and tests duplicate
 * names only among rows of the same flag; in add mode (EditFlag 0) it loads the kind's running
 * number on a worker to derive CurNo and the file name. checkBeforeSave fixes the source path that
 * saveRecord copies for an add; an edit saves through EditorDialog.
 */
#include "receipts/ui/styles/frm_pr_printcfgedit1.h"

#include "ui_TFrm_PR_PrintCfgEdit1.h"

#include "core/globals.h"
#include "core/util/textutil.h"
#include "receipts/printstylefiles.h"
#include "receipts/printstyles.h"
#include "receipts/printtemplates.h"

#include <QFileInfo>

TFrm_PR_PrintCfgEdit1::TFrm_PR_PrintCfgEdit1(QWidget *parent)
    : EditorDialog(parent), ui(std::make_unique<Ui::TFrm_PR_PrintCfgEdit1>())
{
    ui->setupUi(this);
    // Each kind name carries its flag as item data, which findData(Kind) matches later.
    for (const FactorySample &kind : FactorySamples())
        ui->ComboBox1->addItem(kind.kindName, kind.flag);
    bindText(ui->Edit1, QStringLiteral("stylename"));
    bindText(ui->Edit2, QStringLiteral("MydefineName"));
    bindText(ui->Edit4, QStringLiteral("remark"));
    bindFlag(ui->CheckBox1, QStringLiteral("defaultstyle"));
    // Enter: the kind, the name, the title, the description, the file name, 保存
    setEnterOrder({ui->ComboBox1, ui->Edit1, ui->Edit2, ui->Edit4, ui->Edit3});
}

TFrm_PR_PrintCfgEdit1::~TFrm_PR_PrintCfgEdit1() = default;

void TFrm_PR_PrintCfgEdit1::prepareToShow()
{
    ui->ComboBox1->setCurrentIndex(ui->ComboBox1->findData(Kind));
    // The kind stays fixed because the duplicate scope and the file name both depend on Kind.
    ui->ComboBox1->setEnabled(false);
    EditorSetup s;
    s.table = QStringLiteral("pr_printcfg");
    s.key = QStringLiteral("printcfgid");
    s.codeColumn = QStringLiteral("stylename"); // a rename is tested within the kind
    s.codeCaption = kStyleNameCaption;
    s.duplicateScope = SqlCondition(QStringLiteral("flag=?"), {Kind});
    s.saveClose = ui->BitBtn1; // 保存(&S); the list has checked the right
    s.cancel = ui->BitBtn2;
    s.firstField = ui->Edit1;
    setUpEditor(s);
    // Only an add needs a running number; an edit shows the saved row's PrintFile instead.
    if (EditFlag != 0)
        return;
    const int kind = Kind;
    workers().load<MemTable>(
        gWaitTextLoading,
        [kind](MemTable &top) {
            const QueryCounts counts = LoadStyleNumbersOfKind(top, kind);
            // A failed load throws WorkerFailure, so the second callback never runs and CurNo
            // stays 0.
            if (!counts.error.isEmpty())
                throw WorkerFailure(QStringLiteral("加载数据失败！\r\n") + counts.error, true);
        },
        [this](MemTable &top) {
            FDM_MaxNo.swapContents(top);
            // The first row's curno plus one: a curno of 4 gives CurNo 5, and no rows give 1.
            CurNo = (FDM_MaxNo.rowCount() > 0 ? FDM_MaxNo.value(0, u"curno").toInt() : 0) + 1;
            NewFileName = PrintStyleFileName(Kind, CurNo);
            showNewFileName();
        });
}

void TFrm_PR_PrintCfgEdit1::showNewFileName()
{
    // In edit mode, Edit3 keeps the PrintFile that afterShowRecord put there.
    if (EditFlag == 0)
        ui->Edit3->setText(NewFileName);
}

void TFrm_PR_PrintCfgEdit1::afterShowRecord(bool fill)
{
    if (fill) {
        // the kind's name of a saved style is shown, never written
        ui->ComboBox1->setCurrentIndex(ui->ComboBox1->findText(FDM_Edit1.fieldText(QStringLiteral("DefaultName"))));
        ui->Edit3->setText(FDM_Edit1.fieldText(QStringLiteral("PrintFile")));
        return;
    }
    ui->ComboBox1->setCurrentIndex(ui->ComboBox1->findData(Kind));
    ui->Edit2->setText(ui->ComboBox1->currentText()); // the title starts as the kind's name
    ui->Edit1->setText(PresetName);
    showNewFileName();
}

bool TFrm_PR_PrintCfgEdit1::checkBeforeSave(SaveMode mode)
{
    if (mode != SaveMode::UpdateAndClose) {
        // The path is fixed here, so saveRecord copies the same file this check found.
        sourcePath_ = SourceFile.isEmpty() ? FactorySamplePath(Kind) : SourceFile;
        if (!QFileInfo(sourcePath_).isFile())
            return refuse(ui->Edit1, kStyleSampleMissingText);
    }
    if (TrimBlanks(ui->Edit1->text()).isEmpty())
        return refuse(ui->Edit1, kStyleNameEmptyText);
    // A CurNo of 0 means the running number never arrived, so an add is refused.
    if (mode != SaveMode::UpdateAndClose && CurNo <= 0)
        return refuse(ui->Edit1, kStyleSaveFailedText); // the number could not be read
    return true;
}

QString TFrm_PR_PrintCfgEdit1::saveRecord(const EditorValues &values, SaveMode mode, MemTable &saved)
{
    if (mode == SaveMode::UpdateAndClose) {
        // An empty result means the row was saved, and only then are the style choosers notified.
        const QString result = EditorDialog::saveRecord(values, mode, saved);
        if (result.isEmpty())
            NotifyPrintStylesChanged(); // a new name for the choosers
        return result;
    }
    NewPrintStyle style;
    style.flag = Kind;
    style.curno = CurNo;
    style.name = values.value(QStringLiteral("stylename")).toString();
    style.title = values.value(QStringLiteral("MydefineName")).toString();
    style.remark = values.value(QStringLiteral("remark")).toString();
    style.isDefault = values.value(QStringLiteral("defaultstyle")).toInt() != 0;
    style.source = sourcePath_;
    return SaveNewPrintStyle(style, &saved);
}
