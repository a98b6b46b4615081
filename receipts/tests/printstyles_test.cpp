// Print-style records: the running number and file of a new style of a
// kind, and the order style lists are read in.
#include "core/db/dataaccess.h"
#include "core/paths.h"
#include "receipts/printstylefiles.h"
#include "receipts/printstyles.h"
#include "receipts/printtemplates.h"
#include "receipts/testing/tools.h"
#include "testsupport/fixturedb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Adds one pr_printcfg row of the given kind (flag) and running number (curno); DefaultName and
// MydefineName both get the kind's title, remark is left empty, and PrintFile is derived with
// PrintStyleFileName, so a row for flag 0, number 2 names ss_receipt2.fr3.
void AddStyle(SqlConnection &db, int id, const QString &name, const QString &kind, int flag, int curno, int defaultStyle)
{
    db.exec(QStringLiteral("insert into pr_printcfg(printcfgid,stylename,DefaultName,MydefineName,remark,PrintFile,"
                           "curno,flag,defaultstyle) values(?,?,?,?,'',?,?,?,?)"),
            {id, name, kind, kind, PrintStyleFileName(flag, curno), curno, flag, defaultStyle});
}

// Collects the stylename of each row in the table's own row order, so the list checks below
// compare the order the query produced.
QStringList Names(const MemTable &t)
{
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, u"stylename").toString();
    return out;
}

} // namespace

// The next number is one past the largest curno among the styles of that kind, so gaps left by
// deletions are not reused unless the largest itself is removed.
TEST(PrintStyles, NextNumberAndFileFollowTheLargestOfTheKind)
{
    FixtureDb fx;
    SqlConnection db = fx.data();
    // The factory rows: one style of each kind, number 1.
    EXPECT_EQ(NextPrintStyleNumber(db, 0), 2);
    EXPECT_EQ(PrintStyleFileName(0, 2), QStringLiteral("ss_receipt2.fr3"));
    EXPECT_EQ(PrintStyleFileName(1, 2), QStringLiteral("ss_deposit_s2.fr3"));
    EXPECT_EQ(PrintStyleFileName(2, 12), QStringLiteral("ss_deposit_t12.fr3"));
    EXPECT_TRUE(PrintStyleFileName(3, 1).isEmpty());

    AddStyle(db, 10, QStringLiteral("月结收据"), QStringLiteral("收据"), 0, 2, 0);
    AddStyle(db, 11, QStringLiteral("大号收据"), QStringLiteral("收据"), 0, 3, 0);
    // Kind 0 now holds numbers 1, 2 and 3, so the largest is 3 and the next is 4.
    EXPECT_EQ(NextPrintStyleNumber(db, 0), 4);
    EXPECT_EQ(NextPrintStyleNumber(db, 1), 2); // other kinds count apart
    db.exec(QStringLiteral("delete from pr_printcfg where printcfgid=11"));
    // With number 3 deleted the largest left is 2, so 3 is handed out again and its file name is
    // ss_receipt3.fr3.
    EXPECT_EQ(NextPrintStyleNumber(0), 3); // the largest deleted: its number again
    EXPECT_EQ(PrintStyleFileName(0, NextPrintStyleNumber(0)), QStringLiteral("ss_receipt3.fr3"));

    db.exec(QStringLiteral("delete from pr_printcfg where flag=2"));
    // With no row of kind 2 left, numbering starts again at 1.
    EXPECT_EQ(NextPrintStyleNumber(db, 2), 1); // none of the kind
    // A kind outside the known flags raises SqlError instead of returning a number.
    EXPECT_THROW(NextPrintStyleNumber(db, 7), SqlError);
}

TEST(PrintStyles, ListsPutEveryDefaultStyleFirstLowerNumberLeading)
{
    FixtureDb fx;
    SqlConnection db = fx.data();
    // Clears every factory default so only the styles added here are defaults.
    db.exec(QStringLiteral("update pr_printcfg set defaultstyle=0"));
    AddStyle(db, 10, QStringLiteral("A"), QStringLiteral("收据"), 0, 5, 1);
    AddStyle(db, 11, QStringLiteral("B"), QStringLiteral("收据"), 0, 2, 0);
    AddStyle(db, 12, QStringLiteral("C"), QStringLiteral("收据"), 0, 3, 1);
    AddStyle(db, 13, QStringLiteral("D"), QStringLiteral("收押金"), 1, 2, 1);
    MemTable styles;
    // Only kind 0 is read: defaults first (C number 3 before A number 5), then the rest by number
    // (the factory row, number 1, before B, number 2).
    OpenQueryToMemTable(styles, kQueryAll, QStringLiteral("pr_printcfg"), QStringLiteral("*"), kPrintStyleOrderOfKind,
                        1, QStringLiteral("flag=?"), {0});
    EXPECT_EQ(Names(styles), (QStringList{"C", "A", "收据", "B"}));
    OpenQueryToMemTable(styles, kQueryAll, QStringLiteral("pr_printcfg"), QStringLiteral("*"), kPrintStyleOrderAll, 1,
                        QString());
    // Across all kinds, defaults still come first (C, A, then D of kind 1 despite its lower
    // number), so the order is default, then kind, then number; the non-defaults follow the same
    // kind-then-number order.
    EXPECT_EQ(Names(styles), (QStringList{"C", "A", "D", "收据", "B", "收押金", "退押金"}));
}

namespace {

using fixtures::readBytes;

void Put(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(fixtures::writeBytes(path, bytes)) << path.toStdString();
}

} // namespace

TEST(PrintStyleFiles, RestoreExportAndDeleteUseOnlyBareNamesInsidePrint)
{
    FixtureDb fx;
    // Installs the factory templates into the fixture folder; a null error pointer means no error
    // text is wanted.
    ASSERT_TRUE(InstallFactoryPrintTemplates(fx.path(), nullptr));
    const QString outside = QDir(fx.path()).filePath(QStringLiteral("x.fr3"));
    Put(outside, "outside");
    const QByteArray sample = readBytes(FactorySamplePath(0));
    // Guards the byte comparisons below: an empty sample would make them pass trivially.
    ASSERT_FALSE(sample.isEmpty());
    struct Case {
        const char *what;
        int flag;
        QString printFile;
        QString restore;
    };
    const Case cases[] = {
        {"no file name", 0, QString(), QString()},
        {"a path out of Print", 0, QStringLiteral("../x.fr3"), kTemplateMissingText},
        {"an absolute path", 0, outside, kTemplateMissingText},
        {"an unknown kind", 5, QStringLiteral("ss_receipt1.fr3"), kTemplateMissingText},
        {"a missing template is made anew", 1, QStringLiteral("ss_deposit_s7.fr3"), kStyleRestoreDoneText},
        {"the style's template", 0, QStringLiteral("ss_receipt1.fr3"), kStyleRestoreDoneText},
    };
    // Puts a designed template in place of ss_receipt1.fr3 so the restore case must overwrite it
    // with the factory sample.
    Put(QDir(PrintFolder()).filePath(QStringLiteral("ss_receipt1.fr3")), "designed");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RestoreFactoryTemplate(c.flag, c.printFile), c.restore);
        if (c.restore == kStyleRestoreDoneText) {
            EXPECT_EQ(readBytes(PrintStylePath(c.printFile)), readBytes(FactorySamplePath(c.flag)));
        }
        // Removal reports success for every case, including names it refuses to touch; the file
        // outside Print must survive each one.
        EXPECT_TRUE(RemoveStyleTemplate(c.printFile));
        EXPECT_EQ(readBytes(outside), QByteArray("outside"));
    }
    // The loop's last case deleted the style's own template.
    EXPECT_FALSE(QFileInfo::exists(QDir(PrintFolder()).filePath(QStringLiteral("ss_receipt1.fr3"))));
    // Hidden files are listed as well, so no leftover copy of the made-anew template, visible or
    // not, may remain.
    EXPECT_TRUE(QDir(PrintFolder()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("ss_deposit_s7"))
                    .isEmpty());

    const QString target = QDir(fx.path()).filePath(QStringLiteral("out.fr3"));
    EXPECT_EQ(ExportStyleTemplate(QStringLiteral("../x.fr3"), target), kTemplateMissingText);
    EXPECT_EQ(ExportStyleTemplate(QStringLiteral("ss_receipt1.fr3"), target), kTemplateMissingText); // deleted above
    // a target that cannot be written: the failure and why
    EXPECT_EQ(ExportStyleTemplate(QStringLiteral("ss_deposit_s1.fr3"), QDir(fx.path()).filePath(
                                                                           QStringLiteral("no/such/folder/out.fr3"))),
              kStyleExportFailedText + QStringLiteral("\n无法写入“out.fr3”：写入失败（文件或文件夹不存在）"));
    EXPECT_EQ(ExportStyleTemplate(QStringLiteral("ss_deposit_s1.fr3"), target), kStyleExportDoneText);
    EXPECT_EQ(readBytes(target), readBytes(FactorySamplePath(1)));
}

TEST(PrintStyleFiles, ANewStyleWhoseInsertFailsLeavesNoCopy)
{
    FixtureDb fx;
    ASSERT_TRUE(InstallFactoryPrintTemplates(fx.path(), nullptr));
    SqlConnection db = fx.data();
    // The trigger aborts only the insert of the style named 坏, so the same style saved under
    // another name succeeds afterwards.
    db.exec(QStringLiteral("create trigger no_styles before insert on pr_printcfg when new.stylename='坏' "
                           "begin select raise(abort,'disk full'); end"));
    NewPrintStyle style;
    style.flag = 0;
    style.curno = 2;
    style.name = QStringLiteral("坏");
    style.title = QStringLiteral("收据");
    style.source = FactorySamplePath(0);
    EXPECT_FALSE(SaveNewPrintStyle(style, nullptr).isEmpty());
    // The template copied for the failed style must be gone once its row could not be inserted.
    EXPECT_FALSE(QFileInfo::exists(QDir(PrintFolder()).filePath(QStringLiteral("ss_receipt2.fr3"))));

    style.name = QStringLiteral("好");
    // Quotes in the remark must reach the row unchanged.
    style.remark = QStringLiteral("it's \"quoted\"");
    MemTable saved;
    EXPECT_EQ(SaveNewPrintStyle(style, &saved), QString());
    ASSERT_EQ(saved.rowCount(), 1);
    // The row's PrintFile is derived from flag 0 and curno 2, and its DefaultName from the title.
    EXPECT_EQ(saved.value(0, u"PrintFile").toString(), QStringLiteral("ss_receipt2.fr3"));
    EXPECT_EQ(saved.value(0, u"remark").toString(), style.remark);
    EXPECT_EQ(saved.value(0, u"DefaultName").toString(), QStringLiteral("收据"));
    EXPECT_EQ(readBytes(QDir(PrintFolder()).filePath(QStringLiteral("ss_receipt2.fr3"))), readBytes(style.source));

    style.curno = 3;
    style.source = QDir(fx.path()).filePath(QStringLiteral("gone.fr3"));
    // A source file that does not exist is refused with its own text before anything is saved.
    EXPECT_EQ(SaveNewPrintStyle(style, nullptr), kStyleSampleMissingText);
}
