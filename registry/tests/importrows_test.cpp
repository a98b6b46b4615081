#include "registry/importrows.h"
#include "registry/ownerimport.h"

#include "core/util/codepage.h"
#include "core/util/numbertext.h"
#include "importtext.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

// Groups rows in pairs as a category with multi-row records does: reports
// once per pair, throws on a cell "boom", and reports a half-open pair at
// the end of the sheet.
class PairHandler : public ImportRowHandler {
public:
    QStringList seen;
    void importRow(int row, const QStringList &cells, const ImportResultSink &result) override
    {
        seen << QStringLiteral("%1:%2").arg(row).arg(cells.value(0));
        if (cells.value(0) == u"boom")
            throw std::runtime_error("bad row");
        // The second row of a pair closes it and reports a success under the next group number;
        // the first row of a pair reports nothing.
        if (++open_ == 2) {
            open_ = 0;
            result(false, ++group_, QString());
        }
    }
    // A row that throws belongs to the group not yet closed: after a and b close group 1, boom
    // fails as group 2.
    int failureNumber(int) const override { return group_ + 1; }
    void finish(const ImportResultSink &result) override
    {
        if (open_ > 0)
            result(true, group_ + 1, QStringLiteral("open"));
    }

private:
    int open_ = 0;
    int group_ = 0;
};

struct LoopCase {
    const char *name;
    QStringList cells;  // the first cell of each row
    int stopAfterSteps; // the step answers false at this step (0: never)
    int processed;
    QStringList lines;  // failed flag, number, message
    QStringList seen;
};

TEST(ImportRows, WalksRowsFromTwoAndStopsOnExceptionOrStep)
{
    // Data rows are numbered from 2, after the header. In the stop case the third step answers
    // false once c has been seen, so d is never read and no finish line reports c's open pair.
    const LoopCase cases[] = {
        {"pairs and an open one at the end", {"a", "b", "c"}, 0, 3, {"0 1 ", "1 2 open"}, {"2:a", "3:b", "4:c"}},
        {"exception: failure line, no finish", {"a", "b", "boom", "d"}, 0, 3, {"0 1 ", "1 2 bad row"},
         {"2:a", "3:b", "4:boom"}},
        {"step answers false", {"a", "b", "c", "d"}, 3, 3, {"0 1 "}, {"2:a", "3:b", "4:c"}},
        {"header only", {}, 0, 0, {}, {}},
    };
    for (const LoopCase &c : cases) {
        SCOPED_TRACE(c.name);
        WorkbookTable sheet;
        sheet.columns = {QStringLiteral("x")};
        for (const QString &cell : c.cells)
            sheet.rows.push_back(QStringList{cell});
        PairHandler handler;
        QStringList lines;
        int steps = 0;
        const int processed = ImportRows(
            sheet, handler,
            [&lines](bool failed, int n, const QString &m) { lines << QStringLiteral("%1 %2 %3").arg(failed).arg(n).arg(m); },
            [&] { return ++steps != c.stopAfterSteps; });
        EXPECT_EQ(processed, c.processed);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(handler.seen, c.seen);
    }
}

TEST(ImportRows, ResultLinesOfTheOwnersCategory)
{
    EXPECT_EQ(OwnerImportResultLine(false, 2, Q("ignored")), Q("导入成功！行(2)"));
    EXPECT_EQ(OwnerImportResultLine(true, 3, Q("门牌号重复！")), Q("导入失败！行(3)门牌号重复！"));
    const ImportCategory *owners = FindImportCategory(0);
    ASSERT_NE(owners, nullptr);
    EXPECT_EQ(owners->caption, Q("导入业主资料"));
    EXPECT_EQ(owners->resultLine(true, 4, Q("保存失败！")), Q("导入失败！行(4)保存失败！"));
    EXPECT_EQ(FindImportCategory(1), nullptr);
}

TEST(ImportResultFile, Cp936WithCrCrLfAndNoByteOrderMark)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("InErrorInfo.txt"));
    QString error;
    ASSERT_TRUE(WriteImportResultFile(path, {Q("导入失败！行(3)门牌号重复！"), Q("导入成功！行(2)")}, &error));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each line is encoded as CP936 and followed by CR CR LF, with nothing written before the
    // first line.
    EXPECT_EQ(f.readAll(), ToCp936(Q("导入失败！行(3)门牌号重复！")) + "\r\r\n" + ToCp936(Q("导入成功！行(2)")) + "\r\r\n");
    // A path under folders that do not exist fails and sets the error text.
    EXPECT_FALSE(WriteImportResultFile(dir.filePath(QStringLiteral("no/such/dir/x.txt")), {Q("a")}, &error));
    EXPECT_FALSE(error.isEmpty());
}

// A cell's number is its general number value (15 significant digits) or
// the fallback; plain decimals short enough to be their own general value
// take a shorter way there, to the same double.
TEST(ImportCellNumber, PlainDecimalsAreTheirGeneralValue)
{
    const char *texts[] = {
        "0", "-0", "0.0", "-0.0", "00", "007", "-007.50", "1", "-1", "12.5", "-12.50", "60.25", "0.1", "0.3",
        "13800000001", "13800009999", "123456789012345", "1234567890123456", "12345678901234567890",
        "0.123456789012345", "0.1234567890123456", "1.00000000000000", "100000000000000000000", "99999999999999.9",
        "999999999999999.9", "0.000000000000000000001", "1e5", "1E-3", ".5", "5.", "-.5", "+5", " 5", "5 ", "1.2.3",
        "--1", "-", ".", "", "12a", "NaN", "inf", "1,5", "0x10", "1.7976931348623157e308", "2.2250738585072014e-308",
        "0.0000000000000000000000000000000000000000000000000000000000000001"};
    for (const char *t : texts) {
        const QString text = QString::fromLatin1(t);
        bool ok = false;
        const double read = text.toDouble(&ok);
        const double general = ok && std::isfinite(read) ? GeneralNumberValue(read) : -7.0;
        const double got = ImportCellNumber(text, -7.0);
        // Comparing the bytes rather than using == tells -0 apart from 0.
        EXPECT_EQ(std::memcmp(&got, &general, sizeof got), 0) << t << ": " << got << " vs " << general;
    }
}

} // namespace
