// The program started in process on the folders that earlier builds left
// (testsupport/oldfolder.h): the login window's upgrade takes them to the
// program's version, and a clerk then saves a receipt and voids receipts
// through the windows, whose house rows follow.
#include "app/startup.h"
#include "startupdriver.h"
#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "receipts/testing/entrysteps.h"
#include "receipts/ui/entry/receiptwindows.h"
#include "reports/ui/frm_ss_salequery1.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/main/frm_main.h"
#include "testsupport/guisupport.h"
#include "testsupport/oldfolder.h"
#include "testsupport/qtprinters.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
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

// Runs the whole program on `folder` as the factory administrator, with
// `work` done in its main window, then ends the message loop.
void RunProgramOn(const QString &folder, const std::function<void(TFrm_Main *)> &work)
{
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("PROPFEE_HOME", folder.toLocal8Bit());
    bool worked = false;
    StartupDriver driver(QStringLiteral("管理员"), QString(), [&](TFrm_Main *main) {
        work(main);
        worked = true;
        QCoreApplication::exit(0);
    });
    QTimer guard; // a run that does not end by itself is ended after three minutes
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(180000);
    EXPECT_EQ(RunProgram(*qApp), 0);
    guard.stop();
    qunsetenv("PROPFEE_HOME");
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
