// The .xlsx format: a zip archive of XML parts. Parts are read into memory
// by name; their names and the relationship targets are never file paths.
#include "core/libs/libzip.h"
#include "core/util/numbertext.h"
#include "core/util/systemerror.h"
#include "core/util/textutil.h"
#include "core/workbook/workbookformat.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Every libzip call in this file goes through the loaded API table. OpenXlsxFormat checks
// LibZip().loaded() before the first call, and the closers below rely on that check having passed.
const LibZipApi &Zip() { return LibZip().api(); }

// What the parse of one part on this thread may still take from the heap;
// below zero while no part is parsed. pugixml takes its memory through
// these functions, set before main() (so before any thread uses it): a
// parse over its budget fails as out of memory instead of building a tree
// of any size.
thread_local qint64 tParseBudget = -1;

// Outside a parse the budget is -1 and this is a plain malloc. During a parse, a request larger
// than what remains returns null, which pugixml reports as out of memory; otherwise the size is
// taken off the budget. Frees give nothing back, so the budget bounds the sum of all allocations
// made during the parse. Example: with 100 left, a request of 60 leaves 40, and a later request of
// 50 fails.
void *BudgetedAllocate(size_t size)
{
    if (tParseBudget >= 0) {
        if (qint64(size) > tParseBudget)
            return nullptr;
        tParseBudget -= qint64(size);
    }
    return std::malloc(size);
}

// A static initializer installs the budgeted allocator for pugixml. The bool exists only to run it
// once, at load time.
[[maybe_unused]] const bool gBudgetSet = [] {
    pugi::set_memory_management_functions(BudgetedAllocate, std::free);
    return true;
}();

// Sets this thread's budget for the lifetime of the object and puts it back to -1 when the object
// is destroyed. As a result, only allocations made inside that scope are counted or refused.
class ParseBudget {
public:
    explicit ParseBudget(qint64 bytes) { tParseBudget = bytes; }
    ~ParseBudget() { tParseBudget = -1; }
    ParseBudget(const ParseBudget &) = delete;
    ParseBudget &operator=(const ParseBudget &) = delete;
};

// The tree of a part may take this much, and this much more for each cell
// and row (of a sheet) or string (of the shared strings) it holds: a cell
// with its value and attributes takes about 300 bytes, a string with a few
// formatted runs a few hundred more.
constexpr qint64 kBaseXmlBytes = qint64(16) << 20;
// A sheet's budget is kBaseXmlBytes + 512 × (cells + rows). Example: 10,000 cells in 100 rows give
// 16,777,216 + 512 × 10,100 = 21,948,416 bytes. parseBuffer then clips any budget to maxXmlBytes.
constexpr qint64 kXmlBytesPerCell = 512;
// Example: 1,000,000 strings ask for 16 MB + 2,048,000,000 bytes, which parseBuffer clips to
// maxXmlBytes, 384 MB by default.
constexpr qint64 kXmlBytesPerString = 2048;

// How many elements named `name` the XML text opens ("<c>", "<c r=..>",
// "<c/>": empty ones count), found without building anything. Elements in
// comments count too, which can only make a refusal come earlier.
qint64 CountStartTags(std::string_view xml, std::string_view name)
{
    qint64 count = 0;
    // Closing tags ("</c>") never match, because the byte after '<' is '/'. Prefixed names such as
    // "<x:c>" are not counted either.
    for (size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
        // At least one byte must follow the name, and it must end the name. This keeps "<cols>"
        // from counting as "<c" and "<rowBreaks" from counting as "<row".
        const size_t next = at + 1 + name.size();
        if (next < xml.size() && xml.compare(at + 1, name.size(), name) == 0) {
            const char c = xml[next];
            if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n')
                ++count;
        }
    }
    return count;
}

// zip_discard closes the archive without writing anything back, which fits an archive opened with
// ZIP_RDONLY.
struct ZipCloser {
    void operator()(zip_t *z) const { Zip().zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t *f) const { Zip().zip_fclose(f); }
};

// "xl/worksheets/../sharedStrings.xml" -> "xl/sharedStrings.xml"; a target
// starting with "/" is taken from the package root. Empty when the path
// climbs above the root.
std::string ResolvePartName(std::string_view base, std::string_view target)
{
    // Resolves paths with a stack of segments. ".." pops a segment, while empty and "." segments
    // are skipped. A ".." on an empty stack makes the whole result empty. Example: base
    // "xl/workbook.xml" with target "worksheets/sheet1.xml" pushes "xl", then "worksheets" and
    // "sheet1.xml", giving "xl/worksheets/sheet1.xml". With base "xl/a.xml" and target "../../x",
    // the second ".." finds the stack empty, so the result is empty.
    std::vector<std::string> parts;
    auto push = [&parts](std::string_view path) {
        size_t start = 0;
        // The test is <= rather than <, so the segment after the last slash is still visited. When
        // start reaches the end, the segment is empty and is skipped.
        while (start <= path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string_view::npos)
                end = path.size();
            const std::string_view seg = path.substr(start, end - start);
            if (seg == "..") {
                if (parts.empty())
                    return false;
                parts.pop_back();
            } else if (!seg.empty() && seg != ".") {
                parts.emplace_back(seg);
            }
            start = end + 1;
        }
        return true;
    };
    // A relative target starts from the directory of base. The root part's base is empty and has
    // no slash, so nothing is pushed for it.
    if (target.empty() || target.front() != '/') {
        const size_t slash = base.rfind('/');
        if (slash != std::string_view::npos && !push(base.substr(0, slash)))
            return {};
    }
    if (!push(target))
        return {};
    std::string out;
    for (const std::string &p : parts) {
        if (!out.empty())
            out += '/';
        out += p;
    }
    return out;
}

// "BC12" -> column 54 (0-based) and row 11 (0-based). False when malformed
// or beyond Excel's 16384 columns and 1048576 rows.
bool ParseCellRef(const char *ref, int *row, int *col)
{
    // Letters are read as bijective base 26, where A=1 … Z=26. For "BC", c = 2 and then 2×26+3 =
    // 55, so the column is 54. The caps of 3 letters and 7 digits are applied before the range
    // test so the ints cannot overflow. "XFD" = 24×676 + 6×26 + 4 = 16384, the last allowed
    // column. Lowercase letters and '$' make the reference malformed.
    int c = 0, r = 0, letters = 0, digits = 0;
    const char *p = ref;
    for (; *p >= 'A' && *p <= 'Z'; ++p) {
        if (++letters > 3)
            return false;
        c = c * 26 + (*p - 'A' + 1);
    }
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 7)
            return false;
        r = r * 10 + (*p - '0');
    }
    if (*p || letters == 0 || digits == 0 || c > 16384 || r < 1 || r > 1048576)
        return false;
    *row = r - 1;
    *col = c - 1;
    return true;
}

// Leading spaces and '+' signs are stripped because from_chars accepts neither. The number is
// valid only if from_chars consumes the whole remaining text.
bool ParseNumber(std::string_view text, double *value)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '+'))
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    const auto res = std::from_chars(text.data(), text.data() + text.size(), *value);
    return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

// The general number text of a stored value that already is a plain decimal
// of at most 15 significant digits ("89.5", "13800000001", "-0.25"): the
// text itself with trailing fraction zeros dropped. Empty for anything else
// (exponents, more digits, leading zeros, "-0"), which takes the long way.
QString PlainNumberText(std::string_view v)
{
    // Takes the text verbatim, including its '-', up to `end`. Examples: "89.50" becomes "89.5",
    // "12.000" becomes "12" (end moves back over the '.'), and "0.25" is kept. "007", "1E5" and
    // "-0" return empty.
    size_t i = 0;
    if (i < v.size() && v[i] == '-')
        ++i;
    const size_t intStart = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9')
        ++i;
    const size_t intEnd = i;
    // This check also guards the read of v[intStart]: that byte is read only when at least one
    // integer digit exists. "0" alone passes; "00" or "01" does not.
    if (intEnd == intStart || (v[intStart] == '0' && intEnd - intStart > 1))
        return QString();
    size_t end = v.size();
    if (i < v.size()) {
        if (v[i] != '.')
            return QString();
        for (size_t k = i + 1; k < v.size(); ++k)
            if (v[k] < '0' || v[k] > '9')
                return QString();
        while (end > i + 1 && v[end - 1] == '0')
            --end;
        if (end == i + 1)
            end = i; // "12." or "12.000"
    }
    size_t significant = 0;
    bool leading = true;
    // Digits are counted from the first nonzero one, so zeros inside the number and at the end of
    // the integer part count. Example: "13800000001" has 11 significant digits; "0.05" has 1.
    for (size_t k = intStart; k < end; ++k) {
        if (v[k] == '.')
            continue;
        if (leading && v[k] == '0')
            continue;
        leading = false;
        ++significant;
    }
    // Zero significant digits with a leading '-' means a negative zero such as "-0" or "-0.00".
    // That case returns empty so the number goes through GeneralNumberText instead.
    if (significant > 15 || (significant == 0 && intStart == 1))
        return QString();
    return QString::fromLatin1(v.data(), qsizetype(end));
}

// The text of a string item (<si> or <is>): its <t>, or the <t> of each run;
// phonetic runs (<rPh>) are not part of the text.
QString StringItemText(const pugi::xml_node &item)
{
    // Only direct <t> children and the first <t> of each <r> are concatenated. Every other child,
    // such as <rPh>, adds nothing. The bytes are UTF-8 because every part is parsed as
    // encoding_utf8.
    std::string text;
    for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
        if (std::strcmp(child.name(), "t") == 0)
            text += child.text().get();
        else if (std::strcmp(child.name(), "r") == 0)
            text += child.child("t").text().get();
    }
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// OpenXlsxFormat calls load() once. It reads the root relationships, then the workbook's
// relationships, the workbook part and the styles part. The shared strings wait for the first
// readSheet and are kept for every later sheet. The archive stays open for the object's whole
// life, since each readSheet reads its sheet part afresh.
class XlsxFormat final : public WorkbookReader::Format {
public:
    // Takes ownership of `zip`. If load() fails, destroying the object discards the archive.
    XlsxFormat(zip_t *zip, const WorkbookReader::Limits &limits) : zip_(zip), limits_(limits) {}

    bool load(QString *error);
    QStringList sheetNames() const override { return names_; }
    bool readSheet(int index, WorkbookCells &cells, QString *error) override;

private:
    bool readPart(const std::string &name, std::string *out, QString *error) const;
    bool parsePart(const std::string &name, pugi::xml_document *doc, std::string *buffer, QString *error) const;
    // Parses a part already read into *buffer, its tree taking at most
    // `budget` bytes (never more than the limit).
    bool parseBuffer(const std::string &name, pugi::xml_document *doc, std::string *buffer, qint64 budget,
                     QString *error) const;
    QString partTooLarge(const QString &name) const;
    // The targets of a part's relationships by id (resolved part names).
    bool readRelationships(const std::string &part, QHash<QString, std::string> *byId,
                           QHash<QString, std::string> *byType, QString *error) const;
    bool loadSharedStrings(QString *error);
    bool loadStyles(QString *error);
    // The attributes of a cell the reader looks at, found in one pass over
    // its attributes (the first of each name, as xml_node::attribute finds).
    struct CellAttributes {
        // A null xml_attribute converts to false. That is how the constructor tells which slots
        // are still unfilled.
        pugi::xml_attribute r, s, t;
        explicit CellAttributes(const pugi::xml_node &c)
        {
            for (pugi::xml_attribute at = c.first_attribute(); at; at = at.next_attribute()) {
                const char *name = at.name();
                // Only one-letter names can be r, s or t, so longer names are skipped after a
                // two-byte test.
                if (name[0] == 0 || name[1] != 0)
                    continue;
                pugi::xml_attribute *slot = name[0] == 'r' ? &r : name[0] == 's' ? &s : name[0] == 't' ? &t : nullptr;
                // Only the first attribute of each name is kept, the same one xml_node::attribute
                // would return.
                if (slot && !*slot)
                    *slot = at;
            }
        }
    };
    QString cellText(const pugi::xml_node &c, const CellAttributes &a, QString *error) const;

    std::unique_ptr<zip_t, ZipCloser> zip_;
    WorkbookReader::Limits limits_;
    QStringList names_;
    std::vector<std::string> sheetParts_;
    std::string sharedStringsPart_, stylesPart_;
    // Set only after a successful load, even when the workbook has no shared-string part. A failed
    // load leaves it false, so the next readSheet tries again.
    bool sharedStringsLoaded_ = false;
    std::vector<QString> sharedStrings_;
    // Indexed by a cell's s attribute. Any index beyond this table, or a negative one, counts as
    // not a date.
    std::vector<bool> dateStyles_; // by cellXfs index
    bool date1904_ = false;
};

QString XlsxFormat::partTooLarge(const QString &name) const
{
    // The limit is shown in whole MB, rounded down (>> 20). Example: the default 32 << 20 shows as
    // 32.
    return QStringLiteral("部件 %1 太大（解压后超过 %2 MB 的上限）").arg(name).arg(limits_.maxPartBytes >> 20);
}

// Looks up the entry by exact name. The declared uncompressed size is checked first, so an
// oversized entry is refused before anything is decompressed. The reserve happens only after that
// check, so it never asks for more than maxPartBytes.
bool XlsxFormat::readPart(const std::string &name, std::string *out, QString *error) const
{
    const QString qname = QuotedOutsideName(QString::fromUtf8(name.data(), qsizetype(name.size())));
    zip_stat_t st;
    Zip().zip_stat_init(&st);
    const zip_int64_t index = Zip().zip_name_locate(zip_.get(), name.c_str(), 0);
    if (index < 0 || Zip().zip_stat_index(zip_.get(), zip_uint64_t(index), 0, &st) != 0) {
        *error = QStringLiteral("缺少部件 %1").arg(qname);
        return false;
    }
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(limits_.maxPartBytes)) {
        *error = partTooLarge(qname);
        return false;
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> file(Zip().zip_fopen_index(zip_.get(), zip_uint64_t(index), 0));
    if (!file) {
        const zip_error_t *ze = Zip().zip_get_error(zip_.get());
        *error = QStringLiteral("无法读取部件 %1：%2").arg(qname, ZipErrorText(ze->zip_err, ze->sys_err));
        return false;
    }
    // The declared size may lie: read in chunks and stop at the limit.
    out->clear();
    if (st.valid & ZIP_STAT_SIZE)
        out->reserve(size_t(st.size));
    char chunk[65536];
    for (;;) {
        const zip_int64_t n = Zip().zip_fread(file.get(), chunk, sizeof chunk);
        if (n < 0) {
            const zip_error_t *ze = Zip().zip_file_get_error(file.get());
            *error = QStringLiteral("无法读取部件 %1：%2").arg(qname, ZipErrorText(ze->zip_err, ze->sys_err));
            return false;
        }
        if (n == 0)
            break;
        // The check comes before the append, so *out never grows past maxPartBytes, whatever size
        // the entry declared.
        if (qint64(out->size()) + n > limits_.maxPartBytes) {
            *error = partTooLarge(qname);
            return false;
        }
        out->append(chunk, size_t(n));
    }
    return true;
}

bool XlsxFormat::parsePart(const std::string &name, pugi::xml_document *doc, std::string *buffer,
                           QString *error) const
{
    // Relationship, workbook and styles parts get the full maxXmlBytes budget. Only sheets and
    // shared strings get a budget computed from their element counts.
    return readPart(name, buffer, error) && parseBuffer(name, doc, buffer, limits_.maxXmlBytes, error);
}

bool XlsxFormat::parseBuffer(const std::string &name, pugi::xml_document *doc, std::string *buffer, qint64 budget,
                             QString *error) const
{
    pugi::xml_parse_result res;
    const qint64 allowed = std::min(budget, limits_.maxXmlBytes);
    {
        const ParseBudget limit(allowed);
        // In-place parsing keeps the tree's strings inside *buffer. Every caller therefore keeps
        // the buffer alive in the same scope as the document. parse_ws_pcdata_single keeps text
        // made only of spaces when it is an element's only child, so a <t> holding just spaces
        // keeps them.
        res = doc->load_buffer_inplace(buffer->data(), buffer->size(),
                                       pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    }
    if (res.status == pugi::status_out_of_memory) {
        // Drops whatever partial tree the parse built before it ran out of budget.
        doc->reset();
        *error = QStringLiteral("部件 %1 太大（解析需要超过 %2 MB 内存，这是它的单元格、行或共享字符串所允许的上限）")
                     .arg(QuotedOutsideName(QString::fromStdString(name)))
                     .arg(allowed >> 20);
        return false;
    }
    if (!res) {
        *error = QStringLiteral("部件 %1 的 XML 有误（位置 %2）：%3")
                     .arg(QuotedOutsideName(QString::fromStdString(name)))
                     .arg(res.offset)
                     .arg(QString::fromUtf8(res.description()));
        return false;
    }
    return true;
}

bool XlsxFormat::readRelationships(const std::string &part, QHash<QString, std::string> *byId,
                                   QHash<QString, std::string> *byType, QString *error) const
{
    const size_t slash = part.rfind('/');
    // Example: part "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". The root's empty part
    // name gives "_rels/.rels". A missing relationships part fails through readPart's "missing
    // part" error.
    const std::string dir = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    const std::string relsName = dir + "_rels/" + file + ".rels";
    pugi::xml_document doc;
    std::string buffer;
    if (!parsePart(relsName, &doc, &buffer, error))
        return false;
    for (pugi::xml_node rel : doc.child("Relationships").children("Relationship")) {
        // External targets are not parts of the package, so they are neither resolved nor stored.
        if (std::strcmp(rel.attribute("TargetMode").value(), "External") == 0)
            continue;
        const std::string target = ResolvePartName(part, rel.attribute("Target").value());
        if (target.empty()) {
            *error = QStringLiteral("部件 %1 的关系目标无效：%2")
                         .arg(QuotedOutsideName(QString::fromStdString(part)),
                              QuotedOutsideName(QString::fromUtf8(rel.attribute("Target").value())));
            return false;
        }
        if (byId)
            byId->insert(QString::fromUtf8(rel.attribute("Id").value()), target);
        if (byType) {
            // The last segment of the type URI: "officeDocument", "worksheet", ...
            const std::string_view type = rel.attribute("Type").value();
            const size_t cut = type.rfind('/');
            const std::string_view key = cut == std::string_view::npos ? type : type.substr(cut + 1);
            byType->insert(QString::fromUtf8(key.data(), qsizetype(key.size())), target);
        }
    }
    return true;
}

bool XlsxFormat::load(QString *error)
{
    QHash<QString, std::string> rootTypes;
    // The root relationships carry no ids the reader needs, so only their types are collected.
    if (!readRelationships(std::string(), nullptr, &rootTypes, error))
        return false;
    // QHash::value gives an empty string when the key is absent, which is how a missing
    // officeDocument is detected.
    const std::string workbookPart = rootTypes.value(QStringLiteral("officeDocument"));
    if (workbookPart.empty()) {
        *error = QStringLiteral("缺少工作簿部件");
        return false;
    }
    QHash<QString, std::string> byId, byType;
    if (!readRelationships(workbookPart, &byId, &byType, error))
        return false;
    sharedStringsPart_ = byType.value(QStringLiteral("sharedStrings"));
    stylesPart_ = byType.value(QStringLiteral("styles"));

    pugi::xml_document doc;
    std::string buffer;
    if (!parsePart(workbookPart, &doc, &buffer, error))
        return false;
    const pugi::xml_node workbook = doc.child("workbook");
    const std::string_view d1904 = workbook.child("workbookPr").attribute("date1904").value();
    // Only "1" and "true" switch to the 1904 system. Any other value, or no attribute, keeps the
    // 1900 system.
    date1904_ = d1904 == "1" || d1904 == "true";
    for (pugi::xml_node sheet : workbook.child("sheets").children("sheet")) {
        // The id is looked up under the literal attribute name "r:id". names_ and sheetParts_ grow
        // together, so a sheet index addresses both.
        const QString rid = QString::fromUtf8(sheet.attribute("r:id").value());
        const std::string target = byId.value(rid);
        if (target.empty()) {
            *error = QStringLiteral("工作表 %1 缺少关系 %2")
                         .arg(QuotedOutsideName(QString::fromUtf8(sheet.attribute("name").value())), QuotedOutsideName(rid));
            return false;
        }
        names_ << QString::fromUtf8(sheet.attribute("name").value());
        sheetParts_.push_back(target);
    }
    return loadStyles(error);
}

bool XlsxFormat::loadStyles(QString *error)
{
    // With no styles part, dateStyles_ stays empty and every numeric cell is read as a number.
    if (stylesPart_.empty())
        return true;
    pugi::xml_document doc;
    std::string buffer;
    if (!parsePart(stylesPart_, &doc, &buffer, error))
        return false;
    const pugi::xml_node styles = doc.child("styleSheet");
    QSet<int> dateFormats;
    // These built-in format ids count as dates unless the file defines its own numFmt with the
    // same id.
    for (int id : {14, 15, 16, 17, 18, 19, 20, 21, 22, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 45, 46, 47, 50, 51, 52,
                   53, 54, 55, 56, 57, 58})
        dateFormats.insert(id);
    // A custom format decides for its own id in both directions. A date code adds the id; any
    // other code removes it, even when the id is in the built-in list.
    for (pugi::xml_node fmt : styles.child("numFmts").children("numFmt")) {
        const int id = fmt.attribute("numFmtId").as_int(-1);
        if (IsDateFormatCode(QString::fromUtf8(fmt.attribute("formatCode").value())))
            dateFormats.insert(id);
        else
            dateFormats.remove(id);
    }
    for (pugi::xml_node xf : styles.child("cellXfs").children("xf"))
        dateStyles_.push_back(dateFormats.contains(xf.attribute("numFmtId").as_int(0)));
    return true;
}

bool XlsxFormat::loadSharedStrings(QString *error)
{
    if (sharedStringsLoaded_)
        return true;
    if (!sharedStringsPart_.empty()) {
        pugi::xml_document doc;
        std::string buffer;
        if (!readPart(sharedStringsPart_, &buffer, error))
            return false;
        // Counted before anything is built: empty strings take memory too.
        const qint64 strings = CountStartTags(buffer, "si");
        if (strings > limits_.maxSharedStrings) {
            *error = QStringLiteral("共享字符串太多（超过 %1 个的上限）").arg(limits_.maxSharedStrings);
            return false;
        }
        if (!parseBuffer(sharedStringsPart_, &doc, &buffer, kBaseXmlBytes + kXmlBytesPerString * strings, error))
            return false;
        for (pugi::xml_node si : doc.child("sst").children("si"))
            sharedStrings_.push_back(StringItemText(si));
    }
    sharedStringsLoaded_ = true;
    return true;
}

QString XlsxFormat::cellText(const pugi::xml_node &c, const CellAttributes &a, QString *error) const
{
    // An absent t attribute gives an empty type, so the cell falls through to the number path. Any
    // unknown type does the same.
    const std::string_view type = a.t.value();
    if (type == "inlineStr")
        return StringItemText(c.child("is"));
    const pugi::xml_node value = c.child("v");
    const char *v = value.child_value();
    // An empty or missing <v> gives an empty text for every type except inlineStr, which is
    // handled above.
    if (!*v)
        return QString();
    if (type == "s") {
        // A non-numeric index reads as -1 and is refused like any index out of range.
        const long long index = value.text().as_llong(-1);
        if (index < 0 || index >= qint64(sharedStrings_.size())) {
            *error = QStringLiteral("共享字符串序号 %1 超出范围").arg(QuotedOutsideName(QString::fromUtf8(v)));
            // Failure is signalled only by filling *error. The returned empty text alone does not
            // mean failure.
            return QString();
        }
        return sharedStrings_[size_t(index)];
    }
    if (type == "str")
        return QString::fromUtf8(v);
    if (type == "b")
        return std::strcmp(v, "0") == 0 ? QStringLiteral("False") : QStringLiteral("True");
    if (type == "e")
        return QString();
    const int style = a.s.as_int(0);
    const bool isDate = style >= 0 && size_t(style) < dateStyles_.size() && dateStyles_[size_t(style)];
    if (type == "d") {
        QString iso = QString::fromUtf8(v);
        // Turns text of the form "yyyy-mm-ddThh:mm:ss" followed by fractions or a zone into
        // "yyyy-mm-dd hh:mm:ss" by keeping the first 19 characters. The style plays no part here.
        iso.replace(u'T', u' ');
        return iso.left(19);
    }
    // The plain-text fast path is used only for cells that are not dates. A date serial always
    // goes through ExcelSerialDateText.
    if (!isDate) {
        QString plain = PlainNumberText(v);
        if (!plain.isEmpty())
            return plain;
    }
    double number = 0;
    // A value that is not a number is kept as its own text, not dropped.
    if (!ParseNumber(v, &number))
        return QString::fromUtf8(v);
    if (isDate) {
        const QString date = ExcelSerialDateText(number, date1904_);
        // ExcelSerialDateText returns empty for a serial out of range. Such a date-styled cell
        // falls back to its number text.
        if (!date.isEmpty())
            return date;
    }
    return GeneralNumberText(number);
}

bool XlsxFormat::readSheet(int index, WorkbookCells &cells, QString *error)
{
    // The sheet's cells are counted (empty ones too) before the shared
    // strings are loaded or the sheet is parsed.
    std::string buffer;
    // `index` is used unchecked, so it must be below sheetParts_.size().
    if (!readPart(sheetParts_[size_t(index)], &buffer, error))
        return false;
    // Counting works on the raw bytes. A sheet with too many cells is refused before the shared
    // strings are loaded or any tree is built.
    const qint64 cellTags = CountStartTags(buffer, "c");
    if (cellTags > cells.maxCells()) {
        *error = CellLimitText(cells.maxCells());
        return false;
    }
    if (!loadSharedStrings(error))
        return false;
    pugi::xml_document doc;
    // Rows are counted along with cells, because each <row> also becomes a node.
    const qint64 budget = kBaseXmlBytes + kXmlBytesPerCell * (cellTags + CountStartTags(buffer, "row"));
    if (!parseBuffer(sheetParts_[size_t(index)], &doc, &buffer, budget, error))
        return false;
    const pugi::xml_node sheetData = doc.child("worksheet").child("sheetData");
    size_t count = 0;
    // Every child node of every row is counted, not only <c> elements. The count can only be too
    // high, which is enough both for the refusal and for the reserve.
    for (pugi::xml_node row : sheetData.children("row"))
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling())
            ++count;
    if (qint64(count) > cells.maxCells()) { // before a text is made of any
        *error = CellLimitText(cells.maxCells());
        return false;
    }
    cells.reserve(count);
    int nextRow = 0;
    for (pugi::xml_node row : sheetData.children("row")) {
        int rowIndex = nextRow;
        // A row without r follows the previous row. Example: rows with no r, then r="5", then no r
        // get indexes 0, 4 and 5.
        if (pugi::xml_attribute r = row.attribute("r")) {
            const long long n = r.as_llong(0);
            if (n < 1 || n > 1048576) {
                *error = QStringLiteral("行号 %1 无效").arg(QuotedOutsideName(QString::fromUtf8(r.value())));
                return false;
            }
            rowIndex = int(n - 1);
        }
        int nextCol = 0;
        for (pugi::xml_node c : row.children("c")) {
            // A cell without r takes the next column in its row. A cell with r takes both its row
            // and its column from the reference, overriding the enclosing row.
            int r = rowIndex, col = nextCol;
            const CellAttributes a(c);
            if (a.r && !ParseCellRef(a.r.value(), &r, &col)) {
                *error = QStringLiteral("单元格引用 %1 无效").arg(QuotedOutsideName(QString::fromUtf8(a.r.value())));
                return false;
            }
            // ParseCellRef already limits referenced columns to 0–16383. This catches unreferenced
            // cells counting past the last one. Example: a cell at XFD (column 16383) followed by
            // a cell without r gives column 16384, which is refused.
            if (col >= 16384) {
                *error = QStringLiteral("列数超出范围");
                return false;
            }
            QString text = cellText(c, a, error);
            // This relies on *error being empty when readSheet starts, because cellText reports
            // failure only by filling it.
            if (!error->isEmpty())
                return false;
            cells.add(r, col, std::move(text));
            nextCol = col + 1;
        }
        nextRow = rowIndex + 1;
        // The implied next row is checked after every row, so rows without r cannot count past
        // Excel's last row without limit.
        if (nextRow > 1048576) {
            *error = QStringLiteral("行数超出范围");
            return false;
        }
    }
    return true;
}

} // namespace

std::unique_ptr<WorkbookReader::Format> OpenXlsxFormat(const QString &path, const WorkbookReader::Limits &limits,
                                                       QString *error)
{
    if (!LibZip().loaded()) {
        *error = LibZip().error();
        return nullptr;
    }
    int code = 0;
    // The path is passed in the local file-name encoding and opened read-only. A failure gives
    // libzip's error code, turned into text.
    zip_t *zip = Zip().zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!zip) {
        *error = QStringLiteral("不是有效的 xlsx 文件：%1").arg(ZipErrorText(code));
        return nullptr;
    }
    auto format = std::make_unique<XlsxFormat>(zip, limits);
    // load() writes *error only on failure, so clearing it first leaves it empty when a format is
    // returned.
    error->clear();
    // On failure the unique_ptr destroys the format, and the archive is discarded with it.
    if (!format->load(error))
        return nullptr;
    return format;
}
