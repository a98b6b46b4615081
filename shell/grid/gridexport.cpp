/*
 * Runs the grid export. It first checks that there are rows, then asks for a file in a save dialog
 * that proposes a name from the caption, tab and time. ChooseExportTarget settles the final path
 * and format, and the user is asked before an existing file is overwritten. The rows are then
 * copied with DataGrid::exportSource and passed to a stoppable worker, which calls WriteGridExport
 * with a progress callback that also carries the stop request; the finishing callback reports the
 * outcome. The starting folder is a function static, so each export opens where the last chosen
 * file went.
 */
#include "shell/grid/gridexport.h"

#include "shell/dialogs/askbox.h"
#include "core/export/exportwriters.h"
#include "core/programfiles.h"
#include "core/util/infobox.h"
#include "shell/grid/datagrid.h"
#include "shell/dialogs/filedialogs.h"
#include "shell/window/windowworkers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>

#include <malloc.h>

namespace {

QString captionOf(const QWidget *w)
{
    if (!w)
        return {};
    // A non-empty "text" property is preferred; widgets without one, or with an empty one, give
    // their window title.
    const QVariant text = w->property("text");
    if (text.isValid() && !text.toString().isEmpty())
        return text.toString();
    return w->windowTitle();
}

} // namespace

QStringList ExportNameFilters()
{
    return {QStringLiteral("Excel2007 文件(*.xlsx)"), QStringLiteral("Excel2003 文件(*.xls)"),
            QStringLiteral("文本文件(*.txt)"), QStringLiteral("HTML文件(*.html)"), QStringLiteral("XML文件(*.xml)")};
}

QString SuggestedExportName(const QString &caption, const QString &tabCaption, const QDateTime &now)
{
    QString name = caption;
    if (!tabCaption.isEmpty())
        name += QLatin1Char('_') + tabCaption;
    return name + QLatin1Char('_') + now.toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString ExportTabCaption(const QWidget *grid)
{
    const QWidget *page = grid ? grid->parentWidget() : nullptr;
    // Only the chain grid → page → QStackedWidget → QTabWidget is recognised, so a grid nested
    // deeper inside its page gives no tab caption.
    const auto *stack = page ? qobject_cast<const QStackedWidget *>(page->parentWidget()) : nullptr;
    const auto *tabs = stack ? qobject_cast<const QTabWidget *>(stack->parentWidget()) : nullptr;
    if (!tabs)
        return {};
    const int at = tabs->indexOf(const_cast<QWidget *>(page));
    // Mnemonic ampersands are removed: "&Orders" gives "Orders".
    return at >= 0 ? tabs->tabText(at).remove(QLatin1Char('&')) : QString();
}

QString TrimmedFileName(const QString &name)
{
    int first = 0;
    int last = int(name.size()) - 1;
    // Besides Unicode spaces, every character at or below U+0020 counts as blank, so "\t
    // report.xlsx \n" gives "report.xlsx"; blanks inside the name stay.
    auto blank = [](QChar c) { return c.unicode() <= 0x20 || c.isSpace(); };
    while (first <= last && blank(name.at(first)))
        ++first;
    while (last >= first && blank(name.at(last)))
        --last;
    return name.mid(first, last - first + 1);
}

QString ExportProgressText(int rowsWritten, int rowCount)
{
    const QLocale locale;
    return QStringLiteral("已导出 %1 / %2 行").arg(locale.toString(rowsWritten), locale.toString(rowCount));
}

QString WriteGridExport(std::unique_ptr<ExportSource> source, ExportFormat format, const QString &target,
                        const ExportProgress &progress)
{
    const QString error = WriteExportFile(format, *source, target, progress);
    // The rows are released before malloc_trim, so their memory is already free when it is
    // trimmed.
    source.reset(); // the copy of the rows
    // The writers free what they took in many small pieces, which the
    // allocator would keep for this process: a large export gives it back.
    malloc_trim(0);
    return error;
}

void ExportGridToFile(QWidget *captionControl, DataGrid *grid, WindowWorkers &workers)
{
    if (!grid || grid->dataRowCount() == 0) {
        ShowInfoBox(QStringLiteral("当前无数据！"));
        return;
    }
    const QString caption = captionOf(captionControl);
    static QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);

    ProgramFileDialog dialog(grid->window(), QStringLiteral("导出"), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // asked below, for the final name
    dialog.setNameFilters(ExportNameFilters()); // the first, Excel 2007, is the default
    dialog.selectFile(SuggestedExportName(caption, ExportTabCaption(grid), QDateTime::currentDateTime()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = TrimmedFileName(dialog.selectedFiles().constFirst());
    if (chosen.isEmpty())
        return;
    // The filter's position doubles as the ExportFormat; a filter not in the list gives -1, which
    // qMax turns into the first, XLSX.
    const int filter = int(ExportNameFilters().indexOf(dialog.selectedNameFilter()));
    const ExportTarget chosenTarget = ChooseExportTarget(chosen, ExportFormat(qMax(0, filter)));
    const ExportFormat format = chosenTarget.format;
    const QString target = chosenTarget.path;
    // The folder is remembered even when the target is refused below.
    folder = QFileInfo(target).absolutePath();
    if (const QString refusal = ProgramFileTargetRefusal(target); !refusal.isEmpty()) {
        ShowInfoBox(refusal);
        return;
    }

    // The check is made on the path after ChooseExportTarget, so the question concerns the file
    // that will actually be written.
    if (QFileInfo::exists(target)) {
        if (!AskYesNo(grid->window(), QStringLiteral("文件名已存在，是否覆盖？")))
            return;
    }

    // The rows as they are now; the worker writes them while the window
    // waits behind the busy window.
    auto source = std::make_shared<std::unique_ptr<ExportSource>>(
        grid->exportSource(caption.isEmpty() ? QStringLiteral("Sheet1") : caption));
    // The unique_ptr sits inside a shared_ptr so that the worker lambda stays copyable yet can
    // move the rows out once. result is shared between the worker, which writes it, and the
    // finisher, which reads it.
    auto result = std::make_shared<QString>();
    workers.startStoppable(
        kWaitTextExporting,
        [source, result, format, target](const WorkerLink &link) {
            *result = WriteGridExport(std::move(*source), format, target, [&link](int written, int rows) {
                link.progress(written, rows, ExportProgressText(written, rows));
                // Returning false asks the writer to stop, and WriteGridExport then gives
                // kExportStoppedText.
                return !link.stopAsked();
            });
        },
        [result, target] {
            // An empty result means success, a user stop shows nothing, and any other text is
            // shown as the reason for the failure.
            if (result->isEmpty())
                ShowInfoBox(QStringLiteral("导出成功！已保存到本机电脑上：") + QDir::toNativeSeparators(target));
            else if (*result != kExportStoppedText)
                ShowInfoBox(QStringLiteral("导出失败！") + *result);
        });
}
