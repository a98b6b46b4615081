// The program started in process on the folders that earlier builds left
// (testsupport/oldfolder.h): the login window's upgrade takes them to the
// program's version, and a clerk then saves a receipt and voids receipts
// through the windows, whose house rows follow.
#include "admin/upgradebackup.h"
#include "app/startup.h"
#include "startupdriver.h"
#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/upgrade/upgradedatabase.h"
#include "core/upgrade/upgradelogfile.h"
#include "receipts/listedrows.h"
#include "receipts/receiptstate.h"
#include "receipts/testing/entrysteps.h"
#include "receipts/ui/entry/listedrowspanel.h"
#include "receipts/ui/entry/receiptwindows.h"
#include "receipts/upgrade/upgradesteps.h"
#include "reports/ui/frm_ss_salequery1.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/login/frm_clt_loginuser.h"
#include "shell/main/frm_main.h"
#include "testsupport/folderat14.h"
#include "testsupport/folderat20.h"
#include "testsupport/guisupport.h"
#include "testsupport/oldfolder.h"
#include "testsupport/qtprinters.h"
#include "testsupport/tempprogramdir.h"
#include "core/paths.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

template <class W> W *OpenChild(TFrm_Main *main, const QString &command)
{
    main->RunCommand(command);
    for (QMdiSubWindow *sub : main->mdiArea()->subWindowList())
        if (auto *w = qobject_cast<W *>(sub->widget()))
            return w;
    return nullptr;
}

// The clerk's work once the main window is up, each step checked on the
// database as it goes; `failures` collects what the failure lists showed.
class ClerkWork {
public:
    ClerkWork(QString dataPath, MessageBoxAnswerer &boxes) : dataPath_(std::move(dataPath)), boxes_(boxes) {}

    QString waterRow() const
    {
        SqlConnection c = SqlConnection::openFile(dataPath_);
        return c.scalar("select ifnull(enddate,'null')||'|'||endqty from aa_housechargeitem where "
                        "houseid=? and chargeitemid=?",
                        {kOldHouse, kOldWaterItem})
            .toString();
    }
    qint64 newest() const
    {
        return SqlConnection::openFile(dataPath_).scalar("select max(saleid) from ss_sale").toLongLong();
    }

    // 收据开单: house 1-101, its 水费 line from the house's reading to `endReading`.
    void saveReceipt(TFrm_Main *main, const QString &endReading)
    {
        auto *w = OpenChild<TFrm_AA_ModalAdd1>(main, QStringLiteral("B_Y_NewShd"));
        ASSERT_NE(w, nullptr);
        TFrm_SS_SaleInfo1 *f = w->Frame;
        ASSERT_TRUE(idle(f));
        PickReceiptHouse(f, QString::fromLatin1(kOldHouseCode), boxes_);
        ASSERT_TRUE(idle(f));
        ASSERT_EQ(f->FDM_Detail1.rowCount(), 1);
        startReading = f->FDM_Detail1.value(0, u"startqty").toString();
        TypeReceiptEndReading(f, 0, endReading);
        f->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(false); // 打印单据: no printer here
        boxes_.clear();
        QTest::mouseClick(f->findChild<QPushButton *>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        ASSERT_TRUE(idle(f));
        saveMessages = boxes_.texts();
        main->mdiArea()->closeAllSubWindows();
    }

    // 单据查询 → tick the receipt → 作废, answered with yes.
    void voidReceipt(TFrm_Main *main, qint64 saleId)
    {
        auto *w = OpenChild<TFrm_SS_SaleQuery1>(main, QStringLiteral("B_Y_BillCx"));
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(settled(w));
        int row = -1;
        for (int r = 0; r < w->FDM_Master1.rowCount(); ++r)
            if (w->FDM_Master1.value(r, u"saleid").toLongLong() == saleId)
                row = r;
        ASSERT_GE(row, 0) << saleId;
        auto *grid = w->findChild<DataGrid *>(QStringLiteral("cxGrid1"));
        ASSERT_NE(grid, nullptr);
        grid->setAllTicked(false);
        grid->setTicked(row, true);
        auto watch = WhenModalOpens<TFrm_Clt_ShowBillInfo>([this](TFrm_Clt_ShowBillInfo *d) {
            failures << d->text();
            d->reject();
        });
        boxes_.clear();
        w->action(QStringLiteral("N1"))->trigger();
        ASSERT_TRUE(settled(w));
        QTest::qWait(30); // a failure list comes right after the busy window
        ASSERT_TRUE(settled(w));
        failures << boxes_.infoTexts();
        main->mdiArea()->closeAllSubWindows();
    }

    QString startReading;
    QStringList saveMessages, failures;

private:
    bool idle(TFrm_SS_SaleInfo1 *f)
    {
        return boxes_.waitUntil([f] { return !f->isLoading() && f->isEnabled(); });
    }
    bool settled(TFrm_SS_SaleQuery1 *w)
    {
        return boxes_.waitUntil([w] { return !w->isBusy() && !w->list().isLoading(); });
    }
    QString dataPath_;
    MessageBoxAnswerer &boxes_;
};

// Runs the whole program (RunProgram) on `folder` with a runtime folder of
// its own; a run that does not end by itself is ended after three minutes.
// The code it ended with.
int RunProgramEndingAsItMay(const QString &folder)
{
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("PROPFEE_HOME", folder.toLocal8Bit());
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(180000);
    const int code = RunProgram(*qApp);
    guard.stop();
    qunsetenv("PROPFEE_HOME");
    return code;
}

// The same, ending cleanly.
void RunWholeProgram(const QString &folder) { EXPECT_EQ(RunProgramEndingAsItMay(folder), 0); }

// Runs the whole program on `folder` as the factory administrator, with
// `work` done in its main window, then ends the message loop.
void RunProgramOn(const QString &folder, const std::function<void(TFrm_Main *)> &work)
{
    bool worked = false;
    StartupDriver driver(QStringLiteral("管理员"), QString(), [&](TFrm_Main *main) {
        work(main);
        worked = true;
        QCoreApplication::exit(0);
    });
    RunWholeProgram(folder);
    EXPECT_TRUE(worked);
}

QString Scalar(const QString &dataPath, const QString &sql)
{
    return SqlConnection::openFile(dataPath).scalar(sql).toString();
}

// How a line of the step of 22 begins after its row's name: the row keeps
// what it holds where its receipts, replayed, give another value.
const QString kKeptAsHeld = QStringLiteral("：保留此行现在的 ");

// The rows ("2-104 水费") that lines of the step of 22 in `text` name.
QStringList RowsKeptAsHeld(const QString &text)
{
    QStringList rows;
    for (const QString &line : text.split(u'\n'))
        if (line.contains(kKeptAsHeld))
            rows << line.left(line.indexOf(kKeptAsHeld));
    rows.sort();
    return rows;
}

// The log's text of the folder.
QString UpgradeLogOf(const QString &folder)
{
    QFile f(QDir(folder).filePath("TP_updatelog22.1.txt"));
    return f.open(QIODevice::ReadOnly) ? DecodeLogText(f.readAll()) : QString();
}

// The entry of the upgrade to the program's version in the log's text.
QString NewestEntry(const QString &log)
{
    const qsizetype start = log.indexOf(QStringLiteral(" 数据升级到第 %1 版：\n").arg(gDbSchemaVersion));
    if (start < 0)
        return {};
    return log.mid(start, log.indexOf(QStringLiteral("\n\n"), start) - start + 1);
}

} // namespace

class ProgramOnOldFolder : public ::testing::TestWithParam<OldFolder> {};

// 1-101 reads 120 from its valid receipt 100→120. A new receipt continues at
// 120 and reads 140; voiding the old receipt leaves 140 (the newer one is
// valid); voiding the new one returns the house to where its first receipt
// started (100). 1-102, emptied by the earlier rule when its only receipt
// was voided, is back at that receipt's start (50). Nothing fails on the way.
TEST_P(ProgramOnOldFolder, TheUpgradedFolderVoidsAndSavesWithTheHouseRowsFollowing)
{
    QTemporaryDir home;
    MakeOldProgramFolder(home.path(), GetParam());
    const QString data = DatabaseFilePath(DatabaseKind::Data, home.path());
    MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::Yes);
    ClerkWork clerk(data, boxes);
    QStringList rows;
    qint64 saved = 0;
    RunProgramOn(home.path(), [&](TFrm_Main *main) {
        rows << clerk.waterRow();
        clerk.saveReceipt(main, QStringLiteral("140"));
        saved = clerk.newest();
        rows << clerk.waterRow();
        clerk.voidReceipt(main, kOldReceipt);
        rows << clerk.waterRow();
        clerk.voidReceipt(main, saved);
        rows << clerk.waterRow();
    });
    EXPECT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), QString::number(gDbSchemaVersion));
    EXPECT_EQ(clerk.startReading, "120");
    EXPECT_EQ(saved, kOldVoidedReceipt + 1);
    EXPECT_EQ(rows, QStringList({"null|120.0", "null|140.0", "null|140.0", "null|100.0"}));
    EXPECT_TRUE(clerk.saveMessages.isEmpty()) << clerk.saveMessages.join('|').toStdString();
    // the row's base was kept by a build before version 16 (no quantity and
    // price): the last void says so, and nothing else is told
    EXPECT_EQ(clerk.failures,
              QStringList{QStringLiteral("单据 %1 水费：此行原来的数量和单价不详，请在业主资料里核对")
                              .arg(Scalar(data, QStringLiteral("select billcode from ss_sale where saleid=%1").arg(saved)))});
    EXPECT_EQ(Scalar(data, "select group_concat(saleid||':'||billstate) from (select * from ss_sale order by saleid)"),
              QStringLiteral("1:2,2:2,%1:2").arg(saved));
    EXPECT_EQ(Scalar(data, "select ifnull(enddate,'null')||'|'||endqty from aa_housechargeitem where houseid=2"),
              "null|50.0");
    EXPECT_FALSE(QFile::exists(QDir(home.path()).filePath("ErrorLog")));
}

INSTANTIATE_TEST_SUITE_P(EarlierBuilds, ProgramOnOldFolder,
                         ::testing::Values(OldFolder::MadeBeforeVersion11, OldFolder::MarkedVersion11WithoutItsTable),
                         [](const ::testing::TestParamInfo<OldFolder> &info) {
                             return info.param == OldFolder::MadeBeforeVersion11 ? std::string("MadeBeforeVersion11")
                                                                                 : std::string("MarkedVersion11");
                         });

namespace {

// Runs the whole program on `folder` until its login window is ready, and
// cancels there (取消, answered yes): the start ends before the main window.
void CancelAtTheLogin(const QString &folder)
{
    bool cancelled = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *login = qobject_cast<TFrm_Clt_LoginUser *>(QApplication::activeModalWidget());
        if (!login || login->isBusy() || cancelled)
            return;
        cancelled = true;
        login->findChild<QPushButton *>("BitBtn2")->click();
    });
    poll.start(20);
    RunWholeProgram(folder);
    EXPECT_TRUE(cancelled);
}

} // namespace

// The notice of an upgrade comes at the first login after it, once: also
// when the start that upgraded ended before anybody logged in (here the
// upgrade as the login runs it, with a repair of this test's own that sets
// two rows and lists one), and not at a login that was cancelled.
TEST(UpgradeNotice, ShownOnceAtTheFirstLoginAlsoWhenTheStartThatUpgradedEndedEarly)
{
    QTemporaryDir home;
    MakeOldProgramFolder(home.path(), OldFolder::MadeBeforeVersion11);
    QString backup;
    {
        const QString previousDir = gExeDir;
        gExeDir = home.path();
        const auto back = qScopeGuard([&] { gExeDir = previousDir; });
        RegisterProgramConnections(home.path());
        RegisterUpgradeBackup();
        // only this test's repair: an earlier start in the same process left the program's hooks
        for (int version = 1; version < gDbSchemaVersion; ++version)
            SetUpgradeStepHook(version, {});
        SetUpgradeStepHook(gDbSchemaVersion, [](SqlConnection &) {
            NoteUpgradeRowChanged(QStringLiteral("1-101 水费：120 → 140"));
            NoteUpgradeRowChanged(QStringLiteral("1-102 水费：0 → 50"));
            NoteUpgradeRowListed(QStringLiteral("1-102 水费：收据全部作废"));
        });
        const UpgradeResult r = UpgradeDatabase();
        SetUpgradeStepHook(gDbSchemaVersion, {});
        SetUpgradeBackupWriter({});
        ASSERT_TRUE(r) << r.failure.reason.toStdString();
        backup = r.backupFile;
    }
    ASSERT_TRUE(QFile::exists(backup));
    const QString notice = QStringLiteral("数据已升级到第 %1 版。升级改动了 2 行记录，另有 1 行列出请核对：每一行都已标记，在 收据开单、"
                                          "修改单据、批量导入收据 和 业主资料 中用到该行时显示要核对什么，核对后按“已核对”；"
                                          "改了什么、列出了什么，见 帮助 → 升级日志。升级前的数据已备份到：%2")
                               .arg(gDbSchemaVersion)
                               .arg(QDir::toNativeSeparators(backup));
    MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::Yes);
    CancelAtTheLogin(home.path());
    EXPECT_FALSE(boxes.infoTexts().contains(notice)) << boxes.texts().join('|').toStdString();
    boxes.clear();
    RunProgramOn(home.path(), [](TFrm_Main *) {});
    EXPECT_EQ(boxes.infoTexts(), QStringList{notice});
    boxes.clear();
    RunProgramOn(home.path(), [](TFrm_Main *) {});
    EXPECT_TRUE(boxes.infoTexts().isEmpty()) << boxes.infoTexts().join('|').toStdString();
}

namespace {

// "house/item:enddate|endqty|qty|price" of every house row.
QStringList HouseRows(const QString &dataPath)
{
    SqlConnection c = SqlConnection::openFile(dataPath);
    QStringList rows;
    SqlQuery q = c.query("select houseid||'/'||chargeitemid||':'||ifnull(enddate,'null')||'|'||endqty||'|'||qty||'|'||"
                         "price from aa_housechargeitem order by houseid,chargeitemid");
    while (q.next())
        rows << q.textValue(0);
    return rows;
}

// The next receipt of a house as 收据开单 prepares it on the house pick, the
// 水费 end reading typed: "item:start..end|from→to|amt" per line, and the
// total of its amounts.
struct NextReceipt {
    QStringList lines;
    double total = 0;
};

// 收据开单 opened and house `code` picked, the entry idle; null where it did
// not open.
TFrm_SS_SaleInfo1 *EntryOnHouse(TFrm_Main *main, const QString &code, MessageBoxAnswerer &boxes)
{
    auto *w = OpenChild<TFrm_AA_ModalAdd1>(main, QStringLiteral("B_Y_NewShd"));
    EXPECT_NE(w, nullptr);
    if (!w)
        return nullptr;
    TFrm_SS_SaleInfo1 *f = w->Frame;
    const auto idle = [&] { return boxes.waitUntil([f] { return !f->isLoading() && f->isEnabled(); }); };
    EXPECT_TRUE(idle());
    PickReceiptHouse(f, code, boxes);
    EXPECT_TRUE(idle());
    return f;
}

NextReceipt PrepareNextReceipt(TFrm_Main *main, const OfficeHouse &house, MessageBoxAnswerer &boxes)
{
    NextReceipt next;
    TFrm_SS_SaleInfo1 *f = EntryOnHouse(main, QString::fromLatin1(house.code), boxes);
    if (!f)
        return next;
    MemTable &lines = f->FDM_Detail1;
    for (int r = 0; r < lines.rowCount(); ++r)
        if (lines.value(r, u"chargeitemid").toLongLong() == kOfficeWater)
            TypeReceiptEndReading(f, r, QString::number(house.nextReading));
    for (int r = 0; r < lines.rowCount(); ++r) {
        next.lines << QStringLiteral("%1:%2..%3|%4→%5|%6")
                          .arg(lines.value(r, u"chargeitemid").toLongLong())
                          .arg(lines.value(r, u"startdate").toString(), lines.value(r, u"enddate").toString())
                          .arg(lines.value(r, u"startqty").toDouble())
                          .arg(lines.value(r, u"endqty").toDouble())
                          .arg(lines.value(r, u"amt").toDouble(), 0, 'f', 2);
        next.total += lines.value(r, u"amt").toDouble();
    }
    main->mdiArea()->closeAllSubWindows();
    return next;
}

} // namespace

// An office's folder that the build before version 11 and the broken build
// of version 11 used (testsupport/oldfolder.h, UsedAtBrokenVersion11),
// started by the program: after the upgrade every house row is what its
// receipts give (rows behind them set from their latest valid line, rows of
// voided receipts back where the first line started with the office's own
// start-day setting 1, the row a clerk set ahead left), and the next
// receipt of each house charges the next period and reading. The upgrade
// log names each row set and each listed.
TEST(ProgramOnAnOfficeFolder, EveryRowAgreesWithItsReceiptsAndTheNextReceiptChargesTheNextPeriod)
{
    QTemporaryDir home;
    MakeOldProgramFolder(home.path(), OldFolder::UsedAtBrokenVersion11);
    const QString log = QDir(home.path()).filePath("TP_updatelog22.1.txt");
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xEF\xBB\xBF物业收费管理系统 升级日志\n说明\n\nV22.1 升级内容：\n");
    }
    const QString data = DatabaseFilePath(DatabaseKind::Data, home.path());
    MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::Yes);
    QStringList rows;
    QMap<qint64, NextReceipt> next;
    RunProgramOn(home.path(), [&](TFrm_Main *main) {
        rows = HouseRows(data);
        for (const OfficeHouse &h : OfficeHouses())
            next.insert(h.id, PrepareNextReceipt(main, h, boxes));
    });
    EXPECT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), QString::number(gDbSchemaVersion));
    EXPECT_EQ(rows, QStringList({
                        "1/1:2024-01-31|0.0|1.0|100.0", "1/2:null|131.0|62.0|3.5",  "1/3:2024-01-31|0.0|1.0|1.5",
                        "4/1:2024-01-31|0.0|1.0|100.0", "4/2:null|12.0|24.0|3.5",   "4/3:2024-01-31|0.0|1.0|1.5",
                        "5/1:2023-12-31|0.0|1.0|100.0", "5/2:null|500.0|80.0|3.5",  "5/3:2023-12-31|0.0|1.0|1.5",
                        "6/1:2023-12-31|0.0|0.0|0.0",   "6/2:null|600.0|0.0|0.0",   "6/3:2023-12-31|0.0|0.0|0.0",
                        "7/2:null|10.0|20.0|3.5",       "8/1:2024-06-30|0.0|1.0|100.0",
                    }));
    const QMap<qint64, QStringList> lines = {
        {1, {"1:2024-02-01..2024-02-29|0→0|100.00", "2:2023-01-01..|131→140|63.00", "3:2024-02-01..2024-02-29|0→0|132.75"}},
        {4, {"1:2024-02-01..2024-02-29|0→0|100.00", "2:2024-01-01..|12→20|56.00", "3:2024-02-01..2024-02-29|0→0|99.00"}},
        {5, {"1:2024-01-01..2024-01-31|0→0|100.00", "2:2023-01-01..|500→540|280.00", "3:2024-01-01..2024-01-31|0→0|142.50"}},
        // quantity and price 0 as the rows were emptied (never taken from a
        // voided line): the upgrade log lists the rows
        {6, {"1:2024-01-01..|0→0|0.00", "2:2023-06-01..|600→637|0.00", "3:2024-01-01..|0→0|0.00"}},
        {7, {"2:2023-01-01..|10→30|140.00"}},
        {8, {"1:2024-07-01..2024-07-31|0→0|100.00"}},
    };
    for (const OfficeHouse &h : OfficeHouses()) {
        SCOPED_TRACE(h.story);
        EXPECT_EQ(next.value(h.id).lines, lines.value(h.id));
        EXPECT_NEAR(next.value(h.id).total, h.nextTotal, 0.001);
    }
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")); // still UTF-8 with its mark
    const QString text = QString::fromUtf8(bytes).remove(QChar(0xFEFF));
    EXPECT_TRUE(text.startsWith(QStringLiteral("物业收费管理系统 升级日志\n说明\n\n%1 数据升级到第 %2 版：\n")
                                    .arg(QDate::currentDate().toString("yyyy-MM-dd"))
                                    .arg(gDbSchemaVersion)))
        << text.toStdString();
    for (const char *line : {"1-106 水费：无 / 0 → 无 / 600（收据全部作废，被清空的行回到第一张收据开始时）",
                             "1-101 水费：无 / 100 → 无 / 131（按有效收据 SK0002）",
                             "1-105 物业费：无 / 0 → 2023-12-31 / 0（收据全部作废，旧版作废时清空；回到第一张作废收据 "
                             "SK0003 从 2024-01-01 / 0 开始时）",
                             "1-106 物业费：收据全部作废，此行为 2023-12-31 / 0，数量 0、单价 0，像是作废时被清空的；"
                             "第一张作废收据 SK0004 从 2024-01-01 / 0 开始，请核对"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral(" → ")), 13) << text.toStdString(); // 1-106's three at 12, ten at 14
    // and 1-108's paid-up date the clerk set ahead, which its receipts
    // replayed would undo, kept and listed by the step of 22
    EXPECT_EQ(text.count(QStringLiteral("，请核对")), 7) << text.toStdString();
    EXPECT_EQ(RowsKeptAsHeld(text), QStringList{"1-108 物业费"});
    EXPECT_TRUE(text.endsWith("V22.1 升级内容：\n")) << text.toStdString();
}

namespace {

// Every column of every house row ("id:..." with storage classes), every
// house's balance and latest charge date, every kept base.
QMap<QString, QString> StoredState(const QString &dataPath)
{
    SqlConnection c = SqlConnection::openFile(dataPath);
    QMap<QString, QString> out;
    for (const char *sql :
         {"select 'row '||housechargeitemid,quote(houseid)||quote(chargeitemid)||quote(startdate)||typeof(startdate)||"
          "quote(enddate)||typeof(enddate)||quote(startqty)||typeof(startqty)||quote(endqty)||typeof(endqty)||"
          "quote(qty)||typeof(qty)||quote(price)||typeof(price)||quote(amt) from aa_housechargeitem",
          "select 'house '||houseid,quote(yjamt)||typeof(yjamt)||quote(newchargedate) from aa_house",
          "select 'base '||housechargeitemid,quote(enddate)||quote(endqty)||known from aa_housechargeitem_base"}) {
        SqlQuery q = c.query(QString::fromLatin1(sql));
        while (q.next())
            out.insert(q.textValue(0), q.textValue(1));
    }
    return out;
}

QString HouseRow(const QString &dataPath, qint64 rowId)
{
    return SqlConnection::openFile(dataPath)
        .scalar("select ifnull(enddate,'null')||'|'||endqty||'|'||qty||'|'||price from aa_housechargeitem "
                "where housechargeitemid=?",
                {rowId})
        .toString();
}

// Every row, house and kept base stored as `before` held it, byte for byte,
// except the rows `changed` names, which read as it says.
void ExpectOnlyTheseRowsChanged(const QString &dataPath, const QMap<QString, QString> &before,
                                const QMap<qint64, QString> &changed)
{
    const QMap<QString, QString> after = StoredState(dataPath);
    EXPECT_EQ(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const qint64 row = it.key().startsWith(u"row ") ? it.key().mid(4).toLongLong() : 0;
        if (changed.contains(row))
            EXPECT_EQ(HouseRow(dataPath, row), changed.value(row)) << row;
        else
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString(); // byte for byte
    }
}

} // namespace

namespace {

// Every receipt line as stored, every column the earlier build wrote.
QStringList StoredLines(const QString &dataPath)
{
    SqlConnection c = SqlConnection::openFile(dataPath);
    QStringList out;
    SqlQuery q = c.query("select saledetailid||':'||quote(saleid)||quote(chargeitemid)||quote(startdate)||"
                         "quote(enddate)||quote(startqty)||quote(endqty)||quote(qty)||quote(price)||quote(amt) "
                         "from ss_saledetail order by saledetailid");
    while (q.next())
        out << q.textValue(0);
    return out;
}

} // namespace

// A folder of the build of version 14 (testsupport/folderat14.h) whose house
// holds 停车费 and 水费 twice, with a receipt that build wrote, started by
// the program: the step of version 15 gives receipt lines a column for the
// house row they pay, the lines written before keep none, and every row,
// kept base, house and line stays byte for byte (nothing tells which row
// an old line paid: the step guesses nothing). The step of version 16 lists
// each of the four rows with its state and the old lines (one merged line
// of 2 × 100 for both spaces and two months; the second meter, set up at 0,
// at the first meter's 130), and changes none. The next receipt of the
// house proposes a line per row, each naming its row, from where the row
// stands, and shows under the lines what the upgrade listed of each.
TEST(ProgramOnAFolderOfVersion14, LinesKeepNoRowAndEveryRowStaysAndTheNextReceiptHasALinePerRow)
{
    QTemporaryDir home;
    MakeFolderAtVersion14(home.path());
    const QString data = DatabaseFilePath(DatabaseKind::Data, home.path());
    const QMap<QString, QString> before = StoredState(data);
    const QStringList lines = StoredLines(data);
    ASSERT_EQ(lines.size(), 3);
    MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::Yes);
    QStringList proposed;
    QString listed;
    RunProgramOn(home.path(), [&](TFrm_Main *main) {
        TFrm_SS_SaleInfo1 *f = EntryOnHouse(main, QString::fromLatin1(kAt14HouseCode), boxes);
        ASSERT_NE(f, nullptr);
        proposed = ReceiptProposal(f->FDM_Detail1);
        listed = f->listedRows()->text();
        main->mdiArea()->closeAllSubWindows();
    });
    EXPECT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), QString::number(gDbSchemaVersion));
    EXPECT_EQ(Scalar(data, "select count(*) from ss_saledetail where housechargeitemid is null"), "3");
    EXPECT_EQ(StoredState(data), before);
    EXPECT_EQ(StoredLines(data), lines);
    EXPECT_EQ(proposed, QStringList({"1/1:2024-03-01..2024-03-31|0|1", "1/2:2024-03-01..2024-03-31|0|1",
                                     "2/3:2024-02-01..2024-02-29|130|0", "2/4:2024-02-01..2024-02-29|130|0"}));
    EXPECT_FALSE(QFile::exists(QDir(home.path()).filePath("ErrorLog")));
    const QString entry = NewestEntry(UpgradeLogOf(home.path()));
    // in the office's words: a space's paid-up date, a meter's reading, the
    // receipts of the earlier program (no version number)
    const QString row = QStringLiteral("6-101 %1：%2；本户有 2 行%3，旧版程序开的收据行没有写明所缴的是哪一行，"
                                       "按规则同时算在其中 2 行上：%4；未改动，%5");
    const QString parking = QStringLiteral("SK0001（2024-01-01～2024-02-29，2 × 100）");
    const QString water = QStringLiteral("SK0001（100→130，2024-01-01～2024-01-31，30 × 3.2）、SK0001（0→5，无日期，5 × 3.2）");
    const QString day = QStringLiteral("请核对此行实际缴到哪一天，在业主资料的固定收费项目里改好此行的截止日期，此后即按改好的算"),
                  reading = QStringLiteral("请核对此行的读数实际到多少，在业主资料的固定收费项目里改好此行的止码，此后即按改好的算");
    const QStringList rows = {
        row.arg("停车费（第 1 行，东区车位）", "此行缴到 2024-02-29，数量 1、单价 100", "停车费", parking, day),
        row.arg("停车费（第 2 行，西区车位）", "此行缴到 2024-02-29，数量 1、单价 100", "停车费", parking, day),
        row.arg("水费（第 1 行，厨房水表）", "此行读数为 130（截止日期 2024-01-31），数量 0、单价 3.2", "水费", water, reading),
        row.arg("水费（第 2 行，新装水表）", "此行读数为 130（截止日期 2024-01-31），数量 0、单价 3.2", "水费", water, reading)};
    EXPECT_TRUE(entry.endsWith(QStringLiteral("改动的行：无\n请核对的行（4 行）：\n") + rows.join(u'\n') + u'\n'))
        << entry.toStdString();
    // 收据开单 shows each listed row's line on the house pick
    QStringList marked;
    for (const QString &r : rows)
        marked << QStringLiteral("数据升级（%1）列出请核对：%2").arg(QDate::currentDate().toString("yyyy-MM-dd"), r);
    EXPECT_EQ(listed.toStdString(),
              (marked.join(u'\n') + QStringLiteral("\n核对无误请按“已核对”（收据开单 和 业主资料 里都有）；在 业主资料 中改正这一行的截止日期或止码也不再提示。")).toStdString());
}

// A folder the build of version 20 filled through its own save engine
// (testsupport/folderat20.h), started by this program: the login's upgrade
// lists nothing and writes no row, and 收据开单 proposes each house's next
// receipt from what its rows held (the set-up's start-day setting 0: a
// period starts on the paid-up day): 1-101's months after 2024-04-30 and its
// meter from 32 (its voided 5→20 and its new meter on one receipt kept),
// 1-103's meter from 620 (a 止码 typed between its receipts), 1-105's from 55.
TEST(ProgramOnAFolderThePreviousBuildFilled, TheNextReceiptsGoOnFromWhatItsRowsHeld)
{
    QTemporaryDir home;
    MakeFolderThePreviousBuildFilled(home.path());
    const QString data = DatabaseFilePath(DatabaseKind::Data, home.path());
    const QMap<QString, QString> before = StoredState(data);
    MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::Yes);
    QMap<QString, QStringList> proposed;
    QString listed;
    RunProgramOn(home.path(), [&](TFrm_Main *main) {
        for (const QString &house : {QStringLiteral("1-101"), QStringLiteral("1-103"), QStringLiteral("1-105")}) {
            TFrm_SS_SaleInfo1 *f = EntryOnHouse(main, house, boxes);
            ASSERT_NE(f, nullptr);
            proposed.insert(house, ReceiptProposal(f->FDM_Detail1));
            listed += f->listedRows()->text();
            main->mdiArea()->closeAllSubWindows();
        }
    });
    EXPECT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), QString::number(gDbSchemaVersion));
    EXPECT_EQ(StoredState(data), before);
    EXPECT_EQ(Scalar(data, "select count(*) from aa_housechargeitem_listed"), "0");
    EXPECT_EQ(listed, QString());
    EXPECT_EQ(proposed.value("1-101"),
              QStringList({"1/11:2024-04-30..2024-05-29|0|1", "2/12:2024-04-30..2024-05-29|32|0"}));
    EXPECT_EQ(proposed.value("1-103"), QStringList({"2/31:2024-02-29..2024-03-28|620|0"}));
    EXPECT_EQ(proposed.value("1-105"), QStringList({"2/51:2024-03-31..2024-04-29|55|0"}));
    EXPECT_FALSE(QFile::exists(QDir(home.path()).filePath("ErrorLog")));
}

// The same folder of version 14 where the house holds 水费 once (the new
// meter, row 4, given up before the upgrade): the step of version 17 names
// row 3 on both 水费 lines that build wrote (read after the row's start),
// leaves the merged 停车费 line of an item held twice naming none, and
// nothing else moves: every row, kept base, house and line value as before.
// A meter added afterwards takes neither line.
TEST(ProgramOnAFolderOfVersion14, TheLinesOfAnItemHeldOnceNameItsRowAndNothingElseMoves)
{
    QTemporaryDir home;
    MakeFolderAtVersion14(home.path());
    const QString data = DatabaseFilePath(DatabaseKind::Data, home.path());
    SqlConnection::openFile(data).exec(QStringLiteral("delete from aa_housechargeitem where housechargeitemid=4"));
    const QMap<QString, QString> before = StoredState(data);
    const QStringList lines = StoredLines(data);
    MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::Yes);
    RunProgramOn(home.path(), [&](TFrm_Main *main) { main->mdiArea()->closeAllSubWindows(); });
    EXPECT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), QString::number(gDbSchemaVersion));
    EXPECT_EQ(Scalar(data, "select group_concat(chargeitemid||'/'||ifnull(housechargeitemid,'none'),' ') from "
                           "(select * from ss_saledetail order by saledetailid)"),
              "1/none 2/3 2/3");
    EXPECT_EQ(StoredState(data), before);
    EXPECT_EQ(StoredLines(data), lines);
    // a meter taken on now: no line of before is its own (its making is
    // written after every line of before)
    SqlConnection c = SqlConnection::openFile(data);
    c.exec(QStringLiteral("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,"
                          "startqty,endqty,qty,price,amt) values(9,1,2,null,null,0,0,0,3.2,0)"));
    EXPECT_GT(c.scalar(QStringLiteral("select bornafter from aa_housechargeitem_set where housechargeitemid=9")).toLongLong(),
              c.scalar(QStringLiteral("select max(writtenorder) from ss_saledetail")).toLongLong());
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from ss_saledetail where writtenorder is null")).toLongLong(), 0);
    // the rows of before were made before every line (the step of 22 marks
    // row 3's 数量 0 as set after them: its receipts give 30)
    EXPECT_TRUE(c.scalar(QStringLiteral("select count(*) from aa_housechargeitem_set where housechargeitemid<9 and "
                                        "bornafter is not null")).toLongLong() == 0);
}

// An office's folder that the build of version 12 upgraded and worked for
// months (testsupport/oldfolder.h, WorkedAtVersion12: the cases of its users
// and houses whose rows agree with their receipts, besides the earlier
// builds' office), started by the program. Every row that agreed with its
// receipts stays byte for byte, as does every house's balance and latest
// charge date and every kept base; the rows an earlier build left behind
// their receipts read what their receipts give (the saves of the broken 11,
// the void rule before 11 on 1-105 and 1-109, the larger reading of
// 1-107's old meter, 2-109's reading without dates); the upgrade log names
// each row changed and each listed; and the next receipt of every house
// charges the next period from its row and the 水费 reading on from it.
TEST(ProgramOnAFolderOfVersion12, OnlyTheRowsEarlierBuildsBrokeChangeAndEveryNextReceiptChargesTheNextPeriod)
{
    QTemporaryDir home;
    MakeOldProgramFolder(home.path(), OldFolder::WorkedAtVersion12);
    const QString data = DatabaseFilePath(DatabaseKind::Data, home.path());
    ASSERT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), "12");
    const QMap<QString, QString> before = StoredState(data);
    // the rows that change, and what they read
    const QMap<qint64, QString> changed = {
        {1, "2024-01-31|0.0|1.0|100.0"}, {2, "null|131.0|62.0|3.5"},  {3, "2024-01-31|0.0|1.0|1.5"},
        {4, "2024-01-31|0.0|1.0|100.0"}, {5, "null|12.0|24.0|3.5"},   {6, "2024-01-31|0.0|1.0|1.5"},
        {7, "2023-12-31|0.0|1.0|100.0"}, {8, "null|500.0|80.0|3.5"},  {9, "2023-12-31|0.0|1.0|1.5"},
        {13, "null|10.0|20.0|3.5"},      {15, "2024-01-31|0.0|1.0|100.0"}, {292, "2024-03-31|125.0|30.0|3.5"},
    };
    QList<OfficeHouse> houses = OfficeHouses();
    houses.append({9, "1-109", "emptied before 11, paid again at the broken 11", 0, 100});
    for (const HouseAtVersion12 &h : OfficeHousesAtVersion12())
        if (h.id > 9)
            houses.append({h.id, h.code, h.story, 0, 0});
    MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::Yes);
    QMap<qint64, NextReceipt> next;
    RunProgramOn(home.path(), [&](TFrm_Main *main) {
        for (OfficeHouse &h : houses) {
            if (h.id > 9) // 水费 read on by 10 from where the house reads now
                h.nextReading = SqlConnection::openFile(data)
                                    .scalar("select endqty from aa_housechargeitem where houseid=? and chargeitemid=?",
                                            {h.id, kOfficeWater})
                                    .toDouble()
                                + 10;
            next.insert(h.id, PrepareNextReceipt(main, h, boxes));
        }
    });
    EXPECT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), QString::number(gDbSchemaVersion));

    ExpectOnlyTheseRowsChanged(data, before, changed);

    const QMap<QString, QStringList> lines = {
        {"1-101", {"1:2024-02-01..2024-02-29|0→0|100.00", "2:2023-01-01..|131→140|63.00", "3:2024-02-01..2024-02-29|0→0|132.75"}},
        {"1-104", {"1:2024-02-01..2024-02-29|0→0|100.00", "2:2024-01-01..|12→20|56.00", "3:2024-02-01..2024-02-29|0→0|99.00"}},
        {"1-105", {"1:2024-01-01..2024-01-31|0→0|100.00", "2:2023-01-01..|500→540|280.00", "3:2024-01-01..2024-01-31|0→0|142.50"}},
        {"1-106", {"1:2024-01-02..|0→0|0.00", "2:2023-06-01..|600→637|0.00", "3:2024-01-02..|0→0|0.00"}},
        {"1-107", {"2:2023-01-01..|10→30|140.00"}},
        {"1-108", {"1:2024-07-01..2024-07-31|0→0|100.00"}},
        {"1-109", {"1:2024-02-01..2024-02-29|0→0|100.00"}},
        {"2-101", {"1:2024-01-01..2024-01-31|0→0|100.00", "2:2023-01-01..|300→310|70.00", "3:2024-01-01..2024-01-31|0→0|135.00", "4:2024-01-01..2024-03-31|0→0|30.00"}},
        {"2-102", {"1:2024-01-01..2024-01-31|0→0|100.00", "2:2024-01-01..|0→10|70.00", "3:2024-01-01..2024-01-31|0→0|105.00", "4:2024-01-01..2024-03-31|0→0|30.00"}},
        {"2-103", {"1:2023-11-01..2023-11-30|0→0|100.00", "2:2023-01-01..|50→60|70.00", "3:2024-01-01..2024-01-31|0→0|127.50", "4:2024-01-01..2024-03-31|0→0|30.00"}},
        {"2-104", {"1:2024-03-01..2024-03-31|0→0|100.00", "2:2023-01-01..|3→13|70.00", "3:2024-03-01..2024-03-31|0→0|90.00", "4:2024-01-01..2024-03-31|0→0|30.00"}},
        {"2-105", {"1:2024-01-01..2024-01-31|0→0|100.00", "2:2023-01-01..|20→30|70.00", "3:2024-01-01..2024-01-31|0→0|150.00", "4:2024-01-01..2024-03-31|0→0|30.00"}},
        {"2-106", {"1:2024-02-01..2024-02-29|0→0|100.00", "1:2024-03-01..2024-03-31|0→0|100.00", "2:2023-01-01..|52→62|70.00", "3:2024-02-01..2024-02-29|0→0|150.00", "4:2024-04-01..2024-06-30|0→0|30.00"}},
        {"2-107", {"1:2024-04-01..2024-09-30|0→0|600.00", "2:2023-01-01..|75→85|70.00", "3:2024-02-01..2024-02-29|0→0|142.50", "4:2024-01-01..2024-03-31|0→0|30.00"}},
        {"2-108", {"1:2024-04-01..2024-06-30|0→0|300.00", "2:2024-05-01..2024-05-31|190→200|70.00", "3:2024-01-01..2024-01-31|0→0|120.00", "4:2024-01-01..2024-03-31|0→0|30.00"}},
        {"2-109", {"1:2024-01-01..2024-01-31|0→0|100.00", "2:2024-04-01..2024-04-30|125→135|70.00", "3:2024-01-01..2024-01-31|0→0|97.50", "4:2024-01-01..2024-03-31|0→0|30.00"}},
        {"3-101", {"1:2024-04-01..2024-04-30|0→0|100.00", "2:2023-01-01..|50→60|70.00", "3:2024-04-01..2024-04-30|0→0|90.00", "4:2024-04-01..2024-06-30|0→0|30.00"}},
        {"3-102", {"1:2025-01-01..2025-12-31|0→0|1200.00", "2:2023-01-01..|31→41|70.00", "3:2024-03-01..2024-03-31|0→0|97.50", "4:2025-01-01..2025-12-31|0→0|120.00"}},
        {"3-103", {"1:2024-03-01..2024-03-31|0→0|100.00", "2:2023-01-01..|50→60|70.00", "3:2024-03-01..2024-03-31|0→0|105.00", "4:2024-01-01..2024-03-31|0→0|30.00"}},
        {"3-104", {"1:2024-03-01..2024-03-31|0→0|100.00", "2:2023-01-01..|52→62|70.00", "3:2024-03-01..2024-03-31|0→0|112.50", "4:2024-01-01..2024-03-31|0→0|30.00"}},
        {"3-105", {"1:2024-03-01..2024-03-31|0→0|100.00", "2:2023-01-01..|61→71|70.00", "3:2024-03-01..2024-03-31|0→0|120.00", "4:2024-01-01..2024-03-31|0→0|30.00"}},
        {"3-106", {"1:2024-03-01..2024-03-31|0→0|100.00", "2:2023-01-01..|10→20|70.00", "3:2024-01-01..2024-01-31|0→0|127.50", "4:2024-01-01..2024-03-31|0→0|30.00"}},
        {"3-107", {"1:2024-01-01..2024-01-31|0→0|100.00", "2:2023-01-01..|80→90|70.00", "3:2024-01-01..2024-01-31|0→0|135.00", "4:2024-01-01..2024-03-31|0→0|30.00"}},
        {"3-108", {"1:2024-05-01..2024-05-31|0→0|100.00", "2:2023-01-01..|110→120|70.00", "3:2024-05-01..2024-05-31|0→0|142.50", "4:2024-07-01..2024-09-30|0→0|30.00"}},
        {"3-109", {"1:2024-01-01..2024-01-31|0→0|100.00", "2:2023-01-01..|90→100|70.00", "3:2024-01-01..2024-01-31|0→0|150.00", "4:2024-01-01..2024-03-31|0→0|30.00"}},
        {"3-110", {"1:2024-03-01..2024-04-30|0→0|200.00", "2:2023-01-01..|120→130|70.00", "3:2024-03-01..2024-04-30|0→0|315.00", "4:2024-01-01..2024-03-31|0→0|30.00"}},
        {"3-111", {"1:2024-02-01..2024-02-29|0→0|100.00", "2:2023-01-01..|118→128|70.00", "3:2024-02-01..2024-02-29|0→0|165.00", "4:2024-01-01..2024-03-31|0→0|30.00"}},
        {"3-112", {"1:2024-03-01..2024-03-31|0→0|100.00", "2:2023-01-01..|133→143|70.00", "3:2024-01-01..2024-01-31|0→0|172.50", "4:2024-01-01..2024-03-31|0→0|30.00"}},
        {"3-113", {"1:2024-03-01..2024-03-31|0→0|100.00", "2:2024-03-01..2024-03-31|152→162|70.00", "3:2024-01-01..2024-01-31|0→0|180.00", "4:2024-01-01..2024-03-31|0→0|30.00"}},
        {"3-114", {"1:2024-04-01..2024-04-30|0→0|100.00", "2:2023-01-01..|140→150|70.00", "3:2024-04-01..2024-04-30|0→0|187.50", "4:2024-01-01..2024-03-31|0→0|30.00"}},
    };
    EXPECT_EQ(next.size(), lines.size());
    for (const OfficeHouse &h : std::as_const(houses)) {
        SCOPED_TRACE(h.code);
        EXPECT_EQ(next.value(h.id).lines, lines.value(QString::fromLatin1(h.code))) << h.story;
    }

    QFile f(QDir(home.path()).filePath("TP_updatelog22.1.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = DecodeLogText(f.readAll());
    const QString dated = QStringLiteral("收据全部作废，旧版作废时清空；回到第一张作废收据 SK0003 从");
    for (const QString &line : {
             QStringLiteral("1-101 物业费：2023-12-31 / 0 → 2024-01-31 / 0（按有效收据 SK0002）"),
             QStringLiteral("1-101 水费：无 / 100 → 无 / 131（按有效收据 SK0002）"),
             QStringLiteral("1-101 面积管理费：2023-12-31 / 0 → 2024-01-31 / 0（按有效收据 SK0002）"),
             QStringLiteral("1-104 物业费：无 / 0 → 2024-01-31 / 0（按有效收据 SK0007）"),
             QStringLiteral("1-104 水费：无 / 0 → 无 / 12（按有效收据 SK0007）"),
             QStringLiteral("1-104 面积管理费：无 / 0 → 2024-01-31 / 0（按有效收据 SK0007）"),
             QStringLiteral("1-105 物业费：无 / 0 → 2023-12-31 / 0（%1 2024-01-01 / 0 开始时）").arg(dated),
             QStringLiteral("1-105 水费：无 / 0 → 无 / 500（%1 2023-01-01 / 500 开始时）").arg(dated),
             QStringLiteral("1-105 面积管理费：无 / 0 → 2023-12-31 / 0（%1 2024-01-01 / 0 开始时）").arg(dated),
             QStringLiteral("1-107 水费：无 / 9990 → 无 / 10（按有效收据 SK0008）"),
             QStringLiteral("1-109 物业费：无 / 0 → 2024-01-31 / 0（按有效收据 SK0010）"),
             QStringLiteral("2-109 水费：2024-03-31 / 110 → 2024-03-31 / 125（按有效收据 SK0113）"),
             QStringLiteral("1-101：最新交费日期 无（按有效收据为 2024-01-20），与有效收据不符，未改动，请核对"),
             QStringLiteral("1-104：最新交费日期 无（按有效收据为 2024-01-06），与有效收据不符，未改动，请核对"),
             QStringLiteral("1-107：最新交费日期 2023-12-05（按有效收据为 2024-01-05），与有效收据不符，未改动，请核对"),
             QStringLiteral("1-109：最新交费日期 无（按有效收据为 2024-01-12），与有效收据不符，未改动，请核对"),
             QStringLiteral("1-106 物业费：收据全部作废，此行为 2024-01-01 / 0，数量 0、单价 0，像是作废时被清空的；"
                            "第一张作废收据 SK0004 从 2024-01-01 / 0 开始，请核对"),
             QStringLiteral("1-106 水费：收据全部作废，此行为 无 / 600，数量 0、单价 0，像是作废时被清空的；"
                            "第一张作废收据 SK0004 从 2023-06-01 / 600 开始，请核对"),
             QStringLiteral("1-106 面积管理费：收据全部作废，此行为 2024-01-01 / 0，数量 0、单价 0，像是作废时被清空的；"
                            "第一张作废收据 SK0004 从 2024-01-01 / 0 开始，请核对"),
             QStringLiteral("2-102 物业费：收据全部作废，此行为 无 / 0，数量 1、单价 100，像是作废时被清空的；"
                            "第一张作废收据 SK0102 从 2024-03-01 / 0 开始，请核对"),
             QStringLiteral("2-102 面积管理费：收据全部作废，此行为 无 / 0，数量 1、单价 1.5，像是作废时被清空的；"
                            "第一张作废收据 SK0102 从 2024-03-01 / 0 开始，请核对"),
             QStringLiteral("2-102 季度服务费：收据全部作废，此行为 无 / 0，数量 1、单价 30，像是作废时被清空的；"
                            "第一张作废收据 SK0102 从 2024-04-01 / 0 开始，请核对"),
         })
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << log.toStdString();
    // no other row is named: twelve changed, ten listed, and three rows whose
    // receipts replayed would undo what they hold kept and listed by the step
    // of 22 (1-108's date set ahead, 2-104's new meter's 3, 2-107's date set
    // back)
    EXPECT_EQ(log.count(QStringLiteral(" → ")), 12) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("，请核对")), 13) << log.toStdString();
    EXPECT_EQ(RowsKeptAsHeld(log), QStringList({"1-108 物业费", "2-104 水费", "2-107 物业费"}));
}

namespace {

// The rows of 2-104 and 4-101, whose meters were replaced, read on by 10 from
// the new meter's reading the clerk typed, as 收据开单 prepares it.
QStringList NextWaterLines(TFrm_Main *main, MessageBoxAnswerer &boxes, const QList<OfficeHouse> &houses)
{
    QStringList out;
    for (const OfficeHouse &h : houses) {
        const NextReceipt next = PrepareNextReceipt(main, h, boxes);
        for (const QString &line : next.lines)
            if (line.startsWith(u"2:"))
                out << QString::fromLatin1(h.code) + u' ' + line;
    }
    return out;
}

} // namespace

namespace {

// The line of the step of 20 for 4-106's 物业费 of the folders worked at 12
// after their receipts: the row keeps the earlier rule's values, where the
// replay of its history (its March typed before the marks existed) would
// take the first receipt's six months.
QString KeptAtTheEarlierRule()
{
    return QStringLiteral("4-106 物业费：保留此行的 截止日期 2024-06-30、止码 0、数量 3、单价 100；按收据与 业主资料 里修改的先后重算会是 数量 6"
           "（此行有旧版程序里手工改过的值，没有记下改在哪张收据之前或之后）；未改动，请核对");
}


} // namespace

// A folder that the build of 6cd4159 took to version 13 through its step of
// 13 (testsupport/oldfolder.h, UpgradedByTheEarlierStep13) and then worked
// with, started by the program. The values kept for a row that the step
// overwrote go back only where the folder shows it: every receipt of the
// item before the step's day, none voided, no line from the value, and a
// value that cannot be the row's state before its receipts (a reading
// corrected to 110, a meter set back to 610, a date set back to March);
// they are logged as changed. Where the folder cannot tell whether the value
// came before or after a line, the row stays and is listed with both values:
// a new meter's 3 or 5 (or the reading the row was set up at), 4-108's 110
// typed back after a misread 120 (its February line starts at 110), 4-109
// set up at 0 and first read 50→120, a line from the value (4-104, 4-106),
// a receipt voided since (4-105). 4-107's receipt written after the step
// from the reading the step set (520→530) had the row recomputed since: it
// stays at 530, no line names it, and the next receipt reads on from 530.
// No line sends the office to the backup of this upgrade (it holds the
// overwritten rows). 4-106, whose date set back by hand between its two
// receipts has no place in their written order, keeps its values and is
// listed by the step of 20 as well, with what the replay would give. Every
// other row, house and kept base is byte for byte as the folder held it,
// except the rows the repair of 14 sets from their receipts as on a folder of
// version 12.
TEST(ProgramOnAFolderOfTheEarlierStep13, TheClerksValuesItOverwroteComeBackOrAreListedWithThem)
{
    QTemporaryDir home;
    MakeOldProgramFolder(home.path(), OldFolder::UpgradedByTheEarlierStep13);
    const QString data = DatabaseFilePath(DatabaseKind::Data, home.path());
    ASSERT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), "13");
    ASSERT_EQ(HouseRow(data, 242), "null|220.0|40.0|3.5"); // the step's work, as the folder holds it
    ASSERT_EQ(HouseRow(data, 271), "2024-06-30|0.0|6.0|100.0");
    ASSERT_EQ(HouseRow(data, 572), "null|530.0|20.0|3.5"); // 4-107's receipt after the step
    const QString after = Scalar(data, "select billcode from ss_sale where houseid=57 and billdate='2024-06-05'");
    ASSERT_FALSE(after.isEmpty());
    const QMap<QString, QString> before = StoredState(data);
    // the kept values, and 2-108's and 2-109's readings that the step of
    // 13 left (as on a folder of version 12)
    const QMap<qint64, QString> changed = {
        {271, "2024-03-31|0.0|6.0|100.0"}, {522, "null|110.0|40.0|3.5"}, {532, "null|610.0|16.0|3.5"},
        {282, "2024-04-30|190.0|40.0|3.5"}, {292, "2024-03-31|125.0|30.0|3.5"},
    };
    MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::Yes);
    QStringList water;
    RunProgramOn(home.path(), [&](TFrm_Main *main) {
        water = NextWaterLines(main, boxes, {{52, "4-102", "", 120, 0}, {57, "4-107", "", 540, 0}});
    });
    EXPECT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), QString::number(gDbSchemaVersion));
    EXPECT_EQ(water, QStringList({"4-102 2:2023-01-01..|110→120|70.00", "4-107 2:2023-01-01..|530→540|70.00"}));

    ExpectOnlyTheseRowsChanged(data, before, changed);

    const QString log = UpgradeLogOf(home.path());
    const QString back = QStringLiteral("（回到房屋资料里收据之后手工设定的值，第 13 版升级曾按收据 %1 改掉它）");
    const QString listed = QStringLiteral("%1 水费：此行为 无 / %2（按有效收据 %3），房屋资料保存的值 无 / %4 可能被第 13 版升级"
                                          "（%5）改掉，也可能%6；未改动，请核对");
    const QString step = QString::fromLatin1(kEarlierStep13Day);
    const QString setUp = QStringLiteral("是第一张收据之前建档时的读数（第一张收据 %1 从 %2 开始）");
    const QString before13 = QStringLiteral("设在收据 %1 之前（该收据从此值开始）");
    for (const QString &line : {
             QStringLiteral("2-107 物业费：2024-06-30 / 0 → 2024-03-31 / 0") + back.arg("SK0108"),
             QStringLiteral("4-102 水费：无 / 120 → 无 / 110") + back.arg("SK0142"),
             QStringLiteral("4-103 水费：无 / 8 → 无 / 610") + back.arg("SK0144"),
             listed.arg("2-104", "220", "SK0105", "3", step, setUp.arg("SK0104", "100")),
             listed.arg("4-101", "520", "SK0141", "5", step, setUp.arg("SK0141", "500")),
             listed.arg("4-104", "12", "SK0146", "5", step, before13.arg("SK0146")),
             listed.arg("4-105", "120", "SK0147", "4", step, QStringLiteral("是此后作废收据时按收据重算的")),
             listed.arg("4-108", "120", "SK0153", "110", step, before13.arg("SK0153")),
             listed.arg("4-109", "120", "SK0154", "0", step, setUp.arg("SK0154", "50")),
             QStringLiteral("4-106 物业费：此行为 2024-06-30 / 0（按有效收据 SK0150），房屋资料保存的值 2024-03-31 / 0 "
                            "可能被第 13 版升级（%1）改掉，也可能%2；未改动，请核对")
                 .arg(step, before13.arg("SK0150")),
             KeptAtTheEarlierRule(),
             // the step set A's rows where its voided receipt started and forgot their kept
             // base: the office is sent to a backup from before that upgrade
             QStringLiteral("2-101 物业费：收据全部作废，第 13 版升级（%1）可能把此行改成了第一张作废收据 SK0101 从 "
                            "2024-03-01 / 0 开始时（2024-02-29 / 0，数量 1、单价 100）；若此前不是这样，"
                            "请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）")
                 .arg(step),
             // F's second row, dated by the step before its own start, with its kept value
             QStringLiteral("2-106 物业费（第 2 行）：截止日期 2024-01-31 早于此行的起始日期 2024-03-01，"
                            "可能是第 13 版升级所设；房屋资料保存的原值为 无 / 0，请核对"),
         })
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("改动的行（5 行）：\n"))) << log.toStdString();
    // 31 lines, and five rows the step of 22 keeps as they hold (their
    // receipts replayed would undo a value the clerk or an earlier step set)
    EXPECT_TRUE(log.contains(QStringLiteral("请核对的行（36 行）：\n"))) << log.toStdString();
    EXPECT_EQ(RowsKeptAsHeld(log),
              QStringList({"1-108 物业费", "2-106 物业费（第 2 行）", "2-107 物业费", "4-102 水费", "4-103 水费"}));
    EXPECT_FALSE(log.contains(QStringLiteral("请对照升级前的数据备份"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("4-107"))) << log.toStdString();
    EXPECT_FALSE(log.contains(after)) << log.toStdString();
}

// A folder that the build of ef5d5d5 took from the earlier step 13 to
// version 14 (testsupport/oldfolder.h, UpgradedByTheEarlierStep14: that
// build's own step of 14 as it ran on the office of the test above) and then
// worked with, started by the program. That step returned 4-107's row from
// the 530 that a receipt written after step 13 from the proposed 520 had
// read, to the new meter's 5: the folder proves that receipt came after step
// 13 (its operation log, whole) and started where step 13 left the meter,
// so the row goes back to 530, logged and naming that receipt, and the next
// reading 540 is read 530→540 (70.00, not 5→540's 3,745.00). The rows that
// step returned where this build's step of 14 cannot tell (2-104's new
// meter's 3, 4-109's set-up reading 0) are listed with both values; the rows
// it left without a word where this build lists them (a line starts from
// the kept value: 4-104, 4-106, 4-108's 110 typed back after a misread 120)
// are listed as this build's step 14 lists them; 4-101, read 5→540 after that
// upgrade, stays where its receipts put it and is listed with that receipt.
// The rows it returned as this build does (2-107, 4-102, 4-103) and 4-105,
// which it listed, are not named again; 4-106 is listed by the step of 20
// as well (it keeps its values); every other row, house and kept base stays
// byte for byte.
TEST(ProgramOnAFolderOfTheEarlierStep14, TheRowsItReturnedGoBackWhereTheFolderProvesItOrAreListedWithBothValues)
{
    QTemporaryDir home;
    MakeOldProgramFolder(home.path(), OldFolder::UpgradedByTheEarlierStep14);
    const QString data = DatabaseFilePath(DatabaseKind::Data, home.path());
    ASSERT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), "14");
    ASSERT_EQ(HouseRow(data, 572), "null|5.0|20.0|3.5"); // that step's work
    ASSERT_EQ(HouseRow(data, 512), "null|540.0|1070.0|3.5"); // 4-101 read 5→540 after it
    const QString after13 = Scalar(data, "select billcode from ss_sale where houseid=57 and billdate='2024-06-05'");
    const QString after14 = Scalar(data, "select billcode from ss_sale where houseid=51 and billdate='2024-07-03'");
    ASSERT_FALSE(after13.isEmpty());
    ASSERT_FALSE(after14.isEmpty());
    ASSERT_TRUE(UpgradeLogOf(home.path())
                    .contains(QStringLiteral("4-107 水费：无 / 530 → 无 / 5（回到房屋资料里收据之后手工设定的值，第 13 版升级曾按收据 %1 改掉它）")
                                  .arg(after13)));
    const QMap<QString, QString> before = StoredState(data);
    MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::Yes);
    QStringList water;
    RunProgramOn(home.path(),
                 [&](TFrm_Main *main) { water = NextWaterLines(main, boxes, {{57, "4-107", "", 540, 0}}); });
    EXPECT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), QString::number(gDbSchemaVersion));
    EXPECT_EQ(water, QStringList{"4-107 2:2023-01-01..|530→540|70.00"});

    ExpectOnlyTheseRowsChanged(data, before, {{572, "null|530.0|20.0|3.5"}});

    const QString entry = NewestEntry(UpgradeLogOf(home.path()));
    const QString step13 = QStringLiteral("第 13 版升级（%1）").arg(QLatin1String(kEarlierStep13Day));
    const QString returned = QStringLiteral("%1 水费：此行为 无 / %2，是第 14 版升级（2024-07-01）改回的房屋资料保存的值，改回之前为 "
                                            "无 / %3（按有效收据 %4）；该值可能被%5改掉，也可能%6；未改动，请核对");
    const QString setUp = QStringLiteral("是第一张收据之前建档时的读数（第一张收据 %1 从 %2 开始）");
    const QString fromIt = QStringLiteral("设在收据 %1 之前（该收据从此值开始）");
    const QString listed = QStringLiteral("%1 %2：此行为 %3（按有效收据 %4），房屋资料保存的值 %5 可能被%6改掉，也可能%7；未改动，请核对");
    for (const QString &line : {
             QStringLiteral("4-107 水费：无 / 5 → 无 / 530（按有效收据 %1：它在%2之后从当时的 520 开出；第 14 版升级（2024-07-01）"
                            "没有看到它，把此行改回了房屋资料保存的值）")
                 .arg(after13, step13),
             returned.arg("2-104", "3", "220", "SK0105", step13, setUp.arg("SK0104", "100")),
             returned.arg("4-109", "0", "120", "SK0154", step13, setUp.arg("SK0154", "50")),
             QStringLiteral("4-101 水费：第 14 版升级（2024-07-01）把此行从 无 / 520 改回房屋资料保存的值 无 / 5，而本程序的升级不会"
                            "这样改回（该值可能被%1改掉，也可能%2）；此后的收据 %3 从 5 开出，此行现为 无 / 540；未改动，请核对该收据")
                 .arg(step13, setUp.arg("SK0141", "500"), after14),
             listed.arg("4-104", "水费", "无 / 12", "SK0146", "无 / 5", step13, fromIt.arg("SK0146")),
             listed.arg("4-106", "物业费", "2024-06-30 / 0", "SK0150", "2024-03-31 / 0", step13, fromIt.arg("SK0150")),
             listed.arg("4-108", "水费", "无 / 120", "SK0153", "无 / 110", step13, fromIt.arg("SK0153")),
             KeptAtTheEarlierRule(),
         })
        EXPECT_TRUE(entry.contains(line + u'\n')) << line.toStdString() << "\n" << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("改动的行（1 行）：\n"))) << entry.toStdString();
    // and seven rows the step of 22 keeps as they hold, the rows that build
    // returned as this build does among them (their receipts replayed give
    // another value): nothing else names those
    EXPECT_TRUE(entry.contains(QStringLiteral("请核对的行（14 行）：\n"))) << entry.toStdString();
    EXPECT_EQ(RowsKeptAsHeld(entry), QStringList({"1-108 物业费", "2-104 水费", "2-106 物业费（第 2 行）", "2-107 物业费",
                                                  "4-102 水费", "4-103 水费", "4-109 水费"}));
    for (const char *house : {"2-107", "4-102", "4-103", "4-105"})
        for (const QString &line : entry.split(u'\n'))
            EXPECT_FALSE(line.contains(QString::fromLatin1(house)) && !line.contains(kKeptAsHeld))
                << house << "\n" << entry.toStdString();
}

// A folder made at version 13 by the set-up of 6cd4159 and worked by it
// (MadeAtVersion13): no step of 13 and no rule of the builds before it ever
// ran on it, so no line of the upgrade speaks of one, and every row, house
// and kept base stays byte for byte (2-102's rows, never paid, where the void
// of their receipt returned them; 2-103's rows back where its voided January
// started; 2-104's new meter's 3 typed after its receipts; the houses that
// agree with their receipts); the next receipt reads 2-104's new meter on
// from 3.
TEST(ProgramOnAFolderMadeAtVersion13, NothingSpeaksOfAStep13AndEveryRowStaysAsItWas)
{
    QTemporaryDir home;
    MakeOldProgramFolder(home.path(), OldFolder::MadeAtVersion13);
    const QString data = DatabaseFilePath(DatabaseKind::Data, home.path());
    ASSERT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), "13");
    const QMap<QString, QString> before = StoredState(data);
    MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::Yes);
    QStringList water;
    RunProgramOn(home.path(), [&](TFrm_Main *main) { water = NextWaterLines(main, boxes, {{24, "2-104", "", 13, 0}}); });
    EXPECT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), QString::number(gDbSchemaVersion));
    EXPECT_EQ(water, QStringList{"2-104 2:2023-01-01..|3→13|70.00"});
    EXPECT_EQ(StoredState(data), before);
    const QString log = UpgradeLogOf(home.path());
    EXPECT_TRUE(log.contains(QStringLiteral("数据升级到第 %1 版：").arg(gDbSchemaVersion))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("第 13 版"))) << log.toStdString();
    // 2-102's rows, never paid and their receipt from March voided, are
    // where that build's void returned them: nothing says that the void
    // rule of the builds before version 11 emptied them
    EXPECT_FALSE(log.contains(QStringLiteral("2-102"))) << log.toStdString();
    // one row listed: 2-104's new meter's 3, which its receipts replayed
    // would put back at 220, kept as it holds by the step of 22 (the next
    // receipt above reads on from 3)
    EXPECT_TRUE(log.contains(QStringLiteral("改动的行：无\n请核对的行（1 行）：\n2-104 水费：保留此行现在的 截止日期 无、止码 3、"
                                            "数量 40、单价 3.5；按它的收据与 业主资料 里修改的先后重算会是 止码 220、下一张收据的起码 220")))
        << log.toStdString();
}

namespace {


// 收据开单 on house `code`: what the strip under the lines shows of the rows
// an upgrade listed, after the pick; with `confirm`, 已核对 is clicked and
// the strip must go.
QString ListedOnThePick(TFrm_Main *main, const QString &code, MessageBoxAnswerer &boxes, bool confirm)
{
    TFrm_SS_SaleInfo1 *f = EntryOnHouse(main, code, boxes);
    if (!f)
        return {};
    ListedRowsPanel *panel = f->listedRows();
    const QString shown = panel->text();
    if (confirm && !shown.isEmpty()) {
        QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("BtnUpgradeChecked")), Qt::LeftButton);
        EXPECT_TRUE(boxes.waitUntil([panel] { return !panel->isLoading() && panel->isHidden(); }))
            << panel->text().toStdString();
    }
    main->mdiArea()->closeAllSubWindows();
    return shown;
}

QString Today() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace

// The folder of the test above without its upgrade log file (a backup of
// its database restored onto a new installation, which does not hold that
// file): nothing tells what the step of 14 of that build did, so no row is
// set back (4-107 stays at the new meter's 5, as the folder holds it) and
// one line lists the check that could not be made with the rows it would
// have covered: those holding the value kept for them while their receipts
// give another (4-107's 5 where its receipts give 530). 收据开单 shows that
// line on 4-107's pick until the office confirms it (已核对), once. The new
// entry is kept in the database as well, so the next restore carries it.
TEST(ProgramOnAFolderOfTheEarlierStep14, WithoutItsUpgradeLogTheCheckThatCannotBeMadeIsListedWhereTheRowIsCharged)
{
    QTemporaryDir home;
    MakeOldProgramFolder(home.path(), OldFolder::UpgradedByTheEarlierStep14);
    ASSERT_TRUE(QFile::remove(QDir(home.path()).filePath("TP_updatelog22.1.txt")));
    const QString data = DatabaseFilePath(DatabaseKind::Data, home.path());
    ASSERT_EQ(HouseRow(data, 572), "null|5.0|20.0|3.5");
    const QMap<QString, QString> before = StoredState(data);
    MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::Yes);
    QString shown, shownAgain, other;
    RunProgramOn(home.path(), [&](TFrm_Main *main) {
        shown = ListedOnThePick(main, QStringLiteral("4-107"), boxes, true);
        shownAgain = ListedOnThePick(main, QStringLiteral("4-107"), boxes, false);
        other = ListedOnThePick(main, QStringLiteral("3-101"), boxes, false);
    });
    EXPECT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), QString::number(gDbSchemaVersion));
    ExpectOnlyTheseRowsChanged(data, before, {});
    const QString entry = NewestEntry(UpgradeLogOf(home.path()));
    const QString row = QStringLiteral("4-107 水费（此行为 无 / 5，按有效收据为 无 / 530）");
    const QString why = QStringLiteral("没有找到数据升级到第 14 版的记录（升级日志文件不在，数据库里也没有）：这个文件夹若是升级到第 14 版的，"
                                       "无法核对那次升级是否把收据之后已按收据重算过的行改回了房屋资料里保存的值");
    const QString head = why + QStringLiteral("；可能涉及的行（此行为房屋资料里保存的值，有效收据给出的是另一个值）：");
    qsizetype lines = 0;
    for (const QString &line : entry.split(u'\n'))
        if (line.startsWith(head)) {
            ++lines;
            EXPECT_TRUE(line.contains(row)) << line.toStdString();
            EXPECT_TRUE(line.endsWith(QStringLiteral("；未改动，请核对"))) << line.toStdString();
        }
    EXPECT_EQ(lines, 1) << entry.toStdString();
    // the row's mark is its own part of the line, why, and where the whole line is
    EXPECT_TRUE(shown.startsWith(QStringLiteral("数据升级（%1）列出请核对：%2：此行为房屋资料里保存的值，有效收据给出的是另一个值；%3（共 ")
                                     .arg(Today(), row, why)))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("行，全部见 帮助 → 升级日志）；未改动，请核对\n"))) << shown.toStdString();
    EXPECT_TRUE(shownAgain.isEmpty()) << shownAgain.toStdString(); // confirmed once
    EXPECT_TRUE(other.isEmpty()) << other.toStdString();           // a house the line does not cover
    // the entry travels with the data
    EXPECT_EQ(Scalar(data, "select group_concat(entry,'|') from xt_upgradelog"), Today() + entry);
}

// The office of the earlier step 13 after 系统日志 was emptied (the window
// deletes any selection): no receipt has its log rows, so no bill date proves
// that a receipt came before the step (an older day may have been typed for
// it). The values kept for the rows that step overwrote are not set back by
// bill dates (on a whole log 2-107, 4-102 and 4-103 go back): they stay, and
// are listed with the reason; only the rows the repair of 14 sets from their
// receipts as on a folder of version 12 change. 4-107's receipt billed after
// the step still tells that it came after it: its row stays, not listed.
TEST(ProgramOnAFolderOfTheEarlierStep13, WithTheOperationLogEmptiedNoValueGoesBackByBillDates)
{
    QTemporaryDir home;
    MakeOldProgramFolder(home.path(), OldFolder::UpgradedByTheEarlierStep13);
    const QString data = DatabaseFilePath(DatabaseKind::Data, home.path());
    SqlConnection::openFile(data).exec("delete from xt_log");
    const QMap<QString, QString> before = StoredState(data);
    MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::Yes);
    RunProgramOn(home.path(), [](TFrm_Main *) {});
    EXPECT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), QString::number(gDbSchemaVersion));
    ExpectOnlyTheseRowsChanged(data, before, {{282, "2024-04-30|190.0|40.0|3.5"}, {292, "2024-03-31|125.0|30.0|3.5"}});
    const QString log = UpgradeLogOf(home.path());
    const QString emptied = QStringLiteral("（系统日志里没有任何收据的操作记录，可能被清空过，它的开单日期不能说明它开在升级之前）；未改动，请核对");
    for (const char *house : {"2-107 物业费：", "4-102 水费：", "4-103 水费："}) {
        bool listed = false;
        for (const QString &line : log.split(u'\n'))
            listed = listed || (line.startsWith(QString::fromUtf8(house)) && line.endsWith(emptied));
        EXPECT_TRUE(listed) << house << "\n" << log.toStdString();
    }
    EXPECT_TRUE(log.contains(QStringLiteral("改动的行（2 行）：\n"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("4-107"))) << log.toStdString();
}


// A folder of version 15 (the folder of the build of 14 taken to 15 by the
// program's own steps) whose upgrade fails at its backup (here a file
// stands where the backup folder should be) stays at 15, and the program
// does not work at a version its house pick, save and void do not read: the
// start says why and what to do, never "照常使用", and ends before the
// login; every row, house, kept base and line stays byte for byte. The next
// start with the backup folder free upgrades it.
TEST(ProgramOnAFolderOfVersion14, AnUpgradeThatFailsAtItsBackupEndsTheStartWithTheReasonAndWhatToDo)
{
    QTemporaryDir home;
    MakeFolderAtVersion14(home.path());
    const QString data = DatabaseFilePath(DatabaseKind::Data, home.path());
    {
        const QString previousDir = gExeDir;
        gExeDir = home.path();
        const auto back = qScopeGuard([&] { gExeDir = previousDir; });
        RegisterProgramConnections(home.path());
        ASSERT_TRUE(RefreshUpdateDatabase(home.path()));
        ASSERT_TRUE(UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, 15));
    }
    ASSERT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), "15");
    const QString backups = QDir(home.path()).filePath(QStringLiteral("自动备份数据"));
    QDir(backups).removeRecursively(); // a backup of the step to 15 (a writer an earlier start registered)
    {
        QFile blocker(backups);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.write("a file where the backup folder should be");
    }
    const QMap<QString, QString> before = StoredState(data);
    const QStringList lines = StoredLines(data);
    MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::Yes);
    bool mainShown = false;
    {
        StartupDriver driver(QStringLiteral("管理员"), QString(), [&](TFrm_Main *) {
            mainShown = true;
            QCoreApplication::exit(0);
        });
        RunProgramEndingAsItMay(home.path());
    }
    EXPECT_FALSE(mainShown);
    EXPECT_EQ(boxes.infoTexts(),
              QStringList{QStringLiteral("数据升级失败！升级前无法备份数据：无法创建备份文件夹 %1。数据仍为第 15 版，未作任何修改。"
                                         "请确认备份文件夹可以写入、磁盘空间足够，再启动本程序。")
                              .arg(QDir::toNativeSeparators(backups))});
    for (const QString &text : boxes.texts())
        EXPECT_FALSE(text.contains(QStringLiteral("照常使用"))) << text.toStdString();
    EXPECT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), "15");
    EXPECT_EQ(StoredState(data), before);
    EXPECT_EQ(StoredLines(data), lines);

    ASSERT_TRUE(QFile::remove(backups));
    boxes.clear();
    RunProgramOn(home.path(), [](TFrm_Main *) {});
    EXPECT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), QString::number(gDbSchemaVersion));
}

namespace {

// The folder of the earlier step 14 (UpgradedByTheEarlierStep14) as the
// previous version took it on: its upgrade to 17 by the steps of 14 to 17
// (the step of 16 judging what that step 14 did and listing rows), before
// any build kept marks; its upgrade log holds that entry with the rows it
// listed. The entry's listed lines.
QStringList MakeFolderThePreviousVersionListed(const QString &folder)
{
    MakeOldProgramFolder(folder, OldFolder::UpgradedByTheEarlierStep14);
    const QString previousDir = gExeDir;
    gExeDir = folder;
    const auto back = qScopeGuard([&] { gExeDir = previousDir; });
    RegisterProgramConnections(folder);
    RegisterHouseStateRepair();
    EXPECT_TRUE(RefreshUpdateDatabase(folder));
    EXPECT_TRUE(UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, 17));
    const QString log = UpgradeLogOf(folder);
    const qsizetype at = log.indexOf(QStringLiteral(" 数据升级到第 17 版：\n"));
    EXPECT_GE(at, 0) << log.toStdString();
    const QString entry = log.mid(at, log.indexOf(QStringLiteral("\n\n"), at) - at);
    return entry.mid(entry.indexOf(QStringLiteral("请核对的行（"))).split(u'\n').mid(1);
}

// "id|upgradedate|listing" of every row's mark, and "house id|…" of every house's.
QStringList Marks(const QString &dataPath)
{
    QStringList out;
    SqlConnection c = SqlConnection::openFile(dataPath);
    SqlQuery q = c.query("select housechargeitemid||'|'||upgradedate||'|'||listing from aa_housechargeitem_listed "
                         "union all select 'house '||houseid||'|'||upgradedate||'|'||listing from aa_house_listed");
    while (q.next())
        out << q.textValue(0);
    return out;
}

// The row of house `code`'s item `item` as a listed line names it.
qint64 RowOf(const QString &dataPath, const QString &code, const QString &item)
{
    return SqlConnection::openFile(dataPath)
        .scalar("select h.housechargeitemid from aa_housechargeitem h join aa_house a on a.houseid=h.houseid join "
                "aa_chargeitem c on c.chargeitemid=h.chargeitemid where a.tablecode=? and c.name=?",
                {code, item})
        .toLongLong();
}

} // namespace

// A folder the previous version took to 17, whose upgrade log lists six rows
// for checking (2-104, 4-109 and 4-101 水费 among them), none marked (that
// version kept no marks). This version's upgrade marks each of those rows
// with its own line, dated by that upgrade, and nothing else moves; 收据开单
// on 2-104 shows it under the lines before anything is charged, and the
// notice counts those rows and says where they are marked. 4-106 物业费, one
// of them, is listed by the step of 20 as well (it keeps the earlier rule's
// values): its mark holds both lines, and the notice counts the two lines.
TEST(ProgramOnAFolderThePreviousVersionListed, EveryRowItListedIsMarkedWithItsOwnLine)
{
    TempProgramDir home;
    const QStringList listed = MakeFolderThePreviousVersionListed(home.path());
    const QString data = DatabaseFilePath(DatabaseKind::Data, home.path());
    ASSERT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), "17");
    ASSERT_EQ(Scalar(data, "select count(*) from sqlite_master where name='aa_housechargeitem_listed'"), "0");
    ASSERT_EQ(listed.size(), 6) << listed.join(u'\n').toStdString();
    const QMap<QString, QString> before = StoredState(data);
    MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::Yes);
    QString shown;
    RunProgramOn(home.path(), [&](TFrm_Main *main) {
        shown = ListedOnThePick(main, QStringLiteral("2-104"), boxes, false);
    });
    EXPECT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), QString::number(gDbSchemaVersion));
    ExpectOnlyTheseRowsChanged(data, before, {});

    QStringList expected;
    for (const QString &line : listed) {
        const QString head = line.left(line.indexOf(u'：'));
        const qint64 row = RowOf(data, head.section(u' ', 0, 0), head.section(u' ', 1));
        ASSERT_GT(row, 0) << line.toStdString();
        expected << QStringLiteral("%1|%2|%3").arg(row).arg(Today(), MarkWords(QStringLiteral("第 17 版升级（%1）列出：%2").arg(Today(), line)));
        if (head == QStringLiteral("4-106 物业费")) // listed by the step of 20 too: its words after those
            expected.last() += u'\n' + KeptAtTheEarlierRule();
    }
    // the rows the step of 22 keeps as they hold are marked with its line
    // too (after an earlier line, or alone): compared apart
    QStringList marks, kept;
    for (const QString &mark : Marks(data)) {
        QStringList lines = mark.split(u'\n');
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            if (lines[i].contains(kKeptAsHeld))
                kept << lines.takeAt(i).section(u'|', -1);
        if (!lines.isEmpty() && lines.first().count(u'|') == 2 && !lines.first().endsWith(u'|'))
            marks << lines.join(u'\n');
    }
    marks.sort();
    expected.sort();
    EXPECT_EQ(marks, expected);
    EXPECT_EQ(RowsKeptAsHeld(kept.join(u'\n')), QStringList({"1-108 物业费", "2-104 水费", "2-106 物业费（第 2 行）", "2-107 物业费",
                                                             "4-102 水费", "4-103 水费", "4-109 水费"}));
    const QString line2104 = listed.filter(QStringLiteral("2-104 水费：")).value(0);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("数据升级（%1）列出请核对：第 17 版升级（%1）列出：%2").arg(Today(), line2104.left(100))))
        << shown.toStdString();
    const QString entry = NewestEntry(UpgradeLogOf(home.path()));
    EXPECT_TRUE(entry.contains(QStringLiteral("之前的升级列出请核对、当时未能标记的 6 行已标记"))) << entry.toStdString();
    EXPECT_TRUE(boxes.infoTexts().join(u'\n').contains(
        QStringLiteral("另有 14 行列出请核对（其中 6 行是之前的升级列出的）：每一行都已标记，在 收据开单、修改单据、批量导入收据 和 业主资料 中用到该行时显示要核对什么")))
        << boxes.texts().join(u'\n').toStdString();
}

// The same folder without its upgrade log file (the database restored onto a
// new installation): the rows that upgrade listed cannot be read, so its
// check runs again: the rows holding the value kept for them while their
// receipts give another (2-104's 3 where they give 220, 4-109's 0 where they
// give 120) are listed and marked, each with its own words (its part of the
// line and where the whole line is, a few hundred characters at most), and
// the entry says why.
TEST(ProgramOnAFolderThePreviousVersionListed, WithoutItsLogTheCheckRunsAgainAndEachRowHasItsOwnWords)
{
    TempProgramDir home;
    MakeFolderThePreviousVersionListed(home.path());
    ASSERT_TRUE(QFile::remove(QDir(home.path()).filePath("TP_updatelog22.1.txt")));
    const QString data = DatabaseFilePath(DatabaseKind::Data, home.path());
    const QMap<QString, QString> before = StoredState(data);
    MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::Yes);
    RunProgramOn(home.path(), [](TFrm_Main *) {});
    ExpectOnlyTheseRowsChanged(data, before, {});
    const QString entry = NewestEntry(UpgradeLogOf(home.path()));
    EXPECT_TRUE(entry.contains(QStringLiteral("没有找到数据升级到第 16 版或第 17 版的记录（升级日志文件不在，数据库里也没有）："
                                              "那次升级列出请核对的行无从读出，按那次升级的核对重新查出，列在下面并已标记")))
        << entry.toStdString();
    const QStringList marks = Marks(data);
    // each line of a mark at most kMarkChars (a row the step of 22 lists
    // again holds two lines)
    for (const QString &mark : marks)
        for (const QString &line : mark.section(u'|', 2).split(u'\n'))
            EXPECT_LE(line.size(), kMarkChars) << mark.toStdString();
    for (const auto &[code, part] : {std::pair{"2-104", "2-104 水费（此行为 无 / 3，按有效收据为 无 / 220）"},
                                     std::pair{"4-109", "4-109 水费（此行为 无 / 0，按有效收据为 无 / 120）"}}) {
        const qint64 row = RowOf(data, QString::fromLatin1(code), QStringLiteral("水费"));
        const QString mark = marks.filter(QRegularExpression(QStringLiteral("^%1\\|").arg(row))).value(0);
        EXPECT_TRUE(mark.section(u'|', 2).startsWith(QString::fromUtf8(part) + QStringLiteral("：此行为房屋资料里保存的值")))
            << code << " " << mark.toStdString();
        EXPECT_TRUE(mark.contains(QStringLiteral("没有找到数据升级到第 14 版的记录（升级日志文件不在，数据库里也没有）")))
            << mark.toStdString();
        EXPECT_TRUE(mark.contains(QStringLiteral("全部见 帮助 → 升级日志"))) << mark.toStdString();
    }
}

// The office's folder of the broken version 11: the upgrade lists the houses
// whose latest charge date (or deposit balance) their valid receipts do not
// give ("1-101：最新交费日期 … 与有效收据不符"). Each such house is marked with
// its line, and 收据开单 shows the mark on the house's pick.
TEST(ProgramOnAFolderOfTheBrokenVersion11, EveryHouseLineIsMarkedOnTheHouse)
{
    QTemporaryDir home;
    MakeOldProgramFolder(home.path(), OldFolder::UsedAtBrokenVersion11);
    const QString data = DatabaseFilePath(DatabaseKind::Data, home.path());
    MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::Yes);
    QStringList houseLines;
    QMap<QString, QString> shown;
    RunProgramOn(home.path(), [&](TFrm_Main *main) {
        for (const QString &line : NewestEntry(UpgradeLogOf(home.path())).split(u'\n'))
            if (line.contains(QStringLiteral("与有效收据不符，未改动，请核对")) && !line.left(line.indexOf(u'：')).contains(u' '))
                houseLines << line;
        for (const QString &line : std::as_const(houseLines)) {
            const QString code = line.left(line.indexOf(u'：'));
            shown.insert(code, ListedOnThePick(main, code, boxes, false));
        }
    });
    ASSERT_FALSE(houseLines.isEmpty()) << NewestEntry(UpgradeLogOf(home.path())).toStdString();
    QStringList expected;
    for (const QString &line : std::as_const(houseLines)) {
        const QString code = line.left(line.indexOf(u'：'));
        const QString house = Scalar(data, QStringLiteral("select houseid from aa_house where tablecode='%1'").arg(code));
        expected << QStringLiteral("house %1|%2|%3").arg(house, Today(), line);
        EXPECT_TRUE(shown.value(code).startsWith(QStringLiteral("数据升级（%1）列出请核对：%2").arg(Today(), line)))
            << code.toStdString() << ": " << shown.value(code).toStdString();
    }
    QStringList marks = Marks(data).filter(QRegularExpression(QStringLiteral("^house ")));
    marks.sort();
    expected.sort();
    EXPECT_EQ(marks, expected);
}

namespace {

// 收据开单 on house `code`: its 水费 line read from what the entry proposes on
// to `endReading` and saved (打印单据 off); "from→to" of that line as saved.
QString SaveWaterReceipt(TFrm_Main *main, MessageBoxAnswerer &boxes, const char *code, double endReading)
{
    TFrm_SS_SaleInfo1 *f = EntryOnHouse(main, QString::fromLatin1(code), boxes);
    if (!f)
        return {};
    const auto idle = [&] { return boxes.waitUntil([f] { return !f->isLoading() && f->isEnabled(); }); };
    int water = -1;
    for (int r = 0; r < f->FDM_Detail1.rowCount(); ++r)
        if (f->FDM_Detail1.value(r, u"chargeitemid").toLongLong() == kOfficeWater)
            water = r;
    EXPECT_GE(water, 0) << code;
    if (water < 0)
        return {};
    const QString from = QString::number(f->FDM_Detail1.value(water, u"startqty").toDouble());
    TypeReceiptEndReading(f, water, QString::number(endReading));
    f->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(false); // 打印单据: no printer here
    QTest::mouseClick(f->findChild<QPushButton *>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    EXPECT_TRUE(idle());
    main->mdiArea()->closeAllSubWindows();
    return from + QStringLiteral("→") + QString::number(endReading);
}

} // namespace

// A folder that the build of ef5d5d5 took to version 14 (UpgradedByTheEarlierStep14)
// holding besides, as that build left it, 9-101's meter read 100→200 and a
// slip 120→130 saved and voided (AddAVoidedMeterSlipAt14), started by the
// program (its start, login and upgrade), then worked in it:
//  - 2-104 holds the new meter's 3 typed after its receipts (they give 220):
//    收据开单 proposes 3, the clerk reads 230 and saves; the next receipt
//    reads on from 230 (not 220: 220→230 would be billed twice);
//  - 取消作废 of 9-101's slip (the save engine's un-void) is a back payment:
//    the meter stays at 200 and the next receipt reads on from 200 (not 130);
//  - 4-103 holds the 610 the clerk typed back (its receipts give another
//    meter's 8): a receipt 610→620 saved and voided puts it back at 610, and
//    the next reading 630 charges 20 units × 2 × 3.5 = 140.00 (not 4,354.00).
TEST(ProgramOnAFolderOfTheEarlierStep14, TheRowsItKeptAsTheyHeldGoOnFromThereThroughSavesAndVoids)
{
    QTemporaryDir home;
    MakeOldProgramFolder(home.path(), OldFolder::UpgradedByTheEarlierStep14);
    AddAVoidedMeterSlipAt14(home.path());
    const QString data = DatabaseFilePath(DatabaseKind::Data, home.path());
    ASSERT_EQ(HouseRow(data, kSlipRow), "2024-06-30|200.0|100.0|3.5");
    const qint64 row4103 = Scalar(data, "select h.housechargeitemid from aa_housechargeitem h inner join aa_house a on "
                                        "a.houseid=h.houseid where a.tablecode='4-103' and h.chargeitemid=2")
                               .toLongLong();
    MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::Yes);
    const OperatorSnapshot op{1, QStringLiteral("管理员"), {}, {}};
    QString saved2104, saved4103, unvoided, voided;
    QStringList next;
    RunProgramOn(home.path(), [&](TFrm_Main *main) {
        saved2104 = SaveWaterReceipt(main, boxes, "2-104", 230);
        unvoided = ChangeReceiptState(0, ReceiptStateMode::Unvoid, kSlipVoidedReceipt, op);
        saved4103 = SaveWaterReceipt(main, boxes, "4-103", 620);
        const qint64 newest = SqlConnection::openFile(data).scalar("select max(saleid) from ss_sale").toLongLong();
        voided = ChangeReceiptState(0, ReceiptStateMode::Void, newest, op);
        for (const QString &line : NextWaterLines(main, boxes,
                                                  {{24, "2-104", "", 240, 0},
                                                   {kSlipHouse, kSlipHouseCode, "", 210, 0},
                                                   {53, "4-103", "", 630, 0}}))
            next << line.section(u' ', 0, 0) + u' ' + line.section(u'|', 1);
    });
    EXPECT_EQ(Scalar(data, "select cfgvalues from xt_accountset where cfgkey='dbver'"), QString::number(gDbSchemaVersion));
    EXPECT_EQ(saved2104, "3→230");
    EXPECT_EQ(unvoided, QString());
    EXPECT_EQ(saved4103, "610→620");
    EXPECT_EQ(voided, QString());
    EXPECT_EQ(HouseRow(data, kSlipRow), "2024-06-30|200.0|100.0|3.5");
    EXPECT_EQ(HouseRow(data, row4103).section(u'|', 1, 1), "610.0");
    EXPECT_EQ(next, QStringList({"2-104 230→240|70.00", "9-101 200→210|70.00", "4-103 610→630|140.00"}));
}
