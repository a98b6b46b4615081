/*
 * Checks the welcome page from both ends. BuildWelcomePage fills the HTML template from a
 * ReminderCounts and the amount format in SystemSettings. WriteWelcomePage stores the page with
 * its style sheet, script and pictures under Navigator in a TempProgramDir. ResolveWelcomeLink
 * maps a clicked address to a command, a reminder list, the page itself or an outside address.
 * Writing is tested for the CP936 encoding, for files an office changed or a full disk broke, and
 * for folders blocked by files; failures come as an exception whose text starts with
 * kWelcomeFilesUnwrittenText and names each file or folder with the system's reason.
 */
#include "core/settings/systemsettings.h"
#include "core/util/codepage.h"
#include "charging/remindercounts.h"
#include "shell/welcome/welcomelinks.h"
#include "shell/welcome/welcomepage.h"
#include "testsupport/smalldisk.h"
#include "testsupport/tempprogramdir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Only the amount format is set: pointAmt is the number of decimals, and commaAmt, 1 or 0, turns
// thousands separators on or off.
SystemSettings AmountFormat(int decimals, bool thousands)
{
    SystemSettings s;
    s.pointAmt = decimals;
    s.commaAmt = thousands ? 1 : 0;
    return s;
}

// A missing or unreadable file reads as an empty array, which the tests treat as a failure or as a
// mismatch.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(WelcomePage, FillsEveryPlaceholderWithBlanksAround)
{
    struct Case {
        double deposit;
        SystemSettings format;
        const char *whole, *decimals;
    };
    // Each case gives the whole part and the decimal part as the page must show them, each with
    // one blank on both sides. With 2 decimals, 1234.5 splits into " 1,234 " and " .50 ". With 0
    // decimals it rounds to " 1,235 " and the decimal part is only the two blanks.
    const Case cases[] = {
        {1234.5, AmountFormat(2, true), " 1,234 ", " .50 "},
        {1234.5, AmountFormat(2, false), " 1234 ", " .50 "},
        {1234.5, AmountFormat(0, true), " 1,235 ", "  "},
        {-120.5, AmountFormat(2, true), " -120 ", " .50 "},
        {0, AmountFormat(2, true), " 0 ", " .00 "},
    };
    for (const Case &c : cases) {
        ReminderCounts counts;
        counts.depositTotal = c.deposit;
        counts.chargeDue = 4;
        counts.contracts = 12;
        counts.birthdays = 0;
        counts.owners = 305;
        const QString page = BuildWelcomePage(counts, c.format);
        // Template placeholders are marked with '$', so any '$' left over means one was not
        // replaced.
        EXPECT_FALSE(page.contains(u'$')) << "a placeholder is left";
        // The whole part follows the '>' of its opening tag, and the decimals sit in their own
        // warnDecimals span right after it, so the markup is matched as well as the text.
        const QString deposit = QStringLiteral("\">%1<span class=\"warnDecimals\">%2</span>")
                                    .arg(QString::fromUtf8(c.whole), QString::fromUtf8(c.decimals));
        EXPECT_TRUE(page.contains(deposit)) << c.deposit << " " << c.whole;
        // The counts 4, 12, 0 and 305 differ, so each is found in its own span with its blanks;
        // zero birthdays must still print as " 0 ".
        EXPECT_TRUE(page.contains(QStringLiteral("> 4 </span>")));
        EXPECT_TRUE(page.contains(QStringLiteral("> 12 </span>")));
        EXPECT_TRUE(page.contains(QStringLiteral("> 0 </span>")));
        EXPECT_TRUE(page.contains(QStringLiteral("> 305 </span>")));
    }
}

TEST(WelcomePage, FigureOfEachLinkComesFromItsOwnCount)
{
    ReminderCounts counts;
    counts.chargeDue = 3;
    counts.contracts = 4;
    counts.birthdays = 5;
    counts.owners = 6;
    const QString page = BuildWelcomePage(counts, AmountFormat(2, true));
    // each link's figure sits in the same row as its caption
    const struct {
        const char *link;
        int figure;
    } rows[] = {{"ShowForm_SFTX", 3}, {"ShowForm_HTTX", 4}, {"ShowForm_SRTX", 5}, {"ShowForm_YZTX", 6}};
    for (const auto &r : rows) {
        // Takes the last anchor for the link, then the first warnFigure after it. Because the
        // counts 3 to 6 all differ, a figure read from a neighbouring row fails the comparison.
        const qsizetype at = page.lastIndexOf(QStringLiteral("<a href=\"%1\">").arg(QLatin1String(r.link)));
        ASSERT_GE(at, 0) << r.link;
        const qsizetype figure = page.indexOf(QStringLiteral("warnFigure"), at);
        // Reads 60 characters from the class name, then the text between the first '>' and the
        // next '<', which is the figure with a blank on each side, e.g. " 3 ".
        EXPECT_EQ(page.mid(figure, 60).section(u'>', 1, 1).section(u'<', 0, 0), QStringLiteral(" %1 ").arg(r.figure))
            << r.link;
    }
}

TEST(WelcomePage, IsWrittenInCodePage936WithTheMissingAssets)
{
    TempProgramDir dir;
    const QString page = BuildWelcomePage(ReminderCounts{}, AmountFormat(2, true));
    WriteWelcomePage(page);
    const QByteArray bytes = ReadAll(dir.file(QStringLiteral("Navigator/index.html")));
    ASSERT_FALSE(bytes.isEmpty());
    // The heading must appear in its CP936 bytes and not in its UTF-8 bytes; decoding the file
    // back must give the built page unchanged.
    EXPECT_TRUE(bytes.contains(ToCp936(QStringLiteral("系统提醒"))));
    EXPECT_FALSE(bytes.contains(QStringLiteral("系统提醒").toUtf8()));
    EXPECT_EQ(FromCp936(bytes), page);
    EXPECT_TRUE(bytes.contains("charset=gb2312"));
    // The assets missing before the write are copied in next to the page, including the pictures
    // in images.
    for (const char *asset : {"navigator.css", "navigator.js", "images/sfxm.png", "images/b_arrow_right.png",
                              "images/warn_srtx.png"})
        EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("Navigator/") + QLatin1String(asset)))) << asset;
}

TEST(WelcomePage, EveryPictureThePageNamesIsInstalled)
{
    TempProgramDir dir;
    WriteWelcomePage(BuildWelcomePage(ReminderCounts{}, AmountFormat(2, true)));
    // The template, not the filled page, is scanned for every src attribute, so each picture or
    // script it refers to is checked.
    const QString page = WelcomePageTemplate();
    qsizetype at = 0;
    int pictures = 0;
    while ((at = page.indexOf(QStringLiteral("src=\""), at)) >= 0) {
        // Skips the five characters of src=" so the name runs from there to the next double quote.
        at += 5;
        const QString name = page.mid(at, page.indexOf(u'"', at) - at);
        EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("Navigator/") + name))) << name.toStdString();
        ++pictures;
    }
    EXPECT_GE(pictures, 14 + 5 + 1); // tiles and arrows, reminder marks, the script
}

TEST(WelcomePage, KeepsTheOfficesOwnStyleSheetAndRewritesThePage)
{
    TempProgramDir dir;
    // An office's own style sheet and an outdated page are put in place first, as an earlier start
    // would leave them.
    QDir().mkpath(dir.file(QStringLiteral("Navigator")));
    QFile css(dir.file(QStringLiteral("Navigator/navigator.css")));
    ASSERT_TRUE(css.open(QIODevice::WriteOnly));
    css.write("body { background-color: #ffe; }");
    css.close();
    QFile old(dir.file(QStringLiteral("Navigator/index.html")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("stale page from yesterday");
    old.close();

    ReminderCounts counts;
    counts.owners = 7;
    WriteWelcomePage(BuildWelcomePage(counts, AmountFormat(2, true)));
    // The style sheet keeps its exact bytes, while index.html is replaced by the new page carrying
    // the owner count 7.
    EXPECT_EQ(ReadAll(dir.file(QStringLiteral("Navigator/navigator.css"))), QByteArray("body { background-color: #ffe; }"));
    const QByteArray page = ReadAll(dir.file(QStringLiteral("Navigator/index.html")));
    EXPECT_FALSE(page.contains("stale"));
    EXPECT_TRUE(page.contains(" 7 "));
}

// A picture that a full disk or a power cut left empty or cut short is
// written again at the next build of the page; an empty style sheet too.
// A picture of the office's own (another picture under the same name) and
// a style sheet of its own stay.
TEST(WelcomePage, AnEmptyOrCutPictureIsWrittenAgainAndTheOfficesOwnStay)
{
    TempProgramDir dir;
    const auto navigator = [&](const char *name) { return dir.file(QStringLiteral("Navigator/") + QLatin1String(name)); };
    // program reads the shipped copy of an asset from the Qt resources under :/welcome/navigator/.
    const auto program = [](const char *name) { return ReadAll(QStringLiteral(":/welcome/navigator/") + QLatin1String(name)); };
    ASSERT_TRUE(QDir().mkpath(navigator("images")));
    const QByteArray sfxm = program("images/sfxm.png");
    // More than 200 bytes shows that the shipped picture was found, since later comparisons use
    // these bytes.
    ASSERT_GT(sfxm.size(), 200);
    struct Case {
        const char *name;
        QByteArray there;
        bool writtenAgain;
    };
    // A valid 8 by 8 red PNG stands for an office's own picture: it is whole yet differs from the
    // shipped one, so it must be kept.
    QImage own(8, 8, QImage::Format_RGB32);
    own.fill(Qt::red);
    QByteArray ownPng;
    {
        QBuffer buffer(&ownPng);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(own.save(&buffer, "PNG"));
    }
    // writtenAgain marks the files the build must replace with the shipped copy: empty, cut in
    // half or not a picture, and an empty style sheet. A non-empty script and a whole picture
    // stay.
    const Case cases[] = {
        {"images/sfxm.png", QByteArray(), true},                    // 0 bytes
        {"images/djcx.png", program("images/djcx.png").left(program("images/djcx.png").size() / 2), true}, // cut
        {"images/xtsz.png", QByteArray("not a picture at all"), true}, // no picture
        {"images/yzml.png", ownPng, false},                           // the office's own picture
        {"navigator.css", QByteArray(), true},                        // an empty style sheet
        {"navigator.js", QByteArray("/* the office's own script */"), false},
    };
    // Each QFile closes when its iteration ends, so every file is on disk before
    // NavigatorAssetIsWhole reads it.
    for (const Case &c : cases) {
        QFile f(navigator(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.there);
    }
    for (const Case &c : cases)
        EXPECT_EQ(NavigatorAssetIsWhole(navigator(c.name)), !c.writtenAgain) << c.name;
    WriteWelcomePage(BuildWelcomePage(ReminderCounts{}, AmountFormat(2, true)));
    for (const Case &c : cases) {
        EXPECT_TRUE(ReadAll(navigator(c.name)) == (c.writtenAgain ? program(c.name) : c.there)) << c.name;
        EXPECT_TRUE(NavigatorAssetIsWhole(navigator(c.name))) << c.name;
    }
}

// On a full disk the page's files that cannot be written are named with
// why, every other file is still tried, and the page of the last start
// stays whole; nothing is left beside them.
TEST(WelcomePage, OnAFullDiskItSaysWhichFilesAndWhyAndThePageBeforeStays)
{
    SmallDisk disk(QStringLiteral("4m"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    TempProgramDir dir; // on the small disk
    ReminderCounts counts;
    counts.owners = 7;
    // The first write has room, so it gives a complete page to compare with after the failed
    // write.
    WriteWelcomePage(BuildWelcomePage(counts, AmountFormat(2, true)));
    const QByteArray page = ReadAll(WelcomePagePath());
    ASSERT_TRUE(QFile::remove(dir.file(QStringLiteral("Navigator/images/sfxm.png"))));
    QFile cut(dir.file(QStringLiteral("Navigator/images/djcx.png")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.close(); // left empty by an earlier full disk
    const auto entries = [&] {
        QStringList all;
        for (const char *folder : {"Navigator", "Navigator/images"})
            all += QDir(dir.file(QLatin1String(folder))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        return all;
    };
    // The listing includes hidden entries and is taken before the disk fills, so any file the
    // failed write leaves behind shows as a difference.
    const QStringList before = entries();
    disk.fillUntilFree(0);
    counts.owners = 8;
    QString said;
    try {
        WriteWelcomePage(BuildWelcomePage(counts, AmountFormat(2, true)));
    } catch (const std::exception &e) {
        said = QString::fromUtf8(e.what());
    }
    // index.html, djcx.png and sfxm.png each get their own line with the reason, which shows that
    // the page's failure did not stop the two pictures from being tried.
    EXPECT_EQ(said, kWelcomeFilesUnwrittenText
                        + QStringLiteral("无法写入“index.html”：磁盘空间不足\n无法写入“djcx.png”：磁盘空间不足\n"
                                         "无法写入“sfxm.png”：磁盘空间不足"));
    // The page of the last start, with owner count 7, is kept byte for byte instead of the new one
    // with 8.
    EXPECT_TRUE(ReadAll(WelcomePagePath()) == page);
    EXPECT_EQ(entries(), before);
    disk.release();
    WriteWelcomePage(BuildWelcomePage(counts, AmountFormat(2, true)));
    EXPECT_TRUE(NavigatorAssetIsWhole(dir.file(QStringLiteral("Navigator/images/sfxm.png"))));
    EXPECT_TRUE(NavigatorAssetIsWhole(dir.file(QStringLiteral("Navigator/images/djcx.png"))));
    EXPECT_TRUE(ReadAll(WelcomePagePath()).contains(" 8 "));
}

// A folder of the page that cannot be made (a file where it should be; on
// a full disk of most file systems a folder needs room too) is named with
// the system's reason, once for all its files; before, the clerk read
// "无法创建文件夹“…”" and no why.
TEST(WelcomePage, AFolderThatCannotBeMadeIsNamedWithWhy)
{
    // Each case puts a plain file where a folder should be and gives the end of the line that must
    // name that folder with the system's reason.
    const struct {
        const char *blocked; // a file in the folder's place
        const char *said;    // the folder named, and why
    } cases[] = {
        {"Navigator", "Navigator”：文件已存在"},
        {"Navigator/images", "Navigator/images”：文件已存在"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.blocked);
        TempProgramDir dir;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(dir.file(QString::fromUtf8(c.blocked))).absolutePath()));
        QFile blocker(dir.file(QString::fromUtf8(c.blocked)));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QString said;
        try {
            WriteWelcomePage(QStringLiteral("<html></html>"));
        } catch (const std::runtime_error &e) {
            said = QString::fromUtf8(e.what());
        }
        // The expected line joins the program folder in native separators, a '/', and the relative
        // part, as the message writes it.
        const QString line = QStringLiteral("无法创建文件夹“") + QDir::toNativeSeparators(dir.path()) + u'/'
                             + QString::fromUtf8(c.said);
        EXPECT_TRUE(said.startsWith(kWelcomeFilesUnwrittenText)) << said.toStdString();
        // The folder's line must appear exactly once, however many files inside it could not be
        // written.
        EXPECT_EQ(said.count(line), 1) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("另有"))) << said.toStdString(); // one line for the folder
    }
}

TEST(WelcomeLinks, EachAddressGoesWhereItShould)
{
    const QUrl page = QUrl::fromLocalFile(QStringLiteral("/office/Navigator/index.html"));
    const auto at = [](const char *name) { return QUrl::fromLocalFile(QStringLiteral("/office/Navigator/") + QLatin1String(name)); };
    using A = WelcomeLinkAction;
    struct Case {
        QUrl address;
        A::Kind kind;
        const char *command;
        int reminder;
    };
    // A ShowForm name maps either to a main command or to a reminder kind from 5 to 9, and it must
    // match exactly, case included. The page itself is Page. Web and mail addresses are Outside,
    // even when their path looks like a ShowForm name. Other local files and javascript addresses
    // give None.
    const Case cases[] = {
        {at("ShowForm_SFXM"), A::Command, "B_B_ChargeList", 0},
        {at("ShowForm_YZML"), A::Command, "B_B_HouseList", 0},
        {at("ShowForm_PLDRKSJ"), A::Command, "B_Y_Input_Bill", 0},
        {at("ShowForm_DJCX"), A::Command, "B_Y_BillCx", 0},
        {at("ShowForm_SHKD"), A::Command, "B_Y_NewShd", 0},
        {at("ShowForm_HZTJ"), A::Command, "B_Y_BillHzTj", 0},
        {at("ShowForm_MXTJ"), A::Command, "B_Y_BillMxTj", 0},
        {at("ShowForm_XTSZ"), A::Command, "B_S_SysSet", 0},
        {at("ShowForm_WDSZ"), A::Command, "B_T_Wdsz", 0},
        {at("ShowForm_DYPZ"), A::Command, "B_T_Dypz", 0},
        {at("ShowForm_SFTX"), A::Reminder, "", 5},
        {at("ShowForm_HTTX"), A::Reminder, "", 6},
        {at("ShowForm_SRTX"), A::Reminder, "", 7},
        {at("ShowForm_YZTX"), A::Reminder, "", 8},
        {at("ShowForm_YJYE"), A::Reminder, "", 9},
        {QUrl(QStringLiteral("ShowForm_SRTX")), A::Reminder, "", 7}, // as the page writes it
        {at("showform_sftx"), A::None, "", 0},                          // names compare exactly
        {at("ShowForm_SFTX2"), A::None, "", 0},
        {at("index.html"), A::Page, "", 0},
        {at("other.html"), A::None, "", 0},
        {QUrl(QStringLiteral("https://example.org/help.html")), A::Outside, "", 0},
        {QUrl(QStringLiteral("https://example.org/ShowForm_SFXM")), A::Outside, "", 0},
        {QUrl(QStringLiteral("mailto:office@example.org")), A::Outside, "", 0},
        {QUrl(QStringLiteral("javascript:alert(1)")), A::None, "", 0},
    };
    for (const Case &c : cases) {
        const A a = ResolveWelcomeLink(c.address, page);
        EXPECT_EQ(a.kind, c.kind) << c.address.toString().toStdString();
        EXPECT_EQ(a.command, QString::fromLatin1(c.command)) << c.address.toString().toStdString();
        EXPECT_EQ(a.reminderKind, c.reminder) << c.address.toString().toStdString();
    }
}
