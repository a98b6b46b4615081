// Speed of the report engine against the goals: parse a sample, prepare
// receipts, paint a page, PDF end to end, append 500 receipts, 500 pages to
// PDF, the preview on 500 pages.
#include "receipts/report/export.h"
#include "receipts/report/layout.h"
#include "receipts/report/painter.h"
#include "receipts/report/templateio.h"
#include "receipts/reportfunctions.h"
#include "receipts/testing/fixtures.h"
#include "receipts/ui/reportpreview.h"
#include "testsupport/benchmain.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>

using namespace report;

namespace {

// Reads the sample template file whole; the parse benchmark times parsing these bytes, and
// sampleTemplate parses them once before any timing.
QByteArray sampleBytes()
{
    QFile f(fixtures::sampleFile(QStringLiteral("Sample_Receipt.fr3")));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

Template sampleTemplate()
{
    // The title is the fixture company followed by 收据, while the end-to-end benchmark loads from
    // the file and sets the company name alone.
    Template t = parseTemplate(sampleBytes()).tmpl;
    setTitle(t, fixtures::kCompany + QStringLiteral("收据"));
    return t;
}

// Prepares the same ten-line data 500 times into one PreparedReport, with the last argument true
// only on the first pass (i == 0), so the other 499 passes add to what that pass began.
PreparedReport append500()
{
    const Preparer p(sampleTemplate(), &ReceiptReportFunctions());
    const DataSources data = fixtures::sources(fixtures::lines(10));
    PreparedReport rep;
    for (int i = 0; i < 500; ++i)
        p.prepare(data, rep, i == 0);
    return rep;
}

} // namespace

static void BM_ParseSampleReceipt(benchmark::State &state)
{
    const QByteArray bytes = sampleBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseTemplate(bytes));
}
BENCHMARK(BM_ParseSampleReceipt)->Unit(benchmark::kMillisecond);

static void BM_PrepareReceipt(benchmark::State &state)
{
    const Preparer p(sampleTemplate(), &ReceiptReportFunctions());
    // Arg(3) selects fixtures::r1(), and any other argument (here 30) selects fixtures::r4().
    const DataSources data = fixtures::sources(state.range(0) == 3 ? fixtures::r1() : fixtures::r4());
    for (auto _ : state) {
        // A new report each iteration, prepared with true, so each timing covers one receipt and
        // none grows from the one before.
        PreparedReport rep;
        p.prepare(data, rep, true);
        benchmark::DoNotOptimize(rep);
    }
}
BENCHMARK(BM_PrepareReceipt)->Arg(3)->Arg(30)->Unit(benchmark::kMillisecond);

static void BM_PaintPageTo96DpiImage(benchmark::State &state)
{
    PreparedReport rep;
    // Prepared once outside the loop, so only painting the first page is timed.
    prepareReport(sampleTemplate(), fixtures::sources(fixtures::r1()), &ReceiptReportFunctions(), rep, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(renderPage(rep.pages.first()));
}
BENCHMARK(BM_PaintPageTo96DpiImage)->Unit(benchmark::kMillisecond);

static void BM_ReceiptToPdfEndToEnd(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = fixtures::sampleFile(QStringLiteral("Sample_Receipt.fr3"));
    const QString out = dir.filePath(QStringLiteral("r1.pdf"));
    const DataSources data = fixtures::sources(fixtures::r1());
    for (auto _ : state) {
        // The template is loaded from its file inside the loop, so each timing covers reading,
        // preparing and writing the PDF; every pass overwrites the same output file.
        LoadResult r = loadTemplate(path);
        setTitle(r.tmpl, fixtures::kCompany);
        PreparedReport rep;
        prepareReport(r.tmpl, data, &ReceiptReportFunctions(), rep, true);
        exportReport(rep, ExportFormat::Pdf, out);
    }
}
BENCHMARK(BM_ReceiptToPdfEndToEnd)->Unit(benchmark::kMillisecond);

static void BM_AppendPrepare500Receipts(benchmark::State &state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        // uordblks is the heap bytes in use, so the difference, taken while rep is still alive, is
        // what the 500 receipts hold; only the last iteration's figure is reported.
        const size_t before = mallinfo2().uordblks;
        PreparedReport rep = append500();
        bytes = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize(rep);
    }
    state.counters["prepared_MB"] = double(bytes) / (1024 * 1024);
}
BENCHMARK(BM_AppendPrepare500Receipts)->Unit(benchmark::kMillisecond);

// 500 pages written in one format; the file size goes in a counter.
static void BM_500PagesExport(benchmark::State &state)
{
    // The argument is the int of an ExportFormat, as the registrations below pass it.
    const auto format = ExportFormat(state.range(0));
    QTemporaryDir dir;
    // Prepared before the loop, which Iterations(1) runs once, so the figure is one export alone.
    const PreparedReport rep = append500();
    const QString out = dir.filePath(QStringLiteral("500") + exportExtension(format));
    for (auto _ : state)
        exportReport(rep, format, out);
    state.SetLabel(exportFormatName(format).toStdString());
    state.counters["pages"] = double(rep.pages.size());
    // The size is read after the loop, from the file the last export wrote.
    state.counters["file_MB"] = double(QFileInfo(out).size()) / (1024 * 1024);
}
BENCHMARK(BM_500PagesExport)
    ->Arg(int(ExportFormat::Pdf))->Arg(int(ExportFormat::Xlsx))->Arg(int(ExportFormat::Xls))
    ->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_OpenPreviewOn500Pages(benchmark::State &state)
{
    const PreparedReport rep = append500();
    for (auto _ : state) {
        // The dialog is built and destroyed on each pass, so its construction on 500 pages is what
        // is timed.
        ReportPreviewDialog dlg(rep);
        benchmark::DoNotOptimize(dlg.pageCount());
    }
}
BENCHMARK(BM_OpenPreviewOn500Pages)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    // Widgets, since the preview benchmark builds a dialog, and Qt widgets need a QApplication.
    return RunBenchmarks(argc, argv, BenchApp::Widgets);
}
