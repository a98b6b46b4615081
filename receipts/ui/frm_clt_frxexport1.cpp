/*
 * Collects a print style, an export file type and a target folder for exporting receipt print
 * images, and leaves them in the gExportImage globals for the caller. On the first show, the style
 * list is loaded on a worker and the path field gets the program's 导出打印图片 folder. The trailing
 * folder button runs FolderChooser. 确定 runs onAccept, which writes the four globals only when a
 * path is set and both combo boxes have entries. gExportImageConfirmed is cleared at construction,
 * so a cancelled dialog leaves it false.
 */
#include "receipts/ui/frm_clt_frxexport1.h"

#include "core/db/dataaccess.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/util/infobox.h"
#include "receipts/printstyles.h"
#include "receipts/ui/receiptexport.h"
#include "shell/dialogs/entermovesfocus.h"
#include "ui_TFrm_Clt_FrxExport1.h"
#include "shell/dialogs/filedialogs.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QStyle>

namespace {

const QString kEmptyPathText = QStringLiteral("导出路径不能为空，请重新选择！");
const QString kLongPathText = QStringLiteral("导出路径太长，请重新选择！");
// Counted in QString characters, and checked only for a folder picked through FolderChooser.
constexpr int kMaxPathLength = 500;

// Adds one '/' unless the path already ends with one, and leaves an empty path empty: "C:/out"
// becomes "C:/out/", while "C:/out/" is unchanged.
QString withSlash(QString path)
{
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    return path;
}

} // namespace

// This is a function-local static, so replacing it through the returned reference changes every
// later folder pick in the process. The default shows a directory-only dialog starting at `start`
// and answers the first selected path, or an empty string on cancel or when nothing was selected.
std::function<QString(QWidget *, const QString &)> &TFrm_Clt_FrxExport1::FolderChooser()
{
    static std::function<QString(QWidget *, const QString &)> chooser = [](QWidget *parent, const QString &start) {
        ProgramFileDialog dialog(parent, QStringLiteral("请选择导出路径："), start);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };
    return chooser;
}

TFrm_Clt_FrxExport1::TFrm_Clt_FrxExport1(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrm_Clt_FrxExport1>())
{
    ui->setupUi(this);
    // Reset before anything can be chosen, so a caller reading the globals after a reject sees no
    // confirmation left from an earlier run.
    gExportImageConfirmed = false;
    // The folder button is a trailing action inside the path field, not a separate push button.
    QAction *choose =
        ui->Edit_OldPath->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    choose->setObjectName(QStringLiteral("Edit_OldPathButton"));
    choose->setToolTip(QStringLiteral("*导出存放打印图片的路径"));
    connect(choose, &QAction::triggered, this, &TFrm_Clt_FrxExport1::Edit_OldPathPropertiesButtonClick);
    // Enter walks style, file type, path and then 确定, in that order.
    MoveFocusOnEnter(ui->BoxPrintStyle, ui->BoxExportStyle);
    MoveFocusOnEnter(ui->BoxExportStyle, ui->Edit_OldPath);
    MoveFocusOnEnter(ui->Edit_OldPath, ui->BitBtn2);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFrm_Clt_FrxExport1::onAccept);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

// Cancels and waits for outstanding worker tasks before ui is destroyed.
TFrm_Clt_FrxExport1::~TFrm_Clt_FrxExport1() { workers_.cancelAndWait(); }

void TFrm_Clt_FrxExport1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // loaded_ limits the load to the first show; a dialog hidden and shown again keeps its lists
    // and path.
    if (!loaded_) {
        loaded_ = true;
        loadStyles();
    }
}

void TFrm_Clt_FrxExport1::loadStyles()
{
    // The first lambda fills BoxPrintStyle with each row's stylename, keeps printcfgid as the item
    // data and selects the first entries; the other lambda sets the default folder.
    workers_.load<MemTable>(
        gWaitTextLoading,
        LoadPrintStyleChoices,
        [this](MemTable &styles) {
            ui->BoxPrintStyle->clear();
            // An inactive table leaves the style box empty, and onAccept then rejects.
            if (styles.isActive())
                for (int row = 0; row < styles.rowCount(); ++row)
                    ui->BoxPrintStyle->addItem(styles.value(row, u"stylename").toString(),
                                               styles.value(row, u"printcfgid"));
            if (ui->BoxPrintStyle->count() > 0)
                ui->BoxPrintStyle->setCurrentIndex(0);
            ui->BoxExportStyle->setCurrentIndex(0);
        },
        [this] {
            ui->Edit_OldPath->setText(withSlash(ExePath(QStringLiteral("导出打印图片"))));
            FocusAtEnd(ui->Edit_OldPath);
        });
}

void TFrm_Clt_FrxExport1::Edit_OldPathPropertiesButtonClick()
{
    // The browser starts at the field's current text. A cancel gives an empty string, which shows
    // the empty-path message and keeps the old text.
    const QString chosen = FolderChooser()(this, ui->Edit_OldPath->text());
    if (chosen.isEmpty()) {
        ShowInfoBox(kEmptyPathText);
        return;
    }
    // For example, a 501-character folder is refused and the field is left unchanged, while a
    // 500-character one is accepted.
    if (chosen.size() > kMaxPathLength) {
        ShowInfoBox(kLongPathText);
        return;
    }
    ui->Edit_OldPath->setText(withSlash(chosen));
    FocusAtEnd(ui->Edit_OldPath);
}

void TFrm_Clt_FrxExport1::onAccept()
{
    if (ui->Edit_OldPath->text().isEmpty()) {
        ShowInfoBox(kEmptyPathText);
        FocusAtEnd(ui->Edit_OldPath);
        return;
    }
    // BoxExportStyle's index becomes gExportImageFormat, so the item order is the format code.
    // With no style loaded the dialog rejects, and gExportImageConfirmed stays false.
    if (ui->BoxPrintStyle->count() > 0 && ui->BoxExportStyle->count() > 0) {
        gExportImageStyleId = ui->BoxPrintStyle->currentData().toInt();
        gExportImageFormat = ui->BoxExportStyle->currentIndex();
        gExportImageDir = ui->Edit_OldPath->text();
        gExportImageConfirmed = true;
        accept();
        return;
    }
    reject();
}
