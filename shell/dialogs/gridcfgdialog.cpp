/*
 * Edits one grid's column layout for the logged-in operator: the first show loads the rows into
 * FDM_Master1 on a worker, the grid edits them in place, and a save or restore runs another worker
 * whose result afterWrite either shows as a failure or follows with a reload. OpenGridConfig
 * checks the right first and returns the changed flag.
 */
#include "shell/dialogs/gridcfgdialog.h"

#include "shell/dialogs/askbox.h"
#include "core/auth/operator.h"
#include "core/globals.h"
#include "core/thread/syncprocedure.h"
#include "core/util/infobox.h"
#include "shell/grid/gridlayout.h"
#include "ui_TFrm_Clt_GridCfg.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

const QString kRightCode = QStringLiteral("0102203");
const QString kRefusal = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->"
                                        "表格列配置中添加【新增】权限！");
const QString kRestoringText = QStringLiteral("正在恢复默认列配置，请稍候......");

GridColumn editorColumn(const char *field, const QString &caption, int width, EditorKind kind, bool readOnly)
{
    // Calc columns (the width and order columns) show format "0" with no decimals.
    GridColumn c = MakeGridColumn(QString::fromLatin1(field), caption, width, kind, {}, readOnly);
    if (kind == EditorKind::Calc) {
        c.displayFormat = QStringLiteral("0");
        c.decimals = 0;
    }
    return c;
}

} // namespace

TFrm_Clt_GridCfg::TFrm_Clt_GridCfg(QWidget *parent) : QDialog(parent), ui(new Ui::TFrm_Clt_GridCfg)
{
    ui->setupUi(this);
    setMinimumSize(835, 500);
    DataGrid *grid = ui->cxGrid1;
    grid->setIndicatorWidth(35);
    grid->setFooterVisible(false);
    grid->setEditable(true);
    grid->setEnterMovesToNextCell(true);
    grid->setColumns({editorColumn("d_colcaption", QStringLiteral("系统列名"), 200, EditorKind::Text, true),
                      editorColumn("m_colcaption", QStringLiteral("自定义列名"), 200, EditorKind::Text, false),
                      editorColumn("m_colwidth", QStringLiteral("自定义列宽"), 110, EditorKind::Calc, false),
                      editorColumn("m_colno", QStringLiteral("自定义顺序"), 110, EditorKind::Calc, false),
                      editorColumn("m_showflag", QStringLiteral("显示列"), 80, EditorKind::CheckBox, false)});
    grid->header()->setSectionsClickable(false);
    // The palette is copied once here; the read-only system-name column is drawn red and bold on
    // the button colour.
    grid->setCellLookHook([palette = palette()](const QString &field, const QVariant &, int) {
        CellLook look;
        if (field == QLatin1String("d_colcaption")) {
            look.color = Qt::red;
            look.bold = true;
            look.background = palette.color(QPalette::Button);
        }
        return look;
    });
    grid->setMemTable(&FDM_Master1);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_GridCfg::onSaveLayout);
    connect(ui->SpeedButton7, &QPushButton::clicked, this, &TFrm_Clt_GridCfg::onRestoreDefaultLayout);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFrm_Clt_GridCfg::~TFrm_Clt_GridCfg()
{
    // Runs before ui is deleted, so no worker's finish callback can run against freed widgets.
    workers_.cancelAndWait();
    // The grid is a child widget deleted by the QDialog base after FDM_Master1 is destroyed, so it
    // must drop the table first.
    ui->cxGrid1->setMemTable(nullptr);
    delete ui;
}

void TFrm_Clt_GridCfg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show loads, so hiding and showing again keeps unsaved edits.
    if (!shownOnce_) {
        shownOnce_ = true;
        load();
    }
}

void TFrm_Clt_GridCfg::done(int result)
{
    workers_.cancel();
    QDialog::done(result);
}

void TFrm_Clt_GridCfg::takeLoaded(MemTable &loaded, const QString &kind)
{
    FDM_Master1.swapContents(loaded);
    kind_ = kind;
    setWindowTitle(QStringLiteral("表格列配置(当前：") + kind + QStringLiteral(")"));
}

void TFrm_Clt_GridCfg::load()
{
    struct Loaded {
        MemTable rows;
        QString kind;
    };
    const QString name = gridName_;
    const Session session = CurrentSession();
    // The first lambda works on copies of the name and session and fills a Loaded; the second
    // hands it to takeLoaded; the last focuses the first row if there is one and emits
    // loadFinished.
    workers_.load<Loaded>(
        gWaitTextLoading, [name, session](Loaded &l) { l.kind = LoadGridLayout(session, name, false, l.rows); },
        [this](Loaded &l) { takeLoaded(l.rows, l.kind); },
        [this] {
            if (ui->cxGrid1->dataRowCount() > 0)
                ui->cxGrid1->focusFirstRow();
            emit loadFinished();
        });
}

void TFrm_Clt_GridCfg::commitPendingEdit()
{
    ui->cxGrid1->commitOpenEditor();
    // A row still being edited or inserted is posted, so the copy taken for saving holds the last
    // typed value.
    if (FDM_Master1.isActive() && FDM_Master1.state() != MemTable::State::Browse)
        FDM_Master1.post();
}

void TFrm_Clt_GridCfg::onSaveLayout()
{
    try {
        // Any std::exception from committing is shown and nothing is saved.
        commitPendingEdit();
    } catch (const std::exception &e) {
        ShowInfoBox(QString::fromUtf8(e.what()));
        return;
    }
    // The worker reads a copy: the grid keeps the table it shows.
    auto rows = std::make_shared<MemTable>(FDM_Master1);
    const QString name = gridName_;
    const int staffId = gOperatorId;
    workers_.run<QString>(
        gWaitTextSaving, [rows, name, staffId] { return SaveOperatorGridLayout(staffId, name, *rows); },
        [this](const QString &result) { afterWrite(result, QStringLiteral("保存成功！")); });
}

void TFrm_Clt_GridCfg::onRestoreDefaultLayout()
{
    if (!AskYesNo(this, QStringLiteral("是否确定恢复默认列配置？")))
        return;
    // Set once the restore is confirmed, before the worker runs, so the flag is 1 whatever the
    // removal answers.
    changed_ = 1;
    const QString name = gridName_;
    const int staffId = gOperatorId;
    workers_.run<QString>(
        kRestoringText, [name, staffId] { return RemoveOperatorGridLayout(staffId, name); },
        [this](const QString &result) { afterWrite(result, QString()); });
}

// After a save or a restore: a failure is shown; otherwise the layout is
// read again.
void TFrm_Clt_GridCfg::afterWrite(const QString &result, const QString &success)
{
    // An empty result or "no" counts as success; any other text is shown as the error and nothing
    // is reloaded.
    if (!result.isEmpty() && result != QLatin1String("no")) {
        ShowInfoBox(result);
        return;
    }
    if (!success.isEmpty()) {
        changed_ = 1;
        ShowInfoBox(success);
    }
    load();
}

int OpenGridConfig(const QString &gridName, QWidget *parent)
{
    if (!HasRight(kRightCode)) {
        ShowInfoBox(kRefusal);
        return 0;
    }
    TFrm_Clt_GridCfg window(parent);
    // Must come before exec: the first show starts the load, which copies gridName_.
    window.setGridName(gridName);
    window.exec();
    return window.changedFlag();
}
