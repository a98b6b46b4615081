#pragma once
// An owners workbook for the import benchmarks and the plain libzip +
// pugixml pass the reader is measured against.
#include "core/bench/keptmemory.h"
#include "core/workbook/workbookreader.h"
#include "testsupport/benchmain.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <pugixml.hpp>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iterator>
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

// Excel's day serial (1900 system, past 1900-02-28) as "yyyy-mm-dd", in
// plain C++ (days to the civil date).
inline void RawSerialDate(double serial, char out[10])
{
    long long z = (long long)serial - 25569 + 719468; // days since 0000-03-01
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1), m = int(mp < 10 ? mp + 3 : mp - 9);
    const int y = int(yoe + era * 400 + (m <= 2));
    const int parts[] = {y / 1000, y / 100 % 10, y / 10 % 10, y % 10, -1, m / 10, m % 10, -1, d / 10, d % 10};
    for (int i = 0; i < 10; ++i)
        out[i] = parts[i] < 0 ? '-' : char('0' + parts[i]);
}

// The first sheet straight through libzip and pugixml, every cell's value
// as the reader gives it, kept: texts (shared strings resolved) as they
// stand, numbers as their stored text without trailing fraction zeros
// (other forms as 15 significant digits), cells of a date style as
// "yyyy-mm-dd". Values are views into the parsed parts or into one arena.
struct RawSheet {
    std::string sst, styles, sheet, arena;
    pugi::xml_document sdoc, ydoc, doc;
    std::vector<std::string_view> values; // row by row, `columns` per row
    size_t columns = 0;
};

inline bool RawDateFormat(int id, std::string_view code)
{
    if (id >= 14 && id <= 22)
        return true;
    bool quoted = false;
    for (const char c : code) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == 'y' || c == 'd' || c == 'Y' || c == 'D'))
            return true;
    }
    return false;
}

inline void ReadRawSheet(const QString &path, RawSheet &out)
{
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    out.sst = ReadZipEntry(z, "xl/sharedStrings.xml");
    out.styles = ReadZipEntry(z, "xl/styles.xml");
    out.sheet = ReadZipEntry(z, "xl/worksheets/sheet1.xml");
    zip_discard(z);
    out.sdoc.load_buffer_inplace(out.sst.data(), out.sst.size());
    std::vector<std::string_view> strings;
    for (pugi::xml_node si : out.sdoc.child("sst").children("si"))
        strings.emplace_back(si.child_value("t"));
    out.ydoc.load_buffer_inplace(out.styles.data(), out.styles.size());
    std::map<int, bool> dateFormats;
    for (pugi::xml_node f : out.ydoc.child("styleSheet").child("numFmts").children("numFmt"))
        dateFormats[f.attribute("numFmtId").as_int()] =
            RawDateFormat(f.attribute("numFmtId").as_int(), f.attribute("formatCode").value());
    std::vector<bool> dateStyles;
    for (pugi::xml_node xf : out.ydoc.child("styleSheet").child("cellXfs").children("xf")) {
        const int id = xf.attribute("numFmtId").as_int();
        const auto f = dateFormats.find(id);
        dateStyles.push_back(f != dateFormats.end() ? f->second : RawDateFormat(id, {}));
    }
    out.doc.load_buffer_inplace(out.sheet.data(), out.sheet.size());
    const pugi::xml_node sheetData = out.doc.child("worksheet").child("sheetData");
    size_t rows = 0;
    for (pugi::xml_node row : sheetData.children("row")) {
        ++rows;
        out.columns = std::max<size_t>(out.columns, size_t(std::distance(row.children("c").begin(), row.children("c").end())));
    }
    out.values.reserve(rows * out.columns);
    out.arena.reserve(rows * 16);
    for (pugi::xml_node row : sheetData.children("row")) {
        size_t n = 0;
        for (pugi::xml_node c = row.child("c"); c; c = c.next_sibling("c"), ++n) {
            std::string_view v = c.child_value("v");
            const char *t = c.attribute("t").value();
            if (t[0] == 's' && t[1] == 0) {
                out.values.push_back(strings[size_t(std::atoi(v.data()))]);
                continue;
            }
            const size_t style = size_t(c.attribute("s").as_int());
            if (style < dateStyles.size() && dateStyles[style]) {
                const size_t at = out.arena.size();
                out.arena.resize(at + 10);
                RawSerialDate(std::strtod(v.data(), nullptr), out.arena.data() + at);
                out.values.emplace_back(out.arena.data() + at, 10);
                continue;
            }
            const size_t dot = v.find('.');
            if (v.find_first_of("eE") == std::string_view::npos && v.size() <= 16) {
                if (dot != std::string_view::npos) {
                    while (v.back() == '0')
                        v.remove_suffix(1);
                    if (v.back() == '.')
                        v.remove_suffix(1);
                }
                out.values.push_back(v);
            } else {
                char text[32];
                const int len = std::snprintf(text, sizeof text, "%.15g", std::strtod(v.data(), nullptr));
                const size_t at = out.arena.size();
                out.arena.append(text, size_t(len));
                out.values.emplace_back(out.arena.data() + at, size_t(len));
            }
        }
        for (; n < out.columns; ++n)
            out.values.emplace_back();
    }
}

// A number cell's value as a double.
inline double RawNumber(std::string_view v)
{
    double d = 0;
    std::from_chars(v.data(), v.data() + v.size(), d);
    return d;
}

// The plain pass: the sheet read into its values; their characters, so that
// nothing is optimised away.
inline size_t RawSheetPass(const QString &path)
{
    RawSheet sheet;
    ReadRawSheet(path, sheet);
    size_t chars = 0;
    for (const std::string_view v : sheet.values)
        chars += v.size();
    return chars;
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

// The bodies of the reader's benchmark and of the plain pass it is measured
// against, over a workbook of `rows` rows.
inline void RunReaderBenchmark(benchmark::State &state, const QString &path, int rows)
{
    const KeptFreedMemory kept;
    CountedLoop counted(state);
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

// True when the plain pass gives every value the reader gives, cell by cell.
inline bool RawSheetMatchesReader(const QString &path)
{
    RawSheet raw;
    ReadRawSheet(path, raw);
    const WorkbookTable table = ReadFirstSheet(path);
    if (size_t(table.columns.size()) != raw.columns || raw.values.size() != (table.rows.size() + 1) * raw.columns)
        return false;
    size_t at = 0;
    const auto same = [&](const QStringList &texts) {
        for (const QString &text : texts)
            if (text.toUtf8() != QByteArrayView(raw.values[at++]))
                return false;
        return true;
    };
    if (!same(table.columns))
        return false;
    for (const QStringList &row : table.rows)
        if (!same(row))
            return false;
    return true;
}

inline void RunRawPassBenchmark(benchmark::State &state, const QString &path, int rows)
{
    if (!RawSheetMatchesReader(path)) {
        state.SkipWithError("the plain pass gives other values than the reader");
        return;
    }
    // no statements: nothing for a statement trace to check
    state.counters["no_sql"] = 1;
    const KeptFreedMemory kept;
    CountedLoop counted(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(RawSheetPass(path));
    state.SetItemsProcessed(state.iterations() * rows);
}
