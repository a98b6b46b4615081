/*
 * Shows a prepared report in a print preview dialog whose toolbar prints, exports, zooms and moves
 * between pages. The dialog owns the report, and printReport paints it onto a drawing printer
 * whenever the preview widget asks for pages. Cautions, fitting issues and warnings are listed
 * under the pages, and any cautions make printing and exporting ask first through goesOn. print()
 * reports success through printed_ and the counting callbacks, and exporting writes a chosen file
 * after the program-file check.
 */
#include "receipts/ui/reportpreview.h"

#include "core/programfiles.h"
#include "core/util/infobox.h"
#include "receipts/digitboxes.h"
#include "receipts/report/painter.h"
#include "receipts/report/templatechecks.h"
#include "shell/dialogs/askbox.h"
#include "shell/dialogs/filedialogs.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

ReportPreviewDialog::ReportPreviewDialog(report::PreparedReport report, QWidget *parent)
    : QDialog(parent), report_(std::move(report))
{
    setWindowTitle(QStringLiteral("打印预览"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1100, 760);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(20, 20));
    layout->addWidget(bar);

    printer_ = MakeDrawingPrinter(); // the pages are drawn without a word to the print server
    preview_ = new QPrintPreviewWidget(printer_.get(), this);
    preview_->setViewMode(QPrintPreviewWidget::SinglePageView);
    layout->addWidget(preview_, 1);
    // Notes run in this order: cautions, then fitting issues prefixed with the object name when
    // there is one, then the report's warnings; the list is created only when there are notes, so
    // warnings_ may stay null.
    QStringList notes = report_.cautions;
    for (const report::TemplateIssue &i : report::fittingIssues(report_))
        notes.append(i.object.isEmpty() ? i.text : i.object + QStringLiteral("：") + i.text);
    notes.append(report_.warnings);
    if (!notes.isEmpty()) {
        auto *title = new QLabel(QStringLiteral("提醒"), this);
        title->setObjectName(QStringLiteral("warningsTitle"));
        title->setContentsMargins(6, 4, 6, 2);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        layout->addWidget(title);
        warnings_ = new QListWidget(this);
        warnings_->setObjectName(QStringLiteral("warnings"));
        warnings_->addItems(notes);
        // Shows up to four lines before scrolling: with 6 notes and a font 15 pixels high the list
        // is at most 4 × 15 + 12 = 72 pixels.
        warnings_->setMaximumHeight(qMin(int(notes.size()), 4) * warnings_->fontMetrics().height() + 12);
        layout->addWidget(warnings_);
    }
    connect(preview_, &QPrintPreviewWidget::paintRequested, this, &ReportPreviewDialog::paintPages);
    connect(preview_, &QPrintPreviewWidget::previewChanged, this, &ReportPreviewDialog::updateNavigation);

    QStyle *st = style();
    QAction *printAct = bar->addAction(QIcon::fromTheme(QStringLiteral("document-print"), st->standardIcon(QStyle::SP_ComputerIcon)), QStringLiteral("打印"));
    printAct->setObjectName(QStringLiteral("print"));
    printAct->setShortcut(QKeySequence::Print);
    printAct->setToolTip(QStringLiteral("打印（Ctrl+P）"));
    connect(printAct, &QAction::triggered, this, &ReportPreviewDialog::print);

    auto *exportMenu = new QMenu(this);
    // One menu entry per export format, from the first enum value up to Xlsx.
    for (int f = 0; f <= int(report::ExportFormat::Xlsx); ++f) {
        const auto format = report::ExportFormat(f);
        QAction *a = exportMenu->addAction(report::exportFormatName(format) + QStringLiteral(" 文件…"));
        a->setObjectName(QStringLiteral("export") + report::exportFormatName(format));
        connect(a, &QAction::triggered, this, [this, format] {
            if (!goesOn(true))
                return;
            // chooseExportFile lets callers replace the file chooser; an empty name means the
            // choice was cancelled.
            const QString file = chooseExportFile ? chooseExportFile(format) : askExportFile(format);
            if (!file.isEmpty())
                exportTo(format, file);
        });
    }
    auto *exportButton = new QToolButton(bar);
    exportButton->setText(QStringLiteral("导出"));
    exportButton->setIcon(st->standardIcon(QStyle::SP_DriveFDIcon));
    exportButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    exportButton->setPopupMode(QToolButton::InstantPopup);
    exportButton->setMenu(exportMenu);
    bar->addWidget(exportButton);
    bar->addSeparator();

    QAction *fitPage = bar->addAction(QStringLiteral("整页"));
    connect(fitPage, &QAction::triggered, preview_, &QPrintPreviewWidget::fitInView);
    QAction *fitWidth = bar->addAction(QStringLiteral("页宽"));
    connect(fitWidth, &QAction::triggered, preview_, &QPrintPreviewWidget::fitToWidth);
    zoomBox_ = new QComboBox(bar);
    for (int z : {50, 75, 100, 125, 150, 200, 300, 400})
        zoomBox_->addItem(QStringLiteral("%1%").arg(z), z);
    // Index 2 is the 100% entry, matching the setZoomPercent(100) at the end of the constructor.
    zoomBox_->setCurrentIndex(2);
    zoomBox_->setToolTip(QStringLiteral("缩放比例"));
    bar->addWidget(zoomBox_);
    connect(zoomBox_, &QComboBox::activated, this, [this](int i) { setZoomPercent(zoomBox_->itemData(i).toInt()); });
    bar->addSeparator();

    first_ = bar->addAction(st->standardIcon(QStyle::SP_MediaSkipBackward), QStringLiteral("首页"));
    prev_ = bar->addAction(st->standardIcon(QStyle::SP_MediaSeekBackward), QStringLiteral("上一页"));
    pageLabel_ = new QLabel(bar);
    pageLabel_->setMinimumWidth(70);
    pageLabel_->setAlignment(Qt::AlignCenter);
    bar->addWidget(pageLabel_);
    next_ = bar->addAction(st->standardIcon(QStyle::SP_MediaSeekForward), QStringLiteral("下一页"));
    last_ = bar->addAction(st->standardIcon(QStyle::SP_MediaSkipForward), QStringLiteral("尾页"));
    first_->setShortcut(Qt::Key_Home);
    prev_->setShortcut(Qt::Key_PageUp);
    next_->setShortcut(Qt::Key_PageDown);
    last_->setShortcut(Qt::Key_End);
    connect(first_, &QAction::triggered, this, [this] { goToPage(1); });
    connect(prev_, &QAction::triggered, this, [this] { goToPage(currentPage() - 1); });
    connect(next_, &QAction::triggered, this, [this] { goToPage(currentPage() + 1); });
    connect(last_, &QAction::triggered, this, [this] { goToPage(pageCount()); });
    bar->addSeparator();
    QAction *close = bar->addAction(st->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("关闭"));
    connect(close, &QAction::triggered, this, &QDialog::reject);

    // Asks the widget to lay out its pages through paintPages before the starting zoom is applied.
    preview_->updatePreview();
    setZoomPercent(100);
}

ReportPreviewDialog::~ReportPreviewDialog()
{
    // Members are destroyed after this body but child widgets only later, in QDialog's destructor,
    // so without this delete the preview would outlive printer_.
    delete preview_; // before the printer it paints on
}

QStringList ReportPreviewDialog::warnings() const
{
    QStringList out;
    // warnings_ is null when there were no notes, which gives an empty list.
    for (int i = 0; warnings_ && i < warnings_->count(); ++i)
        out.append(warnings_->item(i)->text());
    return out;
}

int ReportPreviewDialog::pageCount() const
{
    return preview_->pageCount();
}

int ReportPreviewDialog::currentPage() const
{
    return preview_->currentPage();
}

void ReportPreviewDialog::goToPage(int page)
{
    // Clamped to 1..pageCount, with an empty preview treated as one page; with 3 pages goToPage(5)
    // lands on page 3.
    preview_->setCurrentPage(std::clamp(page, 1, std::max(1, pageCount())));
    updateNavigation();
}

void ReportPreviewDialog::paintPages(QPrinter *printer)
{
    // Draws the whole owned report onto whatever printer the preview widget passes in.
    printReport(report_, *printer);
}

void ReportPreviewDialog::updateNavigation()
{
    const int n = pageCount(), cur = currentPage();
    pageLabel_->setText(QStringLiteral("%1 / %2").arg(cur).arg(n));
    // A button is enabled only where its move is possible; with no pages and current page 0 all
    // four are disabled.
    first_->setEnabled(cur > 1);
    prev_->setEnabled(cur > 1);
    next_->setEnabled(cur < n);
    last_->setEnabled(cur < n);
}

void ReportPreviewDialog::setZoomPercent(int percent)
{
    // the widget's zoom factor 1 shows the page at the screen's resolution
    preview_->setZoomMode(QPrintPreviewWidget::CustomZoom);
    preview_->setZoomFactor(percent / 100.0);
    // The combo follows only the zoom values it lists; any other percent leaves its entry as it
    // was.
    const int i = zoomBox_->findData(percent);
    if (i >= 0)
        zoomBox_->setCurrentIndex(i);
}

bool ReportPreviewDialog::goesOn(bool exporting)
{
    // No cautions means no question; otherwise the answer to the yes/no box decides, with
    // exporting passed on to OutputAnywayQuestion.
    return report_.cautions.isEmpty() || AskYesNo(this, OutputAnywayQuestion(report_.cautions, exporting));
}

void ReportPreviewDialog::print()
{
    if (!goesOn(false))
        return;
    // The preview's current page and counting.takenLate are passed along; printed_ is set only on
    // success, and a cancelled dialog shows nothing.
    const PrintResult r = printWithDialog(this, report_, printerLookup, currentPage(), counting.takenLate);
    if (r.ok) {
        printed_ = true;
        if (counting.printed)
            counting.printed();
    }
    else if (r.error != kPrintCancelledText)
        ShowInfoBox(r.error); // no printer, a refused output file, a print that failed
}

QString ReportPreviewDialog::askExportFile(report::ExportFormat format)
{
    const QString ext = report::exportExtension(format);
    // Suggests "report" plus the format's extension in the user's documents folder.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return ChooseFileName(this, QFileDialog::AcceptSave, QStringLiteral("导出"), dir + QStringLiteral("/report") + ext,
                          report::exportFormatName(format) + QStringLiteral(" (*") + ext + QStringLiteral(")"));
}

report::ExportResult ReportPreviewDialog::exportTo(report::ExportFormat format, const QString &file)
{
    // Program files are refused before anything is written; the refusal is shown and returned as
    // the error, with no files.
    if (const QString refusal = ProgramFileTargetRefusal(file); !refusal.isEmpty()) {
        ShowInfoBox(refusal);
        return {false, refusal, {}};
    }
    report::ExportOptions o;
    o.onePerPage = true; // the preview writes images one file per page
    const report::ExportResult r = report::exportReport(report_, format, file, o);
    // Failures are shown to the user here and also returned.
    if (!r.ok)
        ShowInfoBox(QStringLiteral("导出失败！") + QStringLiteral("\n") + r.error);
    return r;
}
