// Secrets: the mail, FTP and SMS passwords typed into their windows, a backup
// mailed to the local SMTP server and uploaded to the local FTP server, an
// operator logged in with 记住密码 and again with the remembered login; then
// no known secret is found in clear (UTF-8, UTF-16 or Base64) in any file of
// the program folder, inside the backup archive, or in a file the run left in
// the temporary folder.
#include "programwindow.h"

#include "admin/backupengine.h"
#include "admin/restore.h"
#include "core/auth/login.h"
#include "core/auth/passwordchange.h"
#include "core/db/datamodule.h"
#include "shell/main/frm_main.h"
#include "testsupport/localserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QString kMailSecret = QStringLiteral("Mail#Sec-71f2");
const QString kFtpSecret = QStringLiteral("Ftp#Sec-93ad");
const QString kSmsSecret = QStringLiteral("Sms#Sec-40be");
const QString kLoginSecret = QStringLiteral("Login#Sec-5c3e");

void Type(QWidget *w, const char *name, const QString &text)
{
    QLineEdit *e = w->findChild<QLineEdit *>(QString::fromLatin1(name));
    ASSERT_NE(e, nullptr) << name;
    e->clear();
    e->insert(text);
}

void Click(QWidget *w, const char *name)
{
    QTest::mouseClick(w->findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
}

// Runs `fill` on the modal window of that form once it is open and idle.
std::unique_ptr<QTimer> WhenFormOpens(const QString &form, std::function<void(QDialog *)> fill)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(20);
    QTimer *t = timer.get();
    QObject::connect(t, &QTimer::timeout, [t, form, fill] {
        auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (w && w->objectName() == form && w->isEnabled()) {
            t->stop();
            fill(w);
        }
    });
    t->start();
    return timer;
}

// The forms of a secret that would give it away.
QList<QByteArray> Forms(const QString &secret)
{
    const QByteArray utf8 = secret.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2);
    return {utf8, utf16, utf8.toBase64(QByteArray::OmitTrailingEquals).left(12)};
}

// Files below `folder` (or only in it, for the temporary folder, and only
// those written since `since`) holding any form of any secret: "file: secret".
QStringList Leaks(const QString &folder, const QDateTime &since = {})
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    since.isValid() ? QDirIterator::NoIteratorFlags : QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (info.isSymLink() || info.size() > 64 * 1024 * 1024 || (since.isValid() && info.lastModified() < since))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        for (const QString &secret : {kMailSecret, kFtpSecret, kSmsSecret, kLoginSecret})
            for (const QByteArray &form : Forms(secret))
                if (bytes.contains(form))
                    out << path + QStringLiteral(": ") + secret;
    }
    return out;
}

class Secrets : public ProgramWindowTest {};

TEST_F(Secrets, NoKnownSecretIsStoredOrLoggedInClear)
{
    const QDateTime start = QDateTime::currentDateTime().addSecs(-2);
    QTemporaryDir servers;
    QDir(servers.path()).mkpath(QStringLiteral("ftp/备份"));
    LocalServer smtp(QStringLiteral("smtp_server.py"),
                     {servers.filePath(QStringLiteral("mail")), QStringLiteral("backup@wy.example"), kMailSecret});
    LocalServer ftp(QStringLiteral("ftp_server.py"), {servers.filePath(QStringLiteral("ftp")), QStringLiteral("wyftp"),
                                                      kFtpSecret, servers.filePath(QStringLiteral("commands.log"))});
    QDir().mkpath(servers.filePath(QStringLiteral("mail")));
    ASSERT_TRUE(smtp.running() && ftp.running()) << (smtp.error() + ftp.error()).toStdString();

    // 备份配置: both channels with their passwords
    bool opened = false;
    auto backupWatch = WhenFormOpens(QStringLiteral("TFrm_Clt_BakCfg"), [&](QDialog *w) {
        opened = true;
        w->findChild<QCheckBox *>(QStringLiteral("CheckBox3"))->setChecked(true);
        Type(w, "Edit1", QStringLiteral("127.0.0.1"));
        Type(w, "Edit7", QString::number(smtp.port()));
        Type(w, "Edit2", QStringLiteral("backup@wy.example"));
        Type(w, "Edit3", kMailSecret);
        Type(w, "Edit4", QStringLiteral("boss@wy.example"));
        w->findChild<QCheckBox *>(QStringLiteral("CheckBox4"))->setChecked(true);
        Type(w, "Edit5", QStringLiteral("127.0.0.1"));
        Type(w, "Edit8", QString::number(ftp.port()));
        Type(w, "Edit9", QStringLiteral("wyftp"));
        Type(w, "Edit10", kFtpSecret);
        Type(w, "Edit11", QStringLiteral("备份"));
        Click(w, "BitBtn1");
        if (!WaitFor([&] { return !w->isVisible(); }, 10000)) {
            ADD_FAILURE() << "备份配置 stayed open: " << answerer_->texts().join(u'|').toStdString();
            w->reject();
        }
    });
    main()->RunCommand(QStringLiteral("B_T_Bfpz"));
    ASSERT_TRUE(opened);
    ASSERT_EQ(Clt_DM1->backupSettings().E_password, kMailSecret);

    // 短信参数设置: the gateway account and password
    opened = false;
    auto smsWatch = WhenFormOpens(QStringLiteral("TFrm_SM_Cfg"), [&](QDialog *w) {
        opened = true;
        Type(w, "Edit3", QStringLiteral("acct01"));
        Type(w, "MaskEdit2", kSmsSecret);
        Click(w, "BitBtn4");
        if (!WaitFor([&] { return !w->isVisible(); }, 10000)) {
            ADD_FAILURE() << "短信参数设置 stayed open: " << answerer_->texts().join(u'|').toStdString();
            w->reject();
        }
    });
    main()->RunCommand(QStringLiteral("B_D_Cspz"));
    ASSERT_TRUE(opened);

    // a manual backup, mailed and uploaded
    const QString archive = fx.file(QStringLiteral("manual.zip"));
    ASSERT_EQ(BackupData(kBackupManual, QDateTime::currentDateTime(), archive), QStringLiteral("备份成功！"));
    EXPECT_EQ(QDir(servers.filePath(QStringLiteral("mail"))).entryList({QStringLiteral("*.eml")}).size(), 1);
    EXPECT_EQ(QDir(servers.filePath(QStringLiteral("ftp/备份"))).entryList(QDir::Files).size(), 1);

    // a password for the administrator, a login with 记住密码, and one with the
    // remembered token
    fx.data().exec(QStringLiteral("insert or ignore into aa_staff(staffid,tablecode,name,loginflag,useflag,gly_flag) "
                                  "values(1,'0001','管理员',1,0,1)"));
    fx.data().exec(QStringLiteral("update aa_staff set name='管理员',loginflag=1,useflag=0 where staffid=1"));
    ASSERT_EQ(ChangeLoginPassword(kPasswordChange, QString(), kLoginSecret, 1), QString());
    LoginRequest request;
    request.mode = kLoginChangeOperator;
    request.name = QStringLiteral("管理员");
    request.password = kLoginSecret;
    request.remember = true;
    ASSERT_EQ(RunLogin(request).message, QString());
    request.password.clear();
    request.useRememberedToken = true;
    ASSERT_EQ(RunLogin(request).message, QString());

    // everything the run left
    QStringList leaks = Leaks(fx.path());
    const BackupCheck unpacked = CheckBackup(archive, fx.file(QStringLiteral("T_Zip")));
    ASSERT_TRUE(unpacked.error.isEmpty()) << unpacked.error.toStdString();
    leaks << Leaks(fx.file(QStringLiteral("T_Zip")));
    leaks << Leaks(servers.filePath(QStringLiteral("ftp/备份")));
    leaks << Leaks(QDir::tempPath(), start);
    EXPECT_EQ(leaks.join(u'\n').toStdString(), "");
}

} // namespace
