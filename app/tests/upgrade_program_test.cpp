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
#include "receipts/testing/entrysteps.h"
#include "receipts/ui/entry/receiptwindows.h"
#include "reports/ui/frm_ss_salequery1.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/login/frm_clt_loginuser.h"
#include "shell/main/frm_main.h"
#include "testsupport/guisupport.h"
#include "testsupport/oldfolder.h"
#include "testsupport/qtprinters.h"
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
#include <QScopeGuard>
#include <QTemporaryDir>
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
void RunWholeProgram(const QString &folder)
{
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("PROPFEE_HOME", folder.toLocal8Bit());
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(180000);
    EXPECT_EQ(RunProgram(*qApp), 0);
    guard.stop();
    qunsetenv("PROPFEE_HOME");
}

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
    EXPECT_TRUE(clerk.failures.isEmpty()) << clerk.failures.join('|').toStdString();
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
    const QString notice = QStringLiteral("数据已升级到第 %1 版。升级改动了 2 行记录，另有 1 行列出请核对；每一行改了什么、"
                                          "要核对什么，见 帮助 → 升级日志。升级前的数据已备份到：%2")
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

NextReceipt PrepareNextReceipt(TFrm_Main *main, const OfficeHouse &house, MessageBoxAnswerer &boxes)
{
    NextReceipt next;
    auto *w = OpenChild<TFrm_AA_ModalAdd1>(main, QStringLiteral("B_Y_NewShd"));
    EXPECT_NE(w, nullptr);
    if (!w)
        return next;
    TFrm_SS_SaleInfo1 *f = w->Frame;
    const auto idle = [&] { return boxes.waitUntil([f] { return !f->isLoading() && f->isEnabled(); }); };
    EXPECT_TRUE(idle());
    PickReceiptHouse(f, QString::fromLatin1(house.code), boxes);
    EXPECT_TRUE(idle());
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
// log records the rows set per item.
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
                        "6/1:2023-12-31|0.0|1.0|100.0", "6/2:null|600.0|40.0|3.5",  "6/3:2023-12-31|0.0|1.0|1.5",
                        "7/2:null|10.0|20.0|3.5",       "8/1:2024-06-30|0.0|1.0|100.0",
                    }));
    const QMap<qint64, QStringList> lines = {
        {1, {"1:2024-02-01..2024-02-29|0→0|100.00", "2:2023-01-01..|131→140|63.00", "3:2024-02-01..2024-02-29|0→0|132.75"}},
        {4, {"1:2024-02-01..2024-02-29|0→0|100.00", "2:2024-01-01..|12→20|56.00", "3:2024-02-01..2024-02-29|0→0|99.00"}},
        {5, {"1:2024-01-01..2024-01-31|0→0|100.00", "2:2023-01-01..|500→540|280.00", "3:2024-01-01..2024-01-31|0→0|142.50"}},
        {6, {"1:2024-01-01..2024-01-31|0→0|100.00", "2:2023-06-01..|600→637|259.00", "3:2024-01-01..2024-01-31|0→0|129.45"}},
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
    EXPECT_TRUE(text.contains("房屋收费项目修复（落后于收据的行，按最新有效收据重算）：物业费 2 行，水费 3 行，面积管理费 2 行。"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("房屋收费项目修复（收据全部作废的行，恢复到第一张收据开始时）：物业费 2 行，水费 2 行，面积管理费 2 行。"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("V22.1 升级内容：\n")) << text.toStdString();
}
