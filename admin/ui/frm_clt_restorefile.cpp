/*
 * Lets the operator pick a backup archive, checks and unpacks it on a worker, and lists the data
 * file and print styles it holds. Each listed row is ticked, and 恢复 restores the ticked ones on a
 * worker. FoundFiles, SkippedEntries and unpacked_ carry the state from the check to the restore.
 * The list rows carry each file's kind, path and name in item data roles, and tickedFiles reads
 * the restore set back from them. Closing the window by any route goes through done, which
 * releases the unpacked folder and empties the work folder. A successful restore closes the window
 * and then runs the restart step.
 */
#include "admin/ui/frm_clt_restorefile.h"

#include "ui_TFrm_Clt_RestoreFile.h"

#include "admin/backupengine.h"
#include "core/config/exitbackupmark.h"
#include "core/programfiles.h"
#include "core/settings/runtimestate.h"
#include "core/util/fileutil.h"
#include "core/util/infobox.h"
#include "core/util/textutil.h"
#include "shell/dialogs/askbox.h"
#include "shell/main/ribbon.h"
#include "shell/main/windowregistry.h"
#include "shell/dialogs/filedialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMutex>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStyle>
#include <QTreeWidget>

namespace {

const QString kWaitChecking = QStringLiteral("正在验证备份文件，请稍候......");
const QString kWaitRestoring = QStringLiteral("正在恢复备份文件，请稍候......");
const QString kVersionWarning = QStringLiteral(
    "只能用于同一个版本的数据恢复，不同版本的数据不能恢复\n\n★★特别提醒：该功能不可用于数据升级★★\n\n"
    "数据更新将会覆盖现有所有数据，确定继续吗？");

const QColor kOddRowColour(0xFF, 0xFF, 0xE1); // clInfoBk
const QColor kMarkedRowColour(0x00, 0xFF, 0xFF); // clAqua

// Item data roles on column 0 holding each row's file kind, unpacked path and archive name,
// written by FillFileList and read by tickedFiles.
enum ItemRole { KindRole = Qt::UserRole, PathRole, NameRole };

// Cells with grid lines on their right and bottom edges.
class GridLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The lines are drawn after the normal painting so they sit on top of the row background,
        // and the painter state is saved and restored so the pen does not carry over to later
        // cells.
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(QColor(0xD5, 0xDD, 0xE8));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

// A picture of the list's image size, whatever sizes the style offers.
QIcon ListIcon(QStyle *style, QStyle::StandardPixmap which)
{
    // Takes a 32 by 32 pixmap and scales it, keeping the aspect ratio, so every row icon comes out
    // the same size even when the style offers no icon of exactly that size.
    return QIcon(style->standardIcon(which).pixmap(32, 32).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Guards gRestartStep, which SetProgramRestartStep writes and RestartProgram copies out under the
// same lock.
QMutex gRestartMutex;
// When empty, RestartProgram falls back to RestartThisProgram.
std::function<void()> gRestartStep;

// Ends the message loops without closing a window (so neither the exit
// question nor the exit backup runs); the entry function starts the program
// again once this run has let go of the folder.
void RestartThisProgram()
{
    SettleExitBackupMark(); // no exit backup is due when a restore restarts the program
    gRestartRequested = true;
    QCoreApplication::exit(0);
}

} // namespace

// Replaces the step RestartProgram runs after a successful restore; passing an empty function
// brings back RestartThisProgram.
void SetProgramRestartStep(std::function<void()> step)
{
    QMutexLocker lock(&gRestartMutex);
    gRestartStep = std::move(step);
}

TFrm_Clt_RestoreFile::TFrm_Clt_RestoreFile(QWidget *owner)
    : WorkerDialog(owner), ui(std::make_unique<Ui::TFrm_Clt_RestoreFile>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    // The window has a fixed size, and the column widths of 380 and 80 are set to fit inside it.
    setFixedSize(494, 571);
    ui->Image1->setPixmap(ApplicationIcon().pixmap(48, 48));
    ui->Image2->setPixmap(style()->standardIcon(QStyle::SP_DialogSaveButton).pixmap(48, 48));
    ui->ListView1->setItemDelegate(new GridLineDelegate(ui->ListView1));
    ui->ListView1->setColumnWidth(0, 380);
    ui->ListView1->setColumnWidth(1, 80);
    QPalette palette = ui->ListView1->palette();
    // The selection colour is the same as the ticked-row colour, so a selected row looks like a
    // ticked one and never looks like a third state.
    palette.setColor(QPalette::Highlight, kMarkedRowColour);
    palette.setColor(QPalette::HighlightedText, Qt::black);
    ui->ListView1->setPalette(palette);

    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    AutoResfreshPop1->addActions({ui->N16, ui->N18, ui->N4});
    connect(ui->ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { AutoResfreshPop1->popup(ui->ListView1->viewport()->mapToGlobal(at)); });
    connect(ui->N16, &QAction::triggered, this, &TFrm_Clt_RestoreFile::onTickAll);
    connect(ui->N18, &QAction::triggered, this, &TFrm_Clt_RestoreFile::onClearTicks);
    connect(ui->N4, &QAction::triggered, this, &TFrm_Clt_RestoreFile::onInvertTicks);
    connect(ui->SpBtAdd, &QToolButton::clicked, this, &TFrm_Clt_RestoreFile::SpBtAddClick);
    connect(ui->SpeedButton2, &QToolButton::clicked, this, &TFrm_Clt_RestoreFile::onDeleteTickedBackups);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &TFrm_Clt_RestoreFile::onRestore);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_RestoreFile::onExit);
    // A tick the user toggles by hand fires itemChanged, so the row colours follow it; code that
    // changes ticks blocks this signal and recolours once at the end.
    connect(ui->ListView1, &QTreeWidget::itemChanged, this, [this] { recolourRows(); });
}

TFrm_Clt_RestoreFile::~TFrm_Clt_RestoreFile()
{
    // Steps a worker still has to hand over are dropped before the window's
    // parts go; the worker then only counts itself out.
    workers().cancelAndWait();
}

void TFrm_Clt_RestoreFile::dropUnpacked()
{
    // Clearing FoundFiles and resetting unpacked_ together lets go of the held folder, as long as
    // no other holder of the shared pointer remains.
    FoundFiles.clear();
    unpacked_.reset();
}

// Every way the window closes (accept, reject, or done from RestartProgram) passes here, so the
// unpacked copies and the work folder are cleared before the dialog ends.
void TFrm_Clt_RestoreFile::done(int result)
{
    dropUnpacked();
    const QString work = BackupWorkFolder();
    // The work folder is emptied only if it exists as a directory.
    if (QFileInfo(work).isDir())
        EmptyWorkFolder(work);
    WorkerDialog::done(result);
}

// --- choosing and checking ----------------------------------------------------------

void TFrm_Clt_RestoreFile::SpBtAddClick()
{
    // The old list and folder are dropped before the file dialog opens, so cancelling leaves an
    // empty list rather than rows whose files are gone.
    dropUnpacked();
    ui->ListView1->clear();
    ProgramFileDialog dialog(this, QStringLiteral("打开"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("备份文件 (*.zip *.ZIP *.bak *.BAK)"));
    // The default backup folder is used as the starting directory only when it exists.
    if (QFileInfo(DefaultBackupFolder()).isDir())
        dialog.setDirectory(DefaultBackupFolder());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    StartCheckBackup(dialog.selectedFiles().constFirst());
}

void TFrm_Clt_RestoreFile::StartCheckBackup(const QString &backupFile)
{
    BackupFile = backupFile;
    dropUnpacked();
    SkippedEntries.clear();
    ui->ListView1->clear();
    // List painting stays off until the check's result arrives, and the result callback turns it
    // back on on every path.
    ui->ListView1->setUpdatesEnabled(false);
    const QString work = BackupWorkFolder();
    workers().run<BackupCheck>(
        kWaitChecking, [backupFile, work] { return CheckBackup(backupFile, work); },
        [this](const BackupCheck &check) {
            FoundFiles = check.files;
            unpacked_ = check.unpacked;
            SkippedEntries = check.skipped;
            QString result = check.error;
            // The check error has first say. Only when there is no error and some files were found
            // is the list filled, and then any fill error is reported. For example, no error, two
            // files and one skipped entry give two listed rows and a box showing the skipped
            // entry.
            if (result.isEmpty() && !FoundFiles.isEmpty()) {
                FillFileList();
                result = FillError;
            }
            if (result.isEmpty() && !SkippedEntries.isEmpty())
                result = SkippedEntries.join(u'\n');
            ui->ListView1->setUpdatesEnabled(true);
            if (!result.isEmpty())
                ShowInfoBox(result);
        });
}

void TFrm_Clt_RestoreFile::FillFileList()
{
    FillError.clear();
    // With no work folder nothing is listed, and StartCheckBackup shows FillError instead.
    if (!QFileInfo(BackupWorkFolder()).isDir()) {
        FillError = QStringLiteral("加装备份目录失败");
        return;
    }
    const QIcon dataIcon = ListIcon(style(), QStyle::SP_DriveHDIcon);
    const QIcon styleIcon = ListIcon(style(), QStyle::SP_FileIcon);
    // Blocks itemChanged while the rows are built, so setCheckState does not recolour once for
    // each row; the call at the end recolours them all once.
    const QSignalBlocker quiet(ui->ListView1);
    ui->ListView1->clear();
    for (const FoundBackupFile &f : std::as_const(FoundFiles)) {
        // a name from the archive is shown quoted short: no line break, no
        // direction mark turns it around
        auto *item = new QTreeWidgetItem(ui->ListView1, QStringList{QuotedOutsideName(f.name), FoundFileKindText(f.kind)});
        item->setToolTip(0, QuotedOutsideName(f.name));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Every found file starts ticked, so 恢复 with no changes restores everything listed.
        item->setCheckState(0, Qt::Checked);
        item->setIcon(0, f.kind == FoundBackupFile::DataFile ? dataIcon : styleIcon);
        // The data roles let tickedFiles rebuild a FoundBackupFile without the displayed, quoted
        // name.
        item->setData(0, KindRole, f.kind);
        item->setData(0, PathRole, f.path);
        item->setData(0, NameRole, f.name);
    }
    recolourRows();
}

void TFrm_Clt_RestoreFile::recolourRows()
{
    // Blocking is needed because setBackground fires itemChanged, which is connected back to this
    // method.
    const QSignalBlocker quiet(ui->ListView1);
    for (int i = 0; i < ui->ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = ui->ListView1->topLevelItem(i);
        // Ticked rows take the marked colour, and unticked rows alternate by index. For example,
        // rows 0 and 1 unticked and row 2 ticked come out plain, odd colour and marked.
        const QBrush brush = item->checkState(0) == Qt::Checked ? QBrush(kMarkedRowColour)
                             : (i % 2 == 1)                     ? QBrush(kOddRowColour)
                                                                : QBrush();
        for (int c = 0; c < ui->ListView1->columnCount(); ++c)
            item->setBackground(c, brush);
    }
}

// --- the list ---------------------------------------------------------------------------

void TFrm_Clt_RestoreFile::setAllTicks(const std::function<Qt::CheckState(Qt::CheckState)> &tick)
{
    {
        // The blocker is scoped so that it is released before recolourRows, which takes its own;
        // together they give a single recolour for the whole change.
        const QSignalBlocker quiet(ui->ListView1);
        for (int i = 0; i < ui->ListView1->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = ui->ListView1->topLevelItem(i);
            item->setCheckState(0, tick(item->checkState(0)));
        }
    }
    recolourRows();
}

void TFrm_Clt_RestoreFile::onTickAll()
{
    setAllTicks([](Qt::CheckState) { return Qt::Checked; });
}

void TFrm_Clt_RestoreFile::onClearTicks()
{
    setAllTicks([](Qt::CheckState) { return Qt::Unchecked; });
}

void TFrm_Clt_RestoreFile::onInvertTicks()
{
    setAllTicks([](Qt::CheckState s) { return s == Qt::Checked ? Qt::Unchecked : Qt::Checked; });
}

void TFrm_Clt_RestoreFile::onDeleteTickedBackups()
{
    if (!AskYesNo(this, QStringLiteral("是否确定删除？")))
        return;
    // Rows are taken from the bottom up, so removing one does not shift the indexes still to be
    // visited. This only removes rows from the list, which leaves them out of the restore.
    for (int i = ui->ListView1->topLevelItemCount() - 1; i >= 0; --i) {
        if (ui->ListView1->topLevelItem(i)->checkState(0) == Qt::Checked)
            delete ui->ListView1->takeTopLevelItem(i);
    }
    recolourRows();
}

QList<FoundBackupFile> TFrm_Clt_RestoreFile::tickedFiles() const
{
    QList<FoundBackupFile> out;
    for (int i = 0; i < ui->ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = ui->ListView1->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            out.append({item->data(0, NameRole).toString(), item->data(0, KindRole).toInt(),
                        item->data(0, PathRole).toString()});
    }
    return out;
}

// --- restoring ----------------------------------------------------------------------------

void TFrm_Clt_RestoreFile::onRestore()
{
    // Ignored while a check or restore worker is still running, so a second restore cannot start
    // on top of one already in progress.
    if (isBusy())
        return;
    if (ui->ListView1->topLevelItemCount() == 0) {
        ShowInfoBox(QStringLiteral("请先选择备份文件！"));
        return;
    }
    const QList<FoundBackupFile> ticked = tickedFiles();
    if (ticked.isEmpty()) {
        ShowInfoBox(QStringLiteral("请勾选您需要恢复的备份文件！"));
        return;
    }
    // The restore goes ahead only if the operator confirms the version warning with OK.
    if (!AskOkCancel(this, kVersionWarning))
        return;
    StartRestore(ticked);
}

void TFrm_Clt_RestoreFile::StartRestore(const QList<FoundBackupFile> &ticked)
{
    workers().run<RestoreResult>(
        kWaitRestoring, [ticked] { return RestoreFiles(ticked); },
        [this](const RestoreResult &result) {
            if (!result.error.isEmpty()) {
                // On failure, the SMS sender is started again only if the restore had stopped it
                // and a starter is registered.
                if (result.senderStopped && Extensions().startSmsSender)
                    Extensions().startSmsSender();
                // the restore removed its copies: what is listed is gone
                dropUnpacked();
                ui->ListView1->clear();
                EmptyWorkFolder(BackupWorkFolder());
                ShowInfoBox(result.error);
                return;
            }
            // Success reports what the check skipped together with the renamed entries, and the
            // restart follows once the box closes.
            ShowInfoBox(RestoreDoneText(SkippedEntries, result.renamed));
            RestartProgram();
        });
}

void TFrm_Clt_RestoreFile::RestartProgram()
{
    // done runs first, so the work folder is emptied before the restart step ends the message
    // loops.
    done(QDialog::Accepted); // empties T_Zip; the worker only counts itself out
    // No MoreSoft switch: the new instance starts after this one has let go
    // of the single-instance lock, and takes it as every start does.
    std::function<void()> step;
    {
        QMutexLocker lock(&gRestartMutex);
        step = gRestartStep;
    }
    try {
        // Any exception from the step is caught, so none escapes this result callback.
        step ? step() : RestartThisProgram();
    } catch (...) {
    }
}

void TFrm_Clt_RestoreFile::onExit()
{
    reject();
}

void RunRestoreDialog(QWidget *owner)
{
    TFrm_Clt_RestoreFile dialog(owner);
    dialog.exec();
}
