#pragma once
// An owners workbook for the import benchmarks and the plain libzip +
// pugixml pass the reader is measured against.
#include "core/workbook/workbookreader.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <pugixml.hpp>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// `rows` owner rows of eight columns under the header 门牌号, 业主姓名, 联系电话,
// 面积, 单元, 楼层, 入住日期, 类别: texts (shared), numbers, a date.
inline void WriteOwnerWorkbook(const QString &path, int rows)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_worksheet *ws = workbook_add_worksheet(wb, "业主");
    const char *header[] = {"门牌号", "业主姓名", "联系电话", "面积", "单元", "楼层", "入住日期", "类别"};
    for (int c = 0; c < 8; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), header[c], nullptr);
    for (int r = 1; r <= rows; ++r) {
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
}

// The owners workbook of `rows` rows, written once per run into a
// temporary folder.
inline QString OwnerWorkbook(int rows)
{
    static QTemporaryDir dir;
    static std::map<int, QString> paths;
    auto found = paths.find(rows);
    if (found == paths.end()) {
        const QString p = dir.filePath(QStringLiteral("owners%1.xlsx").arg(rows));
        WriteOwnerWorkbook(p, rows);
        found = paths.emplace(rows, p).first;
    }
    return found->second;
}

inline std::string ReadZipEntry(zip_t *z, const char *name)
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

// The first sheet straight through libzip and pugixml: the shared strings
// and the sheet parsed, every cell's value taken as a string or a number,
// nothing converted or stored. Returns the characters of the texts plus the
// sum of the numbers, so that nothing is optimised away.
inline double RawSheetPass(const QString &path)
{
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    std::string sst = ReadZipEntry(z, "xl/sharedStrings.xml");
    std::string sheet = ReadZipEntry(z, "xl/worksheets/sheet1.xml");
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
    return double(chars) + sum;
}

// Excel's day serial (1900 system, past 1900-02-28) as "yyyy-mm-dd", in
// plain C++ (days to the civil date).
inline std::string RawSerialDate(double serial)
{
    long long z = (long long)serial - 25569 + 719468; // days since 0000-03-01
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1), m = int(mp < 10 ? mp + 3 : mp - 9);
    const int y = int(yoe + era * 400 + (m <= 2));
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, m, d);
    return out;
}

// One owner row as the import stores it, read straight from the sheet.
struct RawOwnerRow {
    std::string_view code, name, category; // shared strings
    std::string_view phone;                 // the stored number's digits
    double area = 0, units = 0, floors = 0;
    std::string enterDate;                  // the date cell as "yyyy-mm-dd"
};

// The owners sheet straight through libzip and pugixml into rows of the
// values the import binds. The returned buffers own the texts.
struct RawOwnerSheet {
    std::string sst, sheet;
    pugi::xml_document sdoc, doc;
    std::vector<RawOwnerRow> rows;
};

inline void ReadRawOwnerSheet(const QString &path, RawOwnerSheet &out)
{
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    out.sst = ReadZipEntry(z, "xl/sharedStrings.xml");
    out.sheet = ReadZipEntry(z, "xl/worksheets/sheet1.xml");
    zip_discard(z);
    out.sdoc.load_buffer_inplace(out.sst.data(), out.sst.size());
    std::vector<std::string_view> strings;
    for (pugi::xml_node si : out.sdoc.child("sst").children("si"))
        strings.emplace_back(si.child_value("t"));
    out.doc.load_buffer_inplace(out.sheet.data(), out.sheet.size());
    bool header = true;
    for (pugi::xml_node row : out.doc.child("worksheet").child("sheetData").children("row")) {
        if (header) {
            header = false;
            continue;
        }
        RawOwnerRow r;
        int col = 0;
        for (pugi::xml_node c : row.children("c")) {
            const char *v = c.child_value("v");
            switch (col++) {
            case 0: r.code = strings[size_t(std::atoi(v))]; break;
            case 1: r.name = strings[size_t(std::atoi(v))]; break;
            case 2: r.phone = v; break;
            case 3: r.area = std::strtod(v, nullptr); break;
            case 4: r.units = std::strtod(v, nullptr); break;
            case 5: r.floors = std::strtod(v, nullptr); break;
            case 6: r.enterDate = RawSerialDate(std::strtod(v, nullptr)); break;
            case 7: r.category = strings[size_t(std::atoi(v))]; break;
            default: break;
            }
        }
        out.rows.push_back(std::move(r));
    }
}

// The first sheet through the workbook reader; no rows when it fails.
inline WorkbookTable ReadFirstSheet(const QString &path)
{
    WorkbookReader reader;
    WorkbookTable table;
    if (!reader.open(path) || !reader.readSheet(0, &table))
        table.rows.clear();
    return table;
}

// Both sides build a document of the whole sheet (about 2.5 KB of nodes per
// row: a quarter of a gigabyte at 100,000 rows) and free it at the end of
// each pass. Whether that memory goes back to the system, so that the next
// pass faults it in afresh, depended on what the process had done before
// (glibc moves its thresholds with the blocks it has seen freed): alone,
// the plain pass took seven times as long as after the reader. While a
// workbook benchmark runs, freed memory stays with the process on both
// sides; the thresholds are fixed again when it ends.
class KeptFreedMemory {
public:
    KeptFreedMemory()
    {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    ~KeptFreedMemory()
    {
        mallopt(M_TRIM_THRESHOLD, 128 << 10);
        mallopt(M_MMAP_THRESHOLD, 128 << 10);
        malloc_trim(0);
    }
    KeptFreedMemory(const KeptFreedMemory &) = delete;
    KeptFreedMemory &operator=(const KeptFreedMemory &) = delete;
};

// The bodies of the reader's benchmark and of the plain pass it is measured
// against, over a workbook of `rows` rows.
inline void RunReaderBenchmark(benchmark::State &state, const QString &path, int rows)
{
    const KeptFreedMemory kept;
    for (auto _ : state) {
        const WorkbookTable table = ReadFirstSheet(path);
        if (table.rows.size() != size_t(rows)) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(table);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

inline void RunRawPassBenchmark(benchmark::State &state, const QString &path, int rows)
{
    const KeptFreedMemory kept;
    for (auto _ : state)
        benchmark::DoNotOptimize(RawSheetPass(path));
    state.SetItemsProcessed(state.iterations() * rows);
}
