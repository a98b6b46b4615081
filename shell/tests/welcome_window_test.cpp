/*
 * Drives the welcome window itself on the ReminderWindowTest fixture. TFrm_XT_Welcome counts
 * reminders on a worker, writes the page and shows it in its QTextBrowser; its links run main
 * commands or open TFrm_XT_WarnList as a modal list. Links are found in the laid-out text document
 * and clicked with the mouse, so layout is tested along with routing. Tests that need the main
 * window register the welcome page, start TFrm_Main through ShowMainWindow, and rely on TearDown
 * to reset the window registry.
 */
#include "core/auth/operator.h"
#include "core/settings/systemsettings.h"
#include "core/thread/syncprocedure.h"
#include "shell/grid/datagrid.h"
#include "shell/main/commandtable.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "shell/dialogs/activityindicator.h"
#include "shell/welcome/frm_xt_warnlist.h"
#include "shell/welcome/frm_xt_welcome.h"
#include "charging/reminderrules.h"
#include "shell/welcome/welcomebrowser.h"
#include "shell/welcome/welcomelinks.h"
#include "shell/welcome/welcomepage.h"
#include "testsupport/guisupport.h"
#include "testsupport/smalldisk.h"
#include "reminder_fixture.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMdiArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The place of the first text of a link on the page, in viewport
// coordinates.
QPoint LinkPoint(QTextBrowser *view, const QString &name)
{
    // Takes the first fragment whose anchor is the link. Image fragments and blank text are
    // skipped, so the click lands on the caption's letters.
    QTextDocument *doc = view->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().anchorHref() != name || f.charFormat().isImageFormat() || f.text().trimmed().isEmpty())
                continue;
            QTextCursor c(doc);
            // One position past the fragment's start puts the cursor rectangle on its first
            // character; two pixels in from its left edge stays inside that character.
            c.setPosition(f.position() + 1);
            const QRect r = view->cursorRect(c);
            return QPoint(r.left() + 2, r.center().y());
        }
    }
    // (-1, -1) means the link was not found, and ClickLink fails on it.
    return {-1, -1};
}

void ClickLink(QTextBrowser *view, const QString &name)
{
    const QPoint at = LinkPoint(view, name);
    // The ASSERT leaves only this helper; the calling test goes on with the failure recorded.
    ASSERT_GE(at.x(), 0) << name.toStdString();
    view->ensureCursorVisible();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
}

class WelcomeWindow : public ReminderWindowTest {
protected:
    void TearDown() override
    {
        // The registry is reset after the base teardown so the windows one test registers do not
        // reach the next.
        ReminderWindowTest::TearDown();
        ResetWindowRegistry();
    }
    static void WaitBuilt(TFrm_XT_Welcome &w) { QTRY_VERIFY_WITH_TIMEOUT(!w.isBuilding(), 10000); }
    // Shows the main window with the registered welcome page, as the program
    // starts, and waits for the page.
    static TFrm_XT_Welcome *ShowMainWindow(TFrm_Main &main)
    {
        // Settings loading is stubbed to succeed and today is the fixture's date, so the counts
        // match the fixture's data.
        main.services().loadSystemSettings = [] { return true; };
        main.services().today = [] { return ReminderFixture::today(); };
        main.resize(1366, 768);
        bool loaded = false;
        QObject::connect(&main, &TFrm_Main::startupLoadFinished, [&] { loaded = true; });
        main.show();
        // Returns nullptr when startup does not finish within 10 s or when no welcome window is
        // among the MDI children; callers assert on that.
        if (!QTest::qWaitFor([&] { return loaded; }, 10000))
            return nullptr;
        auto *welcome = main.mdiArea()->findChild<TFrm_XT_Welcome *>();
        if (welcome)
            WaitBuilt(*welcome);
        return welcome;
    }
};

} // namespace

TEST_F(WelcomeWindow, CountsOnAWorkerAndShowsTheFilledPage)
{
    TFrm_XT_Welcome w;
    w.resize(1100, 640);
    w.show();
    // Right after show the page is still being built, because the counting runs on a worker.
    EXPECT_TRUE(w.isBuilding());
    WaitBuilt(w);
    EXPECT_FALSE(w.busyIndicator()->isAnimating());
    EXPECT_FALSE(w.busyIndicator()->isVisible());

    const ReminderCounts &c = w.counts();
    // These figures come from the fixture's data; 1614.01 is shown in two parts, "1,614" and
    // ".01".
    EXPECT_DOUBLE_EQ(c.depositTotal, 1614.01);
    EXPECT_EQ(c.chargeDue, 4);
    EXPECT_EQ(c.contracts, 4);
    EXPECT_EQ(c.birthdays, 3);
    EXPECT_EQ(c.owners, 3);

    ASSERT_TRUE(QFile::exists(fx.file(QStringLiteral("Navigator/index.html"))));
    EXPECT_EQ(w.browser()->source(), QUrl::fromLocalFile(WelcomePagePath()));
    const QString shown = w.browser()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("系统提醒")));
    EXPECT_TRUE(shown.contains(QStringLiteral("1,614")));
    EXPECT_TRUE(shown.contains(QStringLiteral(".01")));
    EXPECT_TRUE(shown.contains(QStringLiteral("收据开单")));
}

// On a full disk the page cannot be written: the clerk is told which files
// and why, and the page shows today's figures all the same.
TEST_F(WelcomeWindow, OnAFullDiskTheClerkIsToldWhyAndTheFiguresStillShow)
{
    SmallDisk disk(QStringLiteral("4m"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    const QString navigator = QDir(disk.path()).filePath(QStringLiteral("Navigator"));
    ASSERT_TRUE(QDir().mkpath(navigator));
    // A symbolic link puts the page's folder on the full 4 MB disk while the rest of the program
    // folder keeps its room.
    ASSERT_TRUE(QFile::link(navigator, fx.file(QStringLiteral("Navigator")))); // the page's folder on the small disk
    disk.fillUntilFree(0);
    MessageBoxAnswerer boxes;
    TFrm_XT_Welcome w;
    w.resize(1100, 640);
    w.show();
    WaitBuilt(w);
    ASSERT_TRUE(boxes.waitUntil([&] { return !boxes.texts().isEmpty(); }));
    // Exactly one box names the unwritten files. It starts with index.html and also says that more
    // files failed than it lists.
    ASSERT_EQ(boxes.texts().size(), 1);
    const QString said = boxes.texts().first();
    EXPECT_TRUE(said.startsWith(kWelcomeFilesUnwrittenText + QStringLiteral("无法写入“index.html”：磁盘空间不足\n")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("另有"))) << said.toStdString(); // more files than are listed
    const QString shown = w.browser()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("系统提醒")));
    EXPECT_TRUE(shown.contains(QStringLiteral("1,614")));
    QStringList left; // no file, and no temporary one
    // The folder is searched recursively, with hidden and system files included, so a leftover
    // temporary file fails the test.
    for (QDirIterator it(navigator, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();)
        left << it.next();
    EXPECT_EQ(left, QStringList());
}

// A deposit total in the billions is read as one figure: its whole part and
// its decimals stay on one line in the main window's reminder panel (the
// blanks around each part were where the line used to break, leaving
// "2,503,492,899" above a lone ".62").
TEST_F(WelcomeWindow, ALargeDepositTotalStaysOnOneLine)
{
    // All deposits are zeroed and then one is set, on the house with the smallest id among those
    // with useflag 0, so the total is exactly that figure.
    fx.data().exec(QStringLiteral("update aa_house set yjamt = 0"));
    fx.data().exec(QStringLiteral("update aa_house set yjamt = 2503492899.62 where houseid = "
                                  "(select min(houseid) from aa_house where useflag = 0)"));
    ResetWindowRegistry();
    RegisterWelcomePage();
    TFrm_Main main;
    TFrm_XT_Welcome *welcome = ShowMainWindow(main);
    ASSERT_NE(welcome, nullptr);
    ASSERT_DOUBLE_EQ(welcome->counts().depositTotal, 2503492899.62);
    QTextBrowser *view = welcome->browser();
    QTextDocument *doc = view->document();
    // at the screen the program is made for and at the smallest an office has
    for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
        SCOPED_TRACE(size.width());
        main.resize(size);
        // the page laid out anew at the view's new width, 10 s at most
        WaitFor([&] { return main.width() == size.width() && qRound(doc->pageSize().width()) == view->viewport()->width(); },
                10000);
        ASSERT_EQ(main.width(), size.width());
        ASSERT_EQ(qRound(doc->pageSize().width()), view->viewport()->width());
        // the places of the figure's digits on the page
        QList<QRect> digits;
        // Collects a cursor rectangle for each digit in the deposit link's fragments;
        // 2503492899.62 has 12 digits, hence the lower bound below.
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (f.charFormat().anchorHref() != QLatin1String("ShowForm_YJYE") || f.charFormat().isImageFormat())
                    continue;
                const QString text = f.text();
                for (int i = 0; i < text.size(); ++i) {
                    if (!text.at(i).isDigit())
                        continue;
                    QTextCursor c(doc);
                    c.setPosition(f.position() + i);
                    digits << view->cursorRect(c);
                }
            }
        ASSERT_GE(digits.size(), 12);
        // If the first and last digits have equal centre heights, the figure sits on one line.
        EXPECT_EQ(digits.first().center().y(), digits.last().center().y()) << "the figure is broken over two lines";
        EXPECT_LT(digits.first().left(), digits.last().left());
        // and inside the view, not pushed out to a scroll bar
        EXPECT_LE(digits.last().right(), view->viewport()->width());
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    }
}

TEST_F(WelcomeWindow, EachCommandLinkRunsItsCommand)
{
    TFrm_XT_Welcome w;
    w.resize(1100, 640);
    w.show();
    WaitBuilt(w);
    QStringList ran;
    // RunMainCommand is replaced so that clicks are recorded without opening windows. The record
    // must equal the links that have a command, in WelcomeLinks order, ten of them.
    w.RunMainCommand = [&](const QString &command) { ran << command; };
    QStringList expected;
    for (const WelcomeLink &link : WelcomeLinks()) {
        if (link.command.isEmpty())
            continue;
        ClickLink(w.browser(), link.name);
        expected << link.command;
    }
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(expected.size(), 10);
}

TEST_F(WelcomeWindow, EachReminderLinkOpensItsListWithTheCountedRows)
{
    TFrm_XT_Welcome w;
    w.resize(1100, 640);
    w.show();
    WaitBuilt(w);
    const ReminderCounts c = w.counts();
    const struct {
        const char *link;
        int kind;
        int rows;
        const char *caption;
    } cases[] = {
        {"ShowForm_SFTX", 5, c.chargeDue, "收费提醒"}, {"ShowForm_HTTX", 6, c.contracts, "合同提醒"},
        {"ShowForm_SRTX", 7, c.birthdays, "生日提醒"}, {"ShowForm_YZTX", 8, c.owners, "业主提醒"},
        {"ShowForm_YJYE", 9, 4, "押金余额"},
    };
    for (const auto &k : cases) {
        int kind = 0, rows = -1;
        QString caption;
        bool seen = false;
        // The list is a modal widget, so a 20 ms timer has to read and close it. The timer waits
        // until the list is no longer busy and has fields; seen keeps it from reading twice.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *list = qobject_cast<TFrm_XT_WarnList *>(QApplication::activeModalWidget());
            if (!list || list->isBusy() || seen || list->FDM_Master1.fieldCount() == 0)
                return;
            seen = true;
            kind = list->WarnType;
            rows = list->FDM_Master1.rowCount();
            caption = list->windowTitle();
            list->close();
        });
        poll.start();
        ClickLink(w.browser(), QString::fromLatin1(k.link));
        poll.stop();
        EXPECT_TRUE(seen) << k.link;
        EXPECT_EQ(kind, k.kind) << k.link;
        EXPECT_EQ(rows, k.rows) << k.link;
        EXPECT_EQ(caption, QString::fromUtf8(k.caption)) << k.link;
        // Waits for the list's workers before the next click so their work does not overlap the
        // next list.
        WaitForWorkers();
    }
}

TEST_F(WelcomeWindow, ACommandWithoutItsRightIsRefusedByTheMainWindow)
{
    ResetWindowRegistry();
    RegisterWelcomePage();
    OperatorInfo clerk;
    clerk.id = 2;
    clerk.name = QStringLiteral("收费员");
    // With these rights the clerk is refused the command of ShowForm_SFXM and allowed that of
    // ShowForm_SHKD, as the clicks below check.
    clerk.rights = QStringLiteral("0101002"); // 收据开单 only
    PublishOperator(clerk);
    bool opened = false;
    // A stub factory for the allowed command records that the main window opened it.
    RegisterChildWindow(QStringLiteral("B_Y_NewShd"), [&](QWidget *parent) {
        opened = true;
        return new QWidget(parent);
    });

    TFrm_Main main;
    TFrm_XT_Welcome *welcome = ShowMainWindow(main);
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(main.tabStrip()->tabText(0), QStringLiteral("导航窗口"));

    MessageBoxAnswerer boxes;
    const QStringList texts = boxes.run([&] { ClickLink(welcome->browser(), QStringLiteral("ShowForm_SFXM")); });
    ASSERT_EQ(texts.size(), 1);
    // The refusal is the main window's own text for B_B_ChargeList, and no tab is added.
    EXPECT_EQ(texts[0], RefusalText(*FindCommand(QStringLiteral("B_B_ChargeList"))));
    EXPECT_EQ(main.tabStrip()->count(), 1);

    ClickLink(welcome->browser(), QStringLiteral("ShowForm_SHKD"));
    EXPECT_TRUE(opened);
    EXPECT_EQ(main.tabStrip()->count(), 2);
}

// A picture of the page inside the main window with the fixture's counts,
// for a person to look at: build/screenshots/welcome.png.
TEST_F(WelcomeWindow, Screenshot)
{
    ResetWindowRegistry();
    RegisterWelcomePage();
    TFrm_Main main;
    TFrm_XT_Welcome *welcome = ShowMainWindow(main);
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->counts().chargeDue, 4);
    // The short wait lets the window finish painting before it is grabbed.
    QTest::qWait(50);
    const QString out = QStringLiteral(PROPFEE_BINARY_DIR "/screenshots");
    QDir().mkpath(out);
    ASSERT_TRUE(main.grab().toImage().save(out + QStringLiteral("/welcome.png")));
}
