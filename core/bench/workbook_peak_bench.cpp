// Peak memory of the workbook reader at its limits: the largest sheet it
// reads, and hostile workbooks it refuses (empty cells and empty shared
// strings filling their parts, elements it does not know). Each read runs in
// a forked process (childmeasure.h); peak_MB is the growth of its peak
// resident size, read_ok says whether the sheet was read. The largest sheet
// is also read by the plain libzip + pugixml pass (no texts made, no limits).
#include "core/bench/childmeasure.h"
#include "core/bench/ownerworkbook.h"

#include <QFileInfo>

#include <array>
#include <functional>
#include <map>

namespace {

// The cap for each filled part: 32 << 20 = 33,554,432 bytes.
constexpr size_t kPartBytes = size_t(32) << 20;

// `unit` repeated to fill a part of at most 32 MB between `head` and `tail`.
std::string Filled(const std::string &head, std::string_view unit, const std::string &tail, size_t times = 0)
{
    // times 0 fills up to the cap. For "<sst>", "<si/>" and "</sst>" this gives (33,554,432 - 11)
    // / 5 = 6,710,884 units. An explicit times, as in the million-string cases, ignores the cap.
    if (times == 0)
        times = (kPartBytes - head.size() - tail.size()) / unit.size();
    std::string out = head;
    // Reserves once so the roughly 32 MB string is not reallocated as it grows.
    out.reserve(head.size() + unit.size() * times + tail.size());
    for (size_t i = 0; i < times; ++i)
        out += unit;
    return out + tail;
}

// Row r attributes count from 1, and the cells carry no reference. 1000 rows of 1000 cells give
// 1,000,000 cells.
std::string Rows(size_t rows, std::string_view cell, size_t cellsPerRow)
{
    std::string out = "<worksheet><sheetData>";
    for (size_t r = 1; r <= rows; ++r) {
        out += "<row r=\"" + std::to_string(r) + "\">";
        for (size_t c = 0; c < cellsPerRow; ++c)
            out += cell;
        out += "</row>";
    }
    return out + "</sheetData></worksheet>";
}

// A workbook of one sheet and its shared strings, the parts as given.
void PackWorkbook(const QString &path, const std::string &sheet, const std::string &sst)
{
    // A minimal package: root relationships to the workbook, and the workbook's relationships to
    // sheet1 and the shared strings.
    const std::string rels =
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    const std::string workbook = "<workbook><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const std::string workbookRels =
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    // The buffers are passed with freep 0, so libzip does not own them. They must live until
    // zip_close writes the archive, which happens before these locals go.
    const std::pair<const char *, const std::string *> entries[] = {{"_rels/.rels", &rels},
                                                                     {"xl/workbook.xml", &workbook},
                                                                     {"xl/_rels/workbook.xml.rels", &workbookRels},
                                                                     {"xl/worksheets/sheet1.xml", &sheet},
                                                                     {"xl/sharedStrings.xml", &sst}};
    int code = 0;
    // ZIP_TRUNCATE replaces any file already at the path.
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    for (const auto &[name, data] : entries)
        zip_file_add(z, name, zip_source_buffer(z, data->data(), data->size(), 0), ZIP_FL_OVERWRITE);
    zip_close(z);
}

// name becomes the benchmark label; make writes the case's workbook at the given path.
struct Case {
    const char *name;
    std::function<void(const QString &)> make;
};

// The indices match DenseRange(0, 5). Case 0 is the only one the plain libzip + pugixml pass
// reads.
const std::vector<Case> &Cases()
{
    static const std::vector<Case> cases = {
        {"owners, 106,000 rows x 8 columns (848,000 cells)",
         [](const QString &p) { WriteOwnerWorkbook(p, 105'999); }},
        {"8.3 M empty cells, 32 MB of empty shared strings",
         [](const QString &p) {
             // Both parts are filled to the cap: one row of 4-byte "<c/>" cells (about 8.39
             // million) and 5-byte "<si/>" strings.
             PackWorkbook(p, Filled("<worksheet><sheetData><row>", "<c/>", "</row></sheetData></worksheet>"),
                          Filled("<sst>", "<si/>", "</sst>"));
         }},
        {"1,000,000 empty shared strings, 1,000,000 cells using them",
         [](const QString &p) {
             // Every cell points at shared string 0.
             PackWorkbook(p, Rows(1000, "<c t=\"s\"><v>0</v></c>", 1000), Filled("<sst>", "<si/>", "</sst>", 1'000'000));
         }},
        {"8 M unknown elements in a row",
         [](const QString &p) {
             // One real cell, then unknown elements filling the sheet.
             PackWorkbook(p, Filled("<worksheet><sheetData><row><c><v>1</v></c>", "<x/>", "</row></sheetData></worksheet>"),
                          "<sst/>");
         }},
        {"8 M unknown elements among the shared strings",
         [](const QString &p) {
             // One real shared string, then unknown elements filling the shared strings part.
             PackWorkbook(p, "<worksheet><sheetData><row><c t=\"s\"><v>0</v></c></row></sheetData></worksheet>",
                          Filled("<sst><si><t>a</t></si>", "<x/>", "</sst>"));
         }},
        {"1,000,000 empty cells among 7 M unknown elements, 1,000,000 shared strings of 8 characters",
         [](const QString &p) {
             // The inner call puts 1,000,000 "<c/>" (4,000,000 bytes) into the head, and the outer
             // call fills the rest of the cap with about 7.39 million "<x/>".
             PackWorkbook(p,
                          Filled("<worksheet><sheetData><row>" + Filled({}, "<c/>", {}, 1'000'000), "<x/>",
                                 "</row></sheetData></worksheet>"),
                          Filled("<sst>", "<si><t>业主12</t></si>", "</sst>", 1'000'000));
         }},
    };
    return cases;
}

// Each case file is made once per process and its path is cached. The static temporary directory
// lasts until exit, and the file exists before the measuring child is forked.
QString CaseWorkbook(size_t index)
{
    static QTemporaryDir dir;
    static std::map<size_t, QString> made;
    auto found = made.find(index);
    if (found == made.end()) {
        const QString path = dir.filePath(QStringLiteral("case%1.xlsx").arg(index));
        Cases()[index].make(path);
        found = made.emplace(index, path).first;
    }
    return found->second;
}

void Measure(benchmark::State &state, const std::function<bool(const QString &)> &read)
{
    const size_t index = size_t(state.range(0));
    const QString path = CaseWorkbook(index);
    state.SetLabel(Cases()[index].name);
    // Filled in by the child: [0] growth in MB, [1] 1 if the sheet was read.
    std::array<double, 2> figures{};
    for (auto _ : state) {
        const bool measured = MeasureInChild<2>(figures, [&](std::array<double, 2> &out) {
            const long before = StatusKb("VmRSS");
            const bool ok = read(path);
            // The high-water mark after the read minus the resident size before it, in kB, divided
            // by 1024: a 524,288 kB growth reports 512 MB.
            out[0] = double(StatusKb("VmHWM") - before) / 1024.0;
            out[1] = ok ? 1 : 0;
        });
        if (!measured) {
            state.SkipWithError("the measuring process failed");
            return;
        }
    }
    // With Iterations(1), these are the single child's figures.
    state.counters["peak_MB"] = figures[0];
    state.counters["read_ok"] = figures[1];
    state.counters["file_KB"] = double(QFileInfo(path).size()) / 1024.0;
}

void BM_WorkbookReaderPeak(benchmark::State &state)
{
    Measure(state, [](const QString &path) {
        WorkbookReader reader;
        WorkbookTable table;
        // A refusal needs either open or readSheet(0) to fail; the reason goes to the child's
        // stderr.
        const bool ok = reader.open(path) && reader.readSheet(0, &table);
        if (!ok)
            std::fprintf(stderr, "refused: %s\n", qPrintable(reader.errorText()));
        return ok;
    });
}
// Each of the six cases runs once in its own benchmark.
BENCHMARK(BM_WorkbookReaderPeak)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RawLibzipPugixmlPeak(benchmark::State &state)
{
    Measure(state, [](const QString &path) {
        RawSheet raw;
        ReadRawSheet(path, raw);
        // Success here means at least one value was collected.
        return !raw.values.empty();
    });
}
BENCHMARK(BM_RawLibzipPugixmlPeak)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
