// Reading a large workbook: the workbook reader beside a plain pass of
// libzip and pugixml over the same sheet (every cell's value visited, shared
// strings resolved), in the same run.
#include "core/workbook/workbookreader.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100'000;

// 100,000 owner rows of eight columns: texts (shared), numbers, dates.
const QString &BigWorkbook()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("owners.xlsx"));
        lxw_workbook *wb = workbook_new(QFile::encodeName(p).constData());
        lxw_format *date = workbook_add_format(wb);
        format_set_num_format(date, "yyyy-mm-dd");
        lxw_worksheet *ws = workbook_add_worksheet(wb, "业主");
        const char *header[] = {"门牌号", "业主姓名", "电话", "面积", "单元", "楼层", "入住日期", "类别"};
        for (int c = 0; c < 8; ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), header[c], nullptr);
        for (int r = 1; r <= kRows; ++r) {
            const std::string no = "A-" + std::to_string(r);
            const std::string name = "业主" + std::to_string(r % 5000);
            worksheet_write_string(ws, lxw_row_t(r), 0, no.c_str(), nullptr);
            worksheet_write_string(ws, lxw_row_t(r), 1, name.c_str(), nullptr);
            worksheet_write_number(ws, lxw_row_t(r), 2, 13800000000.0 + r, nullptr);
            worksheet_write_number(ws, lxw_row_t(r), 3, 60 + (r % 97) * 0.25, nullptr);
            worksheet_write_number(ws, lxw_row_t(r), 4, r % 6 + 1, nullptr);
            worksheet_write_number(ws, lxw_row_t(r), 5, r % 30 + 1, nullptr);
            worksheet_write_number(ws, lxw_row_t(r), 6, 40000 + r % 3000, date);
            worksheet_write_string(ws, lxw_row_t(r), 7, r % 2 ? "住宅" : "商铺", nullptr);
        }
        workbook_close(wb);
        return p;
    }();
    return path;
}

void BM_WorkbookReader(benchmark::State &state)
{
    const QString path = BigWorkbook();
    for (auto _ : state) {
        WorkbookReader reader;
        if (!reader.open(path)) {
            state.SkipWithError("open failed");
            return;
        }
        WorkbookTable table;
        if (!reader.readSheet(0, &table) || table.rows.size() != size_t(kRows)) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(table);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_WorkbookReader)->Unit(benchmark::kMillisecond)->MinTime(3.0);

std::string ReadEntry(zip_t *z, const char *name)
{
    std::string out;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) != 0)
        return out;
    out.resize(size_t(st.size));
    zip_file_t *f = zip_fopen(z, name, 0);
    zip_fread(f, out.data(), st.size);
    zip_fclose(f);
    return out;
}

// The same sheet straight through libzip and pugixml: the shared strings and
// the sheet parsed, every cell's value taken as a string or a number.
void BM_RawLibzipPugixml(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(BigWorkbook());
    for (auto _ : state) {
        int code = 0;
        zip_t *z = zip_open(path.constData(), ZIP_RDONLY, &code);
        std::string sst = ReadEntry(z, "xl/sharedStrings.xml");
        std::string sheet = ReadEntry(z, "xl/worksheets/sheet1.xml");
        zip_discard(z);
        pugi::xml_document sdoc, doc;
        sdoc.load_buffer_inplace(sst.data(), sst.size());
        std::vector<const char *> strings;
        for (pugi::xml_node si : sdoc.child("sst").children("si"))
            strings.push_back(si.child_value("t"));
        doc.load_buffer_inplace(sheet.data(), sheet.size());
        size_t chars = 0;
        double sum = 0;
        for (pugi::xml_node row : doc.child("worksheet").child("sheetData").children("row"))
            for (pugi::xml_node c : row.children("c")) {
                const char *v = c.child_value("v");
                if (*c.attribute("t").value() == 's')
                    chars += std::string_view(strings[size_t(std::atoi(v))]).size();
                else
                    sum += std::strtod(v, nullptr);
            }
        benchmark::DoNotOptimize(chars);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawLibzipPugixml)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
