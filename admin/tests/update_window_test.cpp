// 在线升级 through the main window's command against a local HTTP server:
// the check states, the download with its signature, the hand-over at the
// exit, failures and a cancel; and the emphasis of the change notes.
#include "admin/onlineupdate.h"
#include "admin/ui/adminwindows.h"
#include "admin/ui/frm_pc_updatever.h"
#include "admin/ui/textemphasis.h"
#include "backupfixture.h"
#include "core/db/datamodule.h"
#include "core/paths.h"
#include "core/settings/runtimestate.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "testsupport/guisupport.h"
#include "testsupport/localserver.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <sodium.h>

namespace {

// These notes serve the emphasis test: 增加： twice, a release line starting with a date, and 未知 with
// and without a colon.
const QString kNotes = QStringLiteral("增加：\n1、备份日志按日期查询。\n增加：\n2、系统日志。\n2024-01-01 V22.2 正式版发布！\n未知\n未知：");

// Each test makes its own signing key pair and starts a local HTTP server over a temporary
// document root. config.ini carries the public key, so downloads are checked against this test's
// signatures.
class UpdateWindowTest : public BackupFolderTest {
protected:
    void SetUp() override
    {
        BackupFolderTest::SetUp();
        // sodium_init returns -1 on failure and 0 or 1 otherwise. It must succeed before a key
        // pair can be made.
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(publicKey_, secretKey_);
        server_ = std::make_unique<LocalServer>(QStringLiteral("http_server.py"),
                                                QStringList{docroot_.path(), docroot_.filePath("requests.log")});
        // A server that fails to start fails setup with the server's error text.
        ASSERT_TRUE(server_->running()) << server_->error().toStdString();
        WriteBytes(file("config.ini"), "[Update]\r\nPublicKey=" + publicKeyBase64() + "\r\n");
        // newer.ini reports 33 and same.ini 32, and the check test finds the first newer and the
        // second current. plain.ini is HTML rather than JSON, and x1.ini has a version that is not
        // a number.
        describe("newer.ini", "33");
        describe("same.ini", "32");
        WriteBytes(docroot_.filePath("plain.ini"), "<html>not found</html>");
        WriteBytes(docroot_.filePath("x1.ini"), R"({"version":"x1","title":"t","content":"c"})");
        // the updater leaves a marker in its folder when it runs
        updater_ = QByteArray("#!/bin/sh\necho ran > upgraded.txt\n") + QByteArray(300 * 1024, '#') + "\n";
        WriteBytes(docroot_.filePath("good.exe"), updater_);
        WriteBytes(docroot_.filePath("good.exe.sig"), sign(updater_));
        WriteBytes(docroot_.filePath("bad.exe"), updater_);
        // bad.exe has the same bytes as good.exe, but its signature covers other data, so only the
        // signature check can tell them apart.
        WriteBytes(docroot_.filePath("bad.exe.sig"), sign("something else"));
        admin = std::make_unique<AdminMainWindow>();
        main = admin->get();
        // The exit backup records whether the updater had already run at that moment. Termination
        // only counts.
        Extensions().backupOnExit = [this](TransferControl &) { upgradedAtBackup_ = QFile::exists(marker()); ++backups_; };
        main->services().terminate = [this] { ++terminated_; };
        // The update globals and the updater path are reset here and in TearDown, so state from
        // one test does not carry into the next.
        gUpdateCancelled = true;
        SetUpdaterExePath(QString());
    }
    void TearDown() override
    {
        admin.reset();
        gUpdateCancelled = true;
        gUpdateMode = 0;
        SetUpdaterExePath(QString());
        BackupFolderTest::TearDown();
    }
    void describe(const QString &name, const QByteArray &version)
    {
        // The title appears before 升级内容： in LB_Title when a newer version is found.
        QJsonObject o{{"version", QString::fromLatin1(version)}, {"title", "2024010101"}, {"content", kNotes}};
        WriteBytes(docroot_.filePath(name), QJsonDocument(o).toJson());
    }
    QByteArray sign(const QByteArray &data) const
    {
        // This makes a detached signature of crypto_sign_BYTES bytes. Its length output is not
        // needed, hence the nullptr.
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()), data.size(), secretKey_);
        return sig;
    }
    QByteArray publicKeyBase64() const
    {
        return QByteArray(reinterpret_cast<const char *>(publicKey_), crypto_sign_PUBLICKEYBYTES).toBase64();
    }
    void pointAt(const QString &description, const QString &updater)
    {
        // Both addresses are paths under the local server's base, so each case chooses its
        // description and updater file by name.
        Clt_DM1->UpdateCheckUrl = server_->httpBase() + u'/' + description;
        Clt_DM1->UpdaterDownloadUrl = server_->httpBase() + u'/' + updater;
    }
    static QString text(TFrm_PC_UpdateVer *w, const char *label)
    {
        return w->findChild<QLabel *>(QString::fromLatin1(label))->text();
    }
    static QPushButton *button(TFrm_PC_UpdateVer *w, const char *name)
    {
        return w->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    QString updaterFile() const { return gExeDir + QStringLiteral("/QelUpgrader.exe"); }
    QString marker() const { return gExeDir + QStringLiteral("/upgraded.txt"); }
    // Runs the command; `step` acts in the window once its check ended.
    void run(const std::function<void(TFrm_PC_UpdateVer *)> &step)
    {
        auto driver = WhenModalOpens<TFrm_PC_UpdateVer>([&](TFrm_PC_UpdateVer *w) {
            // The step starts only after the window's check has ended, with up to 20 seconds
            // allowed.
            ASSERT_TRUE(WaitFor([&] { return !w->isBusy(); }, 20000));
            step(w);
        });
        main->RunCommand(QStringLiteral("B_M_Update"));
    }

    std::unique_ptr<AdminMainWindow> admin;
    TFrm_Main *main = nullptr;
    // Boxes are answered No, and questions are recorded, so a test can show that no exit question
    // was asked.
    MessageBoxAnswerer boxes{MessageBoxAnswerer::Answer::No};
    QTemporaryDir docroot_;
    std::unique_ptr<LocalServer> server_;
    unsigned char publicKey_[crypto_sign_PUBLICKEYBYTES] = {};
    unsigned char secretKey_[crypto_sign_SECRETKEYBYTES] = {};
    QByteArray updater_;
    int backups_ = 0;
    int terminated_ = 0;
    bool upgradedAtBackup_ = false;
};

} // namespace

TEST_F(UpdateWindowTest, TheCheckShowsItsState)
{
    const struct {
        const char *description;
        int result;
        const char *message;
        bool logged;
    } cases[] = {
        {"newer.ini", 2, "    发现新版本，请您及时升级......", false},
        {"same.ini", 1, "    当前已经是最新版本！", false},
        {"plain.ini", 0, "    网络错误或更新文件不存在！", false},
        {"x1.ini", 0, "    网络错误或更新文件不存在！", true},
    };
    for (const auto &c : cases) {
        pointAt(QString::fromLatin1(c.description), QStringLiteral("good.exe"));
        // Only the error-log entries added by this case are checked, counted from `logBefore`.
        const int logBefore = int(fx.errorLogEntries().size());
        int result = -1;
        QString message;
        bool enabled = false;
        run([&](TFrm_PC_UpdateVer *w) {
            result = w->CheckResult;
            message = text(w, "LB_Msg");
            enabled = button(w, "BitBtn1")->isEnabled();
            // 2 means newer, 1 current and 0 failed. The upgrade button is disabled only when the
            // version is current.
            if (c.result == 2) {
                EXPECT_EQ(text(w, "LB_Title"), QStringLiteral("2024010101升级内容："));
                SaveScreenshot(w, QStringLiteral("online-update.png"));
            }
            // BitBtn2 closes the window, so `run` returns for the next case.
            QTest::mouseClick(button(w, "BitBtn2"), Qt::LeftButton);
        });
        EXPECT_EQ(result, c.result) << c.description;
        EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.description;
        EXPECT_EQ(enabled, c.result != 1) << c.description;
        const QStringList log = fx.errorLogEntries().mid(logBefore);
        // Only the x1.ini case writes [U_10000]. An HTML reply fails without that entry.
        EXPECT_EQ(log.join(u'\n').contains(QStringLiteral("[U_10000]")), c.logged) << c.description;
    }
}

TEST_F(UpdateWindowTest, ASignedUpdaterClosesEverythingAndRunsAfterTheExitBackup)
{
    pointAt(QStringLiteral("newer.ini"), QStringLiteral("good.exe"));
    // The spy is attached before the command runs, so a shutdown signal sent early is still
    // counted.
    QSignalSpy finished(main, &TFrm_Main::shutdownFinished);
    run([&](TFrm_PC_UpdateVer *w) {
        QTest::mouseClick(button(w, "BitBtn1"), Qt::LeftButton);
        EXPECT_EQ(button(w, "BitBtn1")->text(), QStringLiteral("正在下载(&U)"));
        EXPECT_TRUE(w->findChild<QProgressBar *>(QStringLiteral("PB_Progress"))->isVisible());
        // Esc does nothing during the download
        QTest::keyClick(w, Qt::Key_Escape);
        // Escape either leaves the window open or finds the download already finished and its file
        // in place.
        EXPECT_TRUE(w->isVisible() || QFile::exists(updaterFile()));
        ASSERT_TRUE(WaitFor([&] { return !w->isVisible(); }, 20000));
    });
    // A signal that has already arrived is taken from the count. Otherwise the spy waits up to 20
    // seconds.
    ASSERT_TRUE(finished.count() > 0 || finished.wait(20000));
    EXPECT_TRUE(boxes.questions().isEmpty()) << boxes.questions().join(u'\n').toStdString(); // no exit question
    EXPECT_EQ(backups_, 1);
    // The marker is missing at backup time, so the updater runs only after the exit backup. It
    // then appears later, as checked below.
    EXPECT_FALSE(upgradedAtBackup_);
    EXPECT_EQ(ReadBytes(updaterFile()), updater_);
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(marker()); }, 10000));
}

TEST_F(UpdateWindowTest, FailedDownloadsLeaveNoFile)
{
    const struct {
        const char *updater;
        const char *message;
    } cases[] = {
        {"missing.exe", "网络错误或更新文件不存在！HTTP 404"},
        {"bad.exe", "更新文件校验失败，请到官方网站下载新版本！"},
    };
    for (const auto &c : cases) {
        pointAt(QStringLiteral("newer.ini"), QString::fromLatin1(c.updater));
        // Boxes are cleared for each case, so `infoTexts` holds only this download's message.
        boxes.clear();
        QString caption;
        run([&](TFrm_PC_UpdateVer *w) {
            QTest::mouseClick(button(w, "BitBtn1"), Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return !boxes.infoTexts().isEmpty(); }, 20000));
            caption = button(w, "BitBtn1")->text();
            QTest::mouseClick(button(w, "BitBtn2"), Qt::LeftButton);
        });
        EXPECT_EQ(boxes.infoTexts(), QStringList{QString::fromUtf8(c.message)}) << c.updater;
        EXPECT_EQ(caption, QStringLiteral("开始升级(&U)"));
        // Neither a 404 nor a failed signature leaves the updater or its signature file behind.
        EXPECT_FALSE(QFile::exists(updaterFile())) << c.updater;
        EXPECT_FALSE(QFile::exists(updaterFile() + ".sig")) << c.updater;
    }
    // the exit asks as usual
    boxes.clear();
    // After the failed downloads, a normal close still asks the exit question.
    main->close();
    EXPECT_EQ(boxes.questions(), QStringList{QStringLiteral("是否确定退出系统？")});
}

TEST_F(UpdateWindowTest, CancelDuringADownloadClosesAtOnce)
{
    // The updater is 4 MiB, which the progress label shows as 4096K (4 × 1024 × 1024 / 1024).
    WriteBytes(docroot_.filePath("big.exe"), QByteArray(4 * 1024 * 1024, 'x'));
    pointAt(QStringLiteral("newer.ini"), QStringLiteral("slow/big.exe"));
    // a file of the user's that happens to carry the name a download might pick
    const QString usersPart = updaterFile() + QStringLiteral(".part");
    WriteBytes(usersPart, "kept");
    // Hidden files are listed too, so a leftover partial download would change this listing.
    const QStringList before = QDir(gExeDir).entryList(QDir::Files | QDir::Hidden);
    QString progress;
    run([&](TFrm_PC_UpdateVer *w) {
        QTest::mouseClick(button(w, "BitBtn1"), Qt::LeftButton);
        auto *label = w->findChild<QLabel *>(QStringLiteral("LB_Progress"));
        ASSERT_TRUE(WaitFor([&] { return label->text().contains(QStringLiteral("K/4096K]")); }, 20000));
        progress = label->text();
        QTest::mouseClick(button(w, "BitBtn2"), Qt::LeftButton);
        // The window closes as soon as BitBtn2 is clicked, with no box shown.
        EXPECT_FALSE(w->isVisible());
    });
    // The progress text holds a rate in K/s before the bracketed received/total part.
    EXPECT_TRUE(progress.contains(QStringLiteral("K/s["))) << progress.toStdString();
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_FALSE(QFile::exists(updaterFile()));
    EXPECT_EQ(ReadBytes(usersPart), QByteArray("kept"));
    EXPECT_EQ(QDir(gExeDir).entryList(QDir::Files | QDir::Hidden), before); // nothing half-written left
    QFile::remove(usersPart);
}

TEST_F(UpdateWindowTest, AnUnknownLengthShowsAQuestionMark)
{
    WriteBytes(docroot_.filePath("nolength.exe"), updater_);
    // DownloadToFile is called directly, without the window. Its cancel callback always returns
    // false.
    const QString url = server_->httpBase() + QStringLiteral("/nolength/nolength.exe");
    QStringList texts;
    const QString path = gExeDir + QStringLiteral("/probe.exe");
    const DownloadResult r = DownloadToFile(
        url, path, [&](qint64 length, qint64 received) { texts << UpdateProgressText(length, received, 1000); },
        [] { return false; });
    EXPECT_TRUE(r.saved());
    ASSERT_FALSE(texts.isEmpty());
    // The last text ends with ?K] where a total would stand, and the file is still saved whole.
    EXPECT_TRUE(texts.last().endsWith(QStringLiteral("K/?K]"))) << texts.last().toStdString();
    EXPECT_EQ(ReadBytes(path), updater_);
}

TEST(UpdateNotes, HeadingsAreBoldWhereTheyFirstStand)
{
    QTextDocument d;
    d.setPlainText(kNotes);
    EmphasiseUpdateNotes(&d);
    const auto bold = [&](int position) {
        QTextCursor c(&d);
        // A cursor's charFormat is that of the character before it, so position + 1 reads the
        // character at `position`.
        c.setPosition(position + 1);
        return c.charFormat().fontWeight() == QFont::Bold;
    };
    const int first = int(kNotes.indexOf(QStringLiteral("增加：")));
    const int second = int(kNotes.indexOf(QStringLiteral("增加："), first + 1));
    // Only the first 增加： is bold, and the second is left plain.
    EXPECT_TRUE(bold(first) && bold(first + 2));
    EXPECT_FALSE(bold(second));
    const int release = int(kNotes.indexOf(QStringLiteral("2024-01-01")));
    // Characters 0 to 5 of the release line are bold, and the seventh is not.
    EXPECT_TRUE(bold(release) && bold(release + 5));
    EXPECT_FALSE(bold(release + 6)); // six characters from the line's start
    const int unknown = int(kNotes.indexOf(QStringLiteral("未知\n")));
    // 未知 on a line of its own is bold, while 未知： is not.
    EXPECT_TRUE(bold(unknown) && bold(unknown + 1));
    const int unknownColon = int(kNotes.lastIndexOf(QStringLiteral("未知：")));
    EXPECT_FALSE(bold(unknownColon));
}
