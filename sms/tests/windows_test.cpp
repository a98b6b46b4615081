// The SMS windows driven through their widgets on fixture databases: the
// settings, the compose window, the batch window and the SMS query.
#include "shell/dialogs/memobox.h"
#include "smsfixture.h"

#include "core/auth/operator.h"
#include "core/config/configini.h"
#include "core/util/codepage.h"
#include "core/util/datetext.h"
#include "core/util/secretstore.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/grid/datagrid.h"
#include "shell/tree/periodtree.h"
#include "shell/window/pagerbar.h"
#include "sms/smsbatch.h"
#include "sms/smsqueue.h"
#include "sms/ui/frm_clt_sm_query1.h"
#include "sms/ui/frm_clt_sm_send1.h"
#include "sms/ui/frm_sm_cfg.h"
#include "sms/ui/frm_sm_send2.h"
#include "core/paths.h"
#include "testsupport/brokenkey.h"
#include "testsupport/fifowatchdog.h"
#include "testsupport/guisupport.h"
#include "testsupport/hostiletext.h"
#include "testsupport/localserver.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QElapsedTimer>
#include <QToolButton>

#include <algorithm>
#include <QTreeWidget>

#include <time.h>

namespace {

template <class W> W *Child(QWidget &window, const char *name)
{
    W *w = window.findChild<W *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void Click(QWidget &window, const char *name)
{
    QTest::mouseClick(Child<QAbstractButton>(window, name), Qt::LeftButton);
}

void SaveScreenshot(QWidget &w, const QString &name)
{
    const QString out = QStringLiteral(PROPFEE_BINARY_DIR "/screenshots");
    QDir().mkpath(out);
    EXPECT_TRUE(w.grab().toImage().save(out + u'/' + name + QStringLiteral(".png")));
}

// The longest wait between the ticks of a timer on this thread, every
// `intervalMs` from its making until asked: on the clock (longest()), and
// in the thread's own processor time (longestWork(): what the thread did
// between two ticks, whatever else the machine ran meanwhile).
class TickGaps {
public:
    explicit TickGaps(int intervalMs)
    {
        clock_.start();
        lastWork_ = WorkMs();
        QObject::connect(&ticker_, &QTimer::timeout, [this] { note(); });
        ticker_.start(intervalMs);
    }
    qint64 elapsed() const { return clock_.elapsed(); }
    qint64 longest()
    {
        note();
        return longest_;
    }
    qint64 longestWork()
    {
        note();
        return longestWork_;
    }

private:
    static qint64 WorkMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }
    void note()
    {
        longest_ = qMax(longest_, clock_.elapsed() - last_);
        last_ = clock_.elapsed();
        const qint64 work = WorkMs();
        longestWork_ = qMax(longestWork_, work - lastWork_);
        lastWork_ = work;
    }
    QElapsedTimer clock_;
    QTimer ticker_;
    qint64 last_ = 0, longest_ = 0, lastWork_ = 0, longestWork_ = 0;
};

class SmsWindows : public SmsTest {
protected:
    // Waits until the window's workers are done.
    template <class W> void Settle(W &w)
    {
        ASSERT_TRUE(WaitFor([&] { return !w.isBusy(); }, 20000));
    }
    // The failed-records dialog's text, when one opens during `step`.
    QString FailureListOf(const std::function<void()> &step)
    {
        QString text;
        auto watch = WhenModalOpens<TFrm_Clt_ShowBillInfo>([&](TFrm_Clt_ShowBillInfo *d) {
            text = d->text();
            d->reject();
        });
        step();
        return text;
    }
    void ClerkWithRights(const QString &rights)
    {
        OperatorInfo op;
        op.id = 2;
        op.name = QStringLiteral("收费员");
        op.rights = rights;
        PublishOperator(op);
    }
    MessageBoxAnswerer boxes{MessageBoxAnswerer::Answer::Yes};
};

// --- settings ------------------------------------------------------------------

class SmsSettingsWindow : public SmsWindows {
protected:
    void Open(TFrm_SM_Cfg &w)
    {
        w.show();
        Settle(w);
    }
    QVariant Stored(const QString &column, qint64 id = 1)
    {
        return One(QStringLiteral("select %1 from sm_smsconfig where smsconfigid=?").arg(column), {id});
    }
    // The password typed and saved under a new key; its stored form.
    QString SealedUnderANewKey(const QString &password)
    {
        QFile::remove(ExePath(QStringLiteral("secret.key")));
        TFrm_SM_Cfg w;
        Open(w);
        TypeText(Child<QLineEdit>(w, "MaskEdit2"), password);
        Click(w, "BitBtn4");
        EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); }, 20000));
        return Stored(QStringLiteral("webpwd")).toString();
    }
};

TEST_F(SmsSettingsWindow, TheFactoryRowLoadsAndASaveSealsThePasswordAndResetsTheGatewayType)
{
    WriteConfigInt(QStringLiteral("Other"), QStringLiteral("SM_WebType"), 1);
    Settings([](SystemSettings &s) { s.smsWebType = 1; });
    TFrm_SM_Cfg w;
    Open(w);
    EXPECT_EQ(Child<QComboBox>(w, "BoxSendType")->currentText(), QStringLiteral("不发送"));
    EXPECT_EQ(Child<QComboBox>(w, "BoxDefaulttemplet")->currentText(), QStringLiteral("收费单1"));
    EXPECT_EQ(Child<QLineEdit>(w, "Edit3")->text(), QString());
    EXPECT_EQ(Child<QLineEdit>(w, "MaskEdit2")->echoMode(), QLineEdit::Password);

    Child<QComboBox>(w, "BoxSendType")->setCurrentIndex(2);
    TypeText(Child<QLineEdit>(w, "Edit3"), QStringLiteral("o'brien"));
    TypeText(Child<QLineEdit>(w, "MaskEdit2"), QStringLiteral("秘'Pw-77x"));
    Child<QPlainTextEdit>(w, "Memo1")->setPlainText(QStringLiteral("<业主姓名>'s 收据 <总金额>"));
    Child<QPlainTextEdit>(w, "Memo6")->setPlainText(QStringLiteral("<业主姓名>生日快乐"));
    Click(w, "BitBtn4");
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }, 20000));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(w.SavedFlag, 1);

    EXPECT_EQ(Count(QStringLiteral("sm_smsconfig")), 1);
    EXPECT_EQ(Stored(QStringLiteral("sendtype")).toInt(), 2);
    EXPECT_EQ(Stored(QStringLiteral("webname")).toString(), QStringLiteral("o'brien"));
    EXPECT_TRUE(Stored(QStringLiteral("webpwd")).toString().startsWith(QStringLiteral("enc1:")));
    EXPECT_EQ(Stored(QStringLiteral("templet1")).toString(), QStringLiteral("<业主姓名>'s 收据 <总金额>"));
    EXPECT_EQ(Stored(QStringLiteral("templet6")).toString(), QStringLiteral("<业主姓名>生日快乐"));
    db.exec(QStringLiteral("pragma wal_checkpoint(truncate)"));
    for (const QString &path : {fx.dataPath(), fx.dataPath() + QStringLiteral("-wal")}) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(f.readAll().contains(QStringLiteral("秘'Pw-77x").toUtf8())) << path.toStdString();
        }
    }

    const SystemSettings s = CurrentSettings();
    EXPECT_EQ(s.smsSendType, 2);
    EXPECT_EQ(s.smsAccount, QStringLiteral("o'brien"));
    EXPECT_EQ(s.smsPassword, QStringLiteral("秘'Pw-77x"));
    EXPECT_EQ(s.smsTemplets.value(0), QStringLiteral("<业主姓名>'s 收据 <总金额>"));
    EXPECT_EQ(s.smsWebType, 0);
    EXPECT_EQ(ReadConfigInt(QStringLiteral("Other"), QStringLiteral("SM_WebType"), 9), 0);

    // the next opening shows the password it stored
    TFrm_SM_Cfg again;
    Open(again);
    EXPECT_EQ(Child<QLineEdit>(again, "MaskEdit2")->text(), QStringLiteral("秘'Pw-77x"));
    EXPECT_EQ(Child<QComboBox>(again, "BoxSendType")->currentData().toInt(), 2);
}

TEST_F(SmsSettingsWindow, TheRowInUseIsEditedAndUnofferedValuesAreKept)
{
    Exec(QStringLiteral("insert into sm_smsconfig(smsconfigid,sendtype,defaulttemplet,webname,webpwd,templet1)"
                        "values(5,7,4,'newest','','新的')"));
    TFrm_SM_Cfg w;
    Open(w);
    EXPECT_EQ(Child<QLineEdit>(w, "Edit3")->text(), QStringLiteral("newest"));
    EXPECT_EQ(Child<QComboBox>(w, "BoxSendType")->currentIndex(), -1);
    EXPECT_EQ(Child<QComboBox>(w, "BoxDefaulttemplet")->currentIndex(), -1);
    Child<QLineEdit>(w, "Edit3")->setText(QStringLiteral("changed"));
    Click(w, "BitBtn4");
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }, 20000));
    EXPECT_EQ(Stored(QStringLiteral("webname"), 5).toString(), QStringLiteral("changed"));
    EXPECT_EQ(Stored(QStringLiteral("sendtype"), 5).toInt(), 7);
    EXPECT_EQ(Stored(QStringLiteral("defaulttemplet"), 5).toInt(), 4);
    EXPECT_EQ(Stored(QStringLiteral("webname"), 1).toString(), QString());
    EXPECT_EQ(CurrentSettings().smsSendType, 7);
}

TEST_F(SmsSettingsWindow, AFailedSaveOrEscChangesNothing)
{
    WriteConfigInt(QStringLiteral("Other"), QStringLiteral("SM_WebType"), 1);
    Exec(QStringLiteral("create trigger refuse before update on sm_smsconfig begin select raise(abort,'refused'); end"));
    {
        TFrm_SM_Cfg w;
        Open(w);
        Child<QLineEdit>(w, "Edit3")->setText(QStringLiteral("other"));
        Click(w, "BitBtn4");
        ASSERT_TRUE(boxes.waitUntil([&] { return !boxes.texts().isEmpty() && !w.isBusy(); }, 20000));
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("保存失败！")});
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.SavedFlag, 0);
    }
    EXPECT_EQ(CurrentSettings().smsAccount, QStringLiteral("acct01"));
    EXPECT_EQ(ReadConfigInt(QStringLiteral("Other"), QStringLiteral("SM_WebType"), 9), 1);

    Exec(QStringLiteral("drop trigger refuse"));
    TFrm_SM_Cfg w;
    Open(w);
    Child<QLineEdit>(w, "Edit3")->setText(QStringLiteral("other"));
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.SavedFlag, 0);
    EXPECT_EQ(Stored(QStringLiteral("webname")).toString(), QString());
}

// The gateway password sealed by a save, then a key file gone wrong in each
// of the six ways an office meets: the box shows empty with why it cannot be
// read as its prompt; a save of another setting keeps the sealed value byte
// for byte and says so; the right key put back shows the old password.
TEST_F(SmsSettingsWindow, ASealedPasswordThatCannotBeUnsealedIsShownSoAndKeptThroughASave)
{
    for (const BrokenKeyCase &c : BrokenKeys()) {
        SCOPED_TRACE(c.what);
        const QString sealed = SealedUnderANewKey(QStringLiteral("Gw#密码9"));
        ASSERT_TRUE(sealed.startsWith(QStringLiteral("enc1:")));
        KeyBreaker broken(gExeDir, c.kind);
        ASSERT_TRUE(broken.ok());
        boxes.clear();
        {
            TFrm_SM_Cfg w;
            Open(w);
            QLineEdit *password = Child<QLineEdit>(w, "MaskEdit2");
            EXPECT_EQ(password->text(), QString());
            EXPECT_EQ(password->placeholderText(), QStringLiteral("无法解密：") + QString::fromUtf8(c.reason));
            const QString advice = password->toolTip();
            EXPECT_TRUE(advice.contains(QStringLiteral("请放回原来的 secret.key"))) << advice.toStdString();
            Child<QLineEdit>(w, "Edit3")->setText(QStringLiteral("acct-%1").arg(int(c.kind)));
            Click(w, "BitBtn4");
            ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }, 20000));
            EXPECT_EQ(w.SavedFlag, 1);
            EXPECT_EQ(boxes.infoTexts(),
                      QStringList{QStringLiteral("设置已保存，但短信密码无法解密，未作改动，仍按原来的加密值保存。\n") + advice});
        }
        EXPECT_EQ(Stored(QStringLiteral("webpwd")).toString(), sealed);
        EXPECT_EQ(Stored(QStringLiteral("webname")).toString(), QStringLiteral("acct-%1").arg(int(c.kind)));
        broken.restore();
        TFrm_SM_Cfg again;
        Open(again);
        EXPECT_EQ(Child<QLineEdit>(again, "MaskEdit2")->text(), QStringLiteral("Gw#密码9"));
        EXPECT_FALSE(Child<QLineEdit>(again, "MaskEdit2")->placeholderText().startsWith(QStringLiteral("无法解密")));
    }
}

// A new password typed while secret.key is broken (a zero-byte or cut file
// that still guards a sealed password, a folder or a FIFO in its place)
// cannot be sealed: the account, the send type and the templates are saved,
// the stored password stays byte for byte, and the message says why and
// what to do; the program goes on with the password as it is stored, and
// its SMS state names the key.
TEST_F(SmsSettingsWindow, ANewPasswordThatCannotBeSealedIsNotSavedWhileTheRestIs)
{
    for (const BrokenKey kind : {BrokenKey::Empty, BrokenKey::Truncated, BrokenKey::Folder, BrokenKey::Fifo}) {
        const auto c = std::find_if(BrokenKeys().begin(), BrokenKeys().end(),
                                    [kind](const BrokenKeyCase &k) { return k.kind == kind; });
        SCOPED_TRACE(c->what);
        const QString sealed = SealedUnderANewKey(QStringLiteral("Gw#密码9"));
        ASSERT_TRUE(sealed.startsWith(QStringLiteral("enc1:")));
        KeyBreaker broken(gExeDir, kind);
        ASSERT_TRUE(broken.ok());
        boxes.clear();
        const QString account = QStringLiteral("acct-%1").arg(int(kind));
        {
            TFrm_SM_Cfg w;
            Open(w);
            Child<QComboBox>(w, "BoxSendType")->setCurrentIndex(1);
            Child<QLineEdit>(w, "Edit3")->setText(account);
            TypeText(Child<QLineEdit>(w, "MaskEdit2"), QStringLiteral("New#密码7"));
            Child<QPlainTextEdit>(w, "Memo2")->setPlainText(QStringLiteral("<业主姓名>，模板%1").arg(int(kind)));
            Click(w, "BitBtn4");
            ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }, 20000));
            EXPECT_EQ(w.SavedFlag, 1);
            const QStringList said = boxes.infoTexts();
            ASSERT_EQ(said.size(), 1) << said.join(u'|').toStdString();
            EXPECT_TRUE(said[0].startsWith(
                QStringLiteral("设置已保存，但新输入的短信密码无法加密，未保存，短信密码未作改动。\n密钥文件 ")))
                << said[0].toStdString();
            EXPECT_TRUE(said[0].contains(QDir::toNativeSeparators(ExePath(QStringLiteral("secret.key")))))
                << said[0].toStdString();
            // what to do: the right key back, or the file out of the way
            EXPECT_TRUE(said[0].contains(QStringLiteral("请放回原来的 secret.key")) || said[0].contains(QStringLiteral("请删除或移走它")))
                << said[0].toStdString();
        }
        EXPECT_EQ(Stored(QStringLiteral("webpwd")).toString(), sealed);
        EXPECT_EQ(Stored(QStringLiteral("webname")).toString(), account);
        EXPECT_EQ(Stored(QStringLiteral("sendtype")).toInt(), 1);
        EXPECT_EQ(Stored(QStringLiteral("templet2")).toString(), QStringLiteral("<业主姓名>，模板%1").arg(int(kind)));
        const SystemSettings s = CurrentSettings();
        EXPECT_EQ(s.smsAccount, account);
        EXPECT_EQ(s.smsPassword, QString()); // never the one that was not saved
        EXPECT_EQ(s.smsPasswordUnreadable, QString::fromUtf8(c->reason));
        const QStringList log = TodaysErrorLogEntries().filter(QStringLiteral("[A_10002]"));
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log.last().contains(QStringLiteral("短信密码无法加密，未保存："))) << log.last().toStdString();
        EXPECT_FALSE(log.last().contains(QStringLiteral("New#密码7")));

        broken.restore();
        TFrm_SM_Cfg again;
        Open(again);
        EXPECT_EQ(Child<QLineEdit>(again, "MaskEdit2")->text(), QStringLiteral("Gw#密码9"));
        EXPECT_EQ(Child<QLineEdit>(again, "Edit3")->text(), account);
    }
}

// A new password typed while secret.key is not the key that sealed the
// stored passwords (another computer's key, or none, for which the save
// would make a new one) is sealed only after a question naming what stands
// under the other key and what sealing does: 否 saves and seals nothing and
// the window stays (the right key put back reads every password again); 是
// seals it under the key in place and saves. Put back afterwards, the right
// key reads the mail password but not the new SMS password: the two keys
// the question warned of.
TEST_F(SmsSettingsWindow, ANewPasswordUnderAnotherKeyIsSealedOnlyAfterAQuestion)
{
    const QString mailKey = QStringLiteral("E_password");
    const struct {
        BrokenKey kind;
        const char *question;
    } cases[] = {
        {BrokenKey::Another,
         "已保存的短信密码和备份配置中的邮件密码是用另一个密钥加密的，现在无法解密（secret.key 不是加密时所用的密钥）。\n"
         "保存将用当前的 secret.key 加密新输入的短信密码，程序文件夹中的密码将分属两个密钥：放回原来的 secret.key 后，"
         "新的短信密码将无法解密；不放回，邮件密码需在备份配置中重新输入。\n"
         "如果原来的 secret.key 还在，请选“否”，把它放回程序文件夹后再保存。\n是否仍用当前的密钥加密并保存短信密码？"},
        {BrokenKey::Missing,
         "已保存的短信密码和备份配置中的邮件密码是用另一个密钥加密的，现在无法解密（没有密钥文件 secret.key）。\n"
         "保存将生成新的密钥文件 secret.key，用它加密新输入的短信密码，程序文件夹中的密码将分属两个密钥：放回原来的 secret.key 后，"
         "新的短信密码将无法解密；不放回，邮件密码需在备份配置中重新输入。\n"
         "如果原来的 secret.key 还在，请选“否”，把它放回程序文件夹后再保存。\n是否仍用新的密钥加密并保存短信密码？"},
    };
    const QString keyPath = ExePath(QStringLiteral("secret.key"));
    const auto keyBytes = [&keyPath] {
        QFile f(keyPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.kind));
        boxes.setAnswer(MessageBoxAnswerer::Answer::Yes);
        const QString sealed = SealedUnderANewKey(QStringLiteral("Gw#密码9"));
        ASSERT_TRUE(sealed.startsWith(QStringLiteral("enc1:")));
        WriteConfigText(QStringLiteral("Email_Cfg"), mailKey, EncryptSecret(QStringLiteral("Mail#密码1")));
        const QString accountBefore = Stored(QStringLiteral("webname")).toString();
        KeyBreaker broken(gExeDir, c.kind);
        ASSERT_TRUE(broken.ok());
        const QByteArray keyInPlace = keyBytes();
        boxes.clear();
        boxes.setAnswer(MessageBoxAnswerer::Answer::No);
        {
            TFrm_SM_Cfg w;
            Open(w);
            Child<QLineEdit>(w, "Edit3")->setText(QStringLiteral("acct-new"));
            TypeText(Child<QLineEdit>(w, "MaskEdit2"), QStringLiteral("New#密码7"));
            Click(w, "BitBtn4");
            ASSERT_TRUE(boxes.waitUntil([&] { return !boxes.questions().isEmpty() && !w.isBusy(); }, 20000));
            EXPECT_EQ(boxes.questions(), QStringList{QString::fromUtf8(c.question)});
            EXPECT_TRUE(boxes.infoTexts().isEmpty()) << boxes.infoTexts().join(u'|').toStdString();
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(w.SavedFlag, 0);
            // nothing saved, nothing sealed, no key made
            EXPECT_EQ(Stored(QStringLiteral("webpwd")).toString(), sealed);
            EXPECT_EQ(Stored(QStringLiteral("webname")).toString(), accountBefore);
            EXPECT_EQ(keyBytes(), keyInPlace);

            boxes.clear();
            boxes.setAnswer(MessageBoxAnswerer::Answer::Yes);
            Click(w, "BitBtn4");
            ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }, 20000));
            EXPECT_EQ(boxes.questions(), QStringList{QString::fromUtf8(c.question)});
            EXPECT_TRUE(boxes.infoTexts().isEmpty()) << boxes.infoTexts().join(u'|').toStdString();
            EXPECT_EQ(w.SavedFlag, 1);
        }
        const QString stored = Stored(QStringLiteral("webpwd")).toString();
        EXPECT_TRUE(stored.startsWith(QStringLiteral("enc1:")));
        EXPECT_EQ(DecryptSecret(stored), QStringLiteral("New#密码7"));
        EXPECT_EQ(Stored(QStringLiteral("webname")).toString(), QStringLiteral("acct-new"));
        EXPECT_EQ(CurrentSettings().smsPassword, QStringLiteral("New#密码7"));
        EXPECT_EQ(CurrentSettings().smsPasswordUnreadable, QString());

        broken.restore();
        EXPECT_EQ(DecryptSecret(ReadConfigText(QStringLiteral("Email_Cfg"), mailKey)), QStringLiteral("Mail#密码1"));
        EXPECT_TRUE(UnsealSecret(stored).otherKey);
        WriteConfigText(QStringLiteral("Email_Cfg"), mailKey, QString());
    }

    // with the stored password under the key in place, no question
    Exec(QStringLiteral("update sm_smsconfig set webpwd=? where smsconfigid=1"), {EncryptSecret(QStringLiteral("Gw#密码9"))});
    boxes.clear();
    {
        TFrm_SM_Cfg w;
        Open(w);
        Child<QLineEdit>(w, "MaskEdit2")->clear();
        TypeText(Child<QLineEdit>(w, "MaskEdit2"), QStringLiteral("Next#3"));
        Click(w, "BitBtn4");
        ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }, 20000));
    }
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(DecryptSecret(Stored(QStringLiteral("webpwd")).toString()), QStringLiteral("Next#3"));
}

// --- compose ---------------------------------------------------------------------

class SmsComposeWindow : public SmsWindows {
protected:
    void Open(TFrm_Clt_SM_Send1 &w)
    {
        w.show();
        Settle(w);
    }
    // Fills both boxes and presses 发送(&S); the box shown.
    QString Send(TFrm_Clt_SM_Send1 &w, const QString &numbers, const QString &text)
    {
        Child<QPlainTextEdit>(w, "RichEdit1")->setPlainText(numbers);
        Child<QPlainTextEdit>(w, "RichEdit2")->setPlainText(text);
        boxes.clear();
        Click(w, "BitBtn4");
        EXPECT_TRUE(boxes.waitUntil([&] { return !boxes.texts().isEmpty() && !w.isBusy(); }, 20000));
        return boxes.texts().value(0);
    }
};

TEST_F(SmsComposeWindow, EachValidLineQueuesOneMessage)
{
    TFrm_Clt_SM_Send1 w;
    Open(w);
    const QString numbers = QStringLiteral("13800138000,王先生\n\n12345,无效\n13900139000，李\n13700137000,甲,乙\n"
                                           "  \n13800138000");
    EXPECT_EQ(Send(w, numbers, QStringLiteral("  a\r\nb ")), QStringLiteral("加入发送队列成功！"));
    EXPECT_EQ(Child<QPlainTextEdit>(w, "RichEdit2")->toPlainText(), QString());
    EXPECT_EQ(Child<QPlainTextEdit>(w, "RichEdit1")->toPlainText(), numbers);
    SqlQuery q = db.query(QStringLiteral("select mobile,linkman,content,referbilltype,referbillid=smsid,billcode,"
                                         "opname,billstate,sendtimes,billtype,createdate from sm_sms order by smsid"));
    QStringList rows;
    QSet<QString> createDates;
    while (q.next()) {
        rows << q.textValue(0) + u'|' + q.textValue(1) + u'|' + q.textValue(2) + u'|' + q.textValue(3) + u'|'
                    + q.textValue(4) + u'|' + q.textValue(5) + u'|' + q.textValue(6) + u'|' + q.textValue(7)
                    + q.textValue(8) + q.textValue(9);
        createDates << q.textValue(10);
    }
    EXPECT_EQ(rows, QStringList({"13800138000|王先生|ab|4|1||值班员|000", "13900139000||ab|4|1||值班员|000",
                                 "13700137000|甲,乙|ab|4|1||值班员|000", "13800138000||ab|4|1||值班员|000"}));
    EXPECT_EQ(createDates.size(), 1);

    // no valid number: nothing queued
    EXPECT_EQ(Send(w, QStringLiteral("123\nabc"), QStringLiteral("x")), QStringLiteral("请输入正确的接收手机号码！"));
    EXPECT_EQ(Count(QStringLiteral("sm_sms")), 4);
    EXPECT_EQ(Child<QPlainTextEdit>(w, "RichEdit2")->toPlainText(), QStringLiteral("x"));
}

TEST_F(SmsComposeWindow, RefusalsAndEmptyBoxes)
{
    TFrm_Clt_SM_Send1 w;
    Open(w);
    ClerkWithRights(QStringLiteral("0101602"));
    EXPECT_EQ(Send(w, QStringLiteral("13800138000"), QStringLiteral("x")),
              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->发送短信中添加【新增】权限！"));
    ClerkWithRights(QStringLiteral("0101602-0101603"));
    EXPECT_EQ(Send(w, QStringLiteral(" \r\n\t"), QStringLiteral("x")), QStringLiteral("手机号码不能为空，请重新输入！"));
    EXPECT_TRUE(Child<QPlainTextEdit>(w, "RichEdit1")->hasFocus());
    EXPECT_EQ(Send(w, QStringLiteral("13800138000"), QStringLiteral("\r\n ")), QStringLiteral("发送内容不能为空，请重新输入！"));
    EXPECT_TRUE(Child<QPlainTextEdit>(w, "RichEdit2")->hasFocus());
    EXPECT_EQ(Count(QStringLiteral("sm_sms")), 0);

    Exec(QStringLiteral("create trigger refuse before insert on sm_sms when new.mobile='13900139000' "
                        "begin select raise(abort,'refused'); end"));
    EXPECT_EQ(Send(w, QStringLiteral("13800138000\n13900139000"), QStringLiteral("x")), QStringLiteral("加入发送队列失败！"));
    EXPECT_EQ(Count(QStringLiteral("sm_sms")), 0);
    EXPECT_TRUE(fx.errorLogEntries().join(u'\n').contains(QStringLiteral("[S_10002]")));
    EXPECT_EQ(Child<QPlainTextEdit>(w, "RichEdit2")->toPlainText(), QStringLiteral("x"));
}

TEST_F(SmsComposeWindow, PhrasesCharacterCountAndImportedFiles)
{
    Exec(QStringLiteral("insert into aa_phrase(phraseid,name,useflag) values(1,'请按时交费',0),(2,'停用的',1),"
                        "(3,'停水通知',0)"));
    TFrm_Clt_SM_Send1 w;
    Open(w);
    QComboBox *phrases = Child<QComboBox>(w, "BoxPhrase");
    QStringList items;
    for (int i = 0; i < phrases->count(); ++i)
        items << phrases->itemText(i);
    QStringList expected{QString(), QStringLiteral("停水通知"), QStringLiteral("请按时交费")};
    std::sort(expected.begin() + 1, expected.end(), [](const QString &a, const QString &b) { return a < b; });
    EXPECT_EQ(items, expected);
    EXPECT_TRUE(Child<QPlainTextEdit>(w, "RichEdit1")->hasFocus());
    phrases->setCurrentIndex(2);
    emit phrases->activated(2);
    EXPECT_EQ(Child<QPlainTextEdit>(w, "RichEdit2")->toPlainText(), expected[2]);
    EXPECT_EQ(Child<QLabel>(w, "LB_CharCnt")->text(), QString::number(expected[2].size()));

    const QString lines = QStringLiteral("13800138000,张三\n13900139000,李四");
    const QList<QPair<const char *, QByteArray>> files = {{"utf8.txt", lines.toUtf8()},
                                                          {"bom.txt", QByteArray("\xEF\xBB\xBF") + lines.toUtf8()},
                                                          {"cp936.txt", ToCp936(lines)}};
    for (const auto &[name, bytes] : files) {
        const QString path = QDir::temp().filePath(QStringLiteral("sms_import_") + QString::fromLatin1(name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        Child<QPlainTextEdit>(w, "RichEdit1")->setPlainText(QStringLiteral("old"));
        w.ImportTextFile(path);
        Settle(w);
        EXPECT_EQ(Child<QPlainTextEdit>(w, "RichEdit1")->toPlainText(), lines) << name;
        QFile::remove(path);
    }
    SaveScreenshot(w, QStringLiteral("sms_compose"));
}

// A FIFO chosen as the text of phone numbers is refused in the words of
// every chosen file that is none, without waiting; the numbers stay.
TEST_F(SmsComposeWindow, ATextFileThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    TFrm_Clt_SM_Send1 w;
    Open(w);
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("numbers.txt"));
    ASSERT_TRUE(MakeFifo(fifo));
    Child<QPlainTextEdit>(w, "RichEdit1")->setPlainText(QStringLiteral("13800138000"));
    boxes.clear();
    {
        FifoWatchdog watchdog(fifo);
        w.ImportTextFile(fifo);
        Settle(w);
        EXPECT_FALSE(watchdog.fired()) << "the import waited on the FIFO";
    }
    EXPECT_EQ(boxes.texts(),
              QStringList{QStringLiteral("不能读取“numbers.txt”：它是设备、管道等特殊文件，不是普通文件，请另选文件！")});
    EXPECT_EQ(Child<QPlainTextEdit>(w, "RichEdit1")->toPlainText(), QStringLiteral("13800138000"));
}

// 导入文本 of a text saved as "Unicode" (UTF-16, LE or BE, with its
// byte-order mark, as Notepad saves it) puts in every number, through the
// window's button and file dialog: 3,000 numbers in BE, and 40,000 in LE,
// more than 1 MB of bytes (the limit counts characters: 2 MB in UTF-16).
// Without the mark the file is refused with why and what to do; the list
// stays.
TEST_F(SmsComposeWindow, AUtf16TextIsReadByItsByteOrderMark)
{
    TFrm_Clt_SM_Send1 w;
    Open(w);
    auto *numbers = Child<QPlainTextEdit>(w, "RichEdit1");
    QTemporaryDir dir;
    const auto numberLines = [](int count) {
        QString lines;
        for (int i = 0; i < count; ++i)
            lines += QStringLiteral("139%1,业主%2\r\n").arg(i, 8, 10, QLatin1Char('0')).arg(i);
        return lines;
    };
    const auto write = [&](const QString &name, const QString &lines, QStringConverter::Encoding e, bool mark) {
        QStringEncoder encode(e, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        const QByteArray bytes = encode(lines);
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return bytes.size();
    };
    // through 导入文本 and its file dialog
    const auto import = [&](const QString &name) {
        boxes.clear();
        auto dialog = AnswerFileDialog(dir.path(), name, QStringLiteral("文本文件(*.txt *.TXT)"));
        Click(w, "SpeedButton4");
        EXPECT_TRUE(WaitFor([&] { return !w.isBusy() && !dialog->isActive(); }, 60000));
        Settle(w);
    };
    const struct {
        const char *name;
        int count;
        QStringConverter::Encoding encoding;
    } read[] = {{"业主号码 BE.txt", 3000, QStringConverter::Utf16BE}, {"全体业主 LE.txt", 40000, QStringConverter::Utf16LE}};
    for (const auto &c : read) {
        SCOPED_TRACE(c.name);
        const QString lines = numberLines(c.count);
        const qsizetype size = write(QString::fromUtf8(c.name), lines, c.encoding, true);
        if (c.count == 40000) {
            EXPECT_GT(size, kSmsNumberFileLimit);
        }
        numbers->setPlainText(QStringLiteral("13800138000"));
        import(QString::fromUtf8(c.name));
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
        EXPECT_EQ(numbers->toPlainText(), QString(lines).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        const QList<SmsRecipient> recipients = ParseSmsRecipients(numbers->toPlainText());
        ASSERT_EQ(recipients.size(), c.count);
        EXPECT_EQ(recipients.last().mobile, QStringLiteral("139%1").arg(c.count - 1, 8, 10, QLatin1Char('0')));
        EXPECT_EQ(recipients.last().linkman, QStringLiteral("业主%1").arg(c.count - 1));
    }
    SaveScreenshot(w, QStringLiteral("sms_compose_utf16_imported"));

    write(QStringLiteral("无标记.txt"), numberLines(3000), QStringConverter::Utf16LE, false);
    numbers->setPlainText(QStringLiteral("13800138000"));
    import(QStringLiteral("无标记.txt"));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("不能导入“无标记.txt”：它含有空字符，不是普通文本（可能是没有字节顺序标记的 "
                                                        "UTF-16 文本）。请在记事本中把它另存为 UTF-8 或 ANSI 编码后再导入！")});
    EXPECT_EQ(numbers->toPlainText(), QStringLiteral("13800138000"));
}

// 导入文本 takes a text of at most 1 MB (some 40,000 numbers), looked at
// before a byte is read, and reads it on a worker under the busy window: a
// file of 256 MB is refused at once with the limit, the window answering all
// along and the memory not growing; one just under the limit is read whole;
// one just over it is refused.
TEST_F(SmsComposeWindow, ATextIsReadOffTheWindowsThreadWithinItsLimit)
{
    TFrm_Clt_SM_Send1 w;
    Open(w);
    auto *numbers = Child<QPlainTextEdit>(w, "RichEdit1");
    QTemporaryDir dir;
    const QString huge = dir.filePath(QStringLiteral("全体业主.txt"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(256) << 20)); // sparse
    }
    const QString refusal = QStringLiteral(
        "不能导入“%1”：号码文本最多 1 MB（约 4 万个号码），这个文件更大，请分成几个文件导入！");
    numbers->setPlainText(QStringLiteral("13800138000"));
    boxes.clear();
    {
        // the event loop runs every 20 ms while the file is taken; the peak
        // memory is measured from here (clear_refs 5 resets it)
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        const bool peakReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        const auto peakKB = [] {
            QFile status(QStringLiteral("/proc/self/status"));
            if (!status.open(QIODevice::ReadOnly))
                return qint64(0);
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmHWM:"))
                    return line.mid(6).trimmed().split(' ').value(0).toLongLong();
            }
            return qint64(0);
        };
        const qint64 peakBefore = peakKB();
        TickGaps gaps(20);
        w.ImportTextFile(huge);
        const qint64 returned = gaps.elapsed();
        ASSERT_TRUE(WaitFor([&] { return !w.isBusy() && !boxes.texts().isEmpty(); }, 20000));
        const qint64 longestGap = gaps.longest();
        EXPECT_LT(returned, 500) << "the import took the window's thread";
        EXPECT_LT(longestGap, 500) << "the window did not answer for " << longestGap << " ms";
        if (peakReset) {
            EXPECT_LT(peakKB() - peakBefore, 64 * 1024) << "the memory grew by " << (peakKB() - peakBefore) << " KB";
        }
    }
    EXPECT_EQ(boxes.texts(), QStringList{refusal.arg(QStringLiteral("全体业主.txt"))});
    EXPECT_EQ(numbers->toPlainText(), QStringLiteral("13800138000"));

    // just under the limit: every line, read on the worker
    const QByteArray line = QStringLiteral("13800138000,张三\n").toUtf8();
    QByteArray full;
    while (full.size() + line.size() <= kSmsNumberFileLimit)
        full += line;
    const QString under = dir.filePath(QStringLiteral("under.txt"));
    const QString over = dir.filePath(QStringLiteral("over.txt"));
    {
        QFile f(under);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(full);
        QFile g(over);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(full + QByteArray(kSmsNumberFileLimit + 1 - full.size(), '\n'));
    }
    boxes.clear();
    w.ImportTextFile(under);
    EXPECT_TRUE(w.isBusy()) << "the file was read on the window's thread";
    EXPECT_FALSE(w.isEnabled());
    EXPECT_EQ(numbers->toPlainText(), QStringLiteral("13800138000"));
    Settle(w);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(numbers->toPlainText(), QString::fromUtf8(full));
    EXPECT_EQ(numbers->document()->blockCount(), full.count('\n') + 1);
    EXPECT_EQ(ParseSmsRecipients(numbers->toPlainText()).size(), full.count('\n'));
    EXPECT_TRUE(numbers->hasFocus());

    w.ImportTextFile(over);
    Settle(w);
    EXPECT_EQ(boxes.texts(), QStringList{refusal.arg(QStringLiteral("over.txt"))});
    EXPECT_EQ(numbers->document()->blockCount(), full.count('\n') + 1); // the list stays
    SaveScreenshot(w, QStringLiteral("sms_compose_imported"));
}

// 导入文本 of numbers run together (on one line of 1 MB, by blanks, commas or
// nothing; a line of more than kSmsNumberLineLimit characters among short
// ones) is refused on the worker, naming the line: within a line nothing
// tells the numbers apart, and the box would take the window's thread for
// a minute to lay such a line out. A text whose every line is as long as a
// line may be (digits without a place to wrap) arrives whole, and so does
// a full text of short lines. Meanwhile the window's thread, watched by a
// 50 ms timer, never works longer than 0.2 s between two ticks: its own
// work of an import (the busy window, the message, the list's slices of at
// most 20 ms a turn, the caret to its end) took at most 0.13 s at once in
// the sanitizer build on a quiet machine; the whole list put in at once
// took 0.6 s, a long line a minute. That is counted in the thread's
// processor time, and the sanitizer build, run beside the rest of the
// suite, gets 0.5 s (its allocator spins while other threads hold it: 0.38 s
// was seen there once). On the clock, the suite's machine (five runnable
// threads a core) alone made gaps of 0.5 s with the window doing nothing,
// so the clock's bound is 2 s.
TEST_F(SmsComposeWindow, NumbersRunTogetherAreRefusedAndTheWindowNeverStops)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr qint64 kLongestWorkMs = 500;
#else
    constexpr qint64 kLongestWorkMs = 200;
#endif
    TFrm_Clt_SM_Send1 w;
    Open(w);
    auto *numbers = Child<QPlainTextEdit>(w, "RichEdit1");
    QTemporaryDir dir;
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return path;
    };
    // numbers from 13800000000 with `after` behind each, up to the file limit
    const auto runTogether = [](const char *after) {
        QByteArray bytes;
        for (int i = 0; bytes.size() + 12 <= kSmsNumberFileLimit; ++i)
            bytes += QByteArray("138") + QByteArray::number(i).rightJustified(8, '0') + after;
        return bytes;
    };
    // imports `path`, a 50 ms timer ticking meanwhile
    const auto importTimed = [&](const QString &path) {
        TickGaps gaps(50);
        w.ImportTextFile(path);
        EXPECT_TRUE(WaitFor([&] { return !w.isBusy(); }, 60000));
        QTest::qWait(120); // the list shown and painted
        EXPECT_LT(gaps.longestWork(), kLongestWorkMs) << "the window's thread worked " << gaps.longestWork() << " ms at once";
        EXPECT_LT(gaps.longest(), 2000) << "the window did not answer for " << gaps.longest() << " ms";
    };
    const QString refusal = QStringLiteral("不能导入“%1”：第 %2 行有 %3 个字符，号码文本每行写一个手机号码"
                                           "（联系人写在号码后的逗号之后），一行最多 1000 个字符。"
                                           "请让每个号码各占一行后再导入！");
    const QByteArray shortLine = QStringLiteral("13800138000,张三\r\n").toUtf8();
    const struct {
        const char *name;
        QByteArray bytes;
        int line;
        qsizetype length;
    } refused[] = {
        {"blanks.txt", runTogether(" "), 1, runTogether(" ").size()},
        {"commas.txt", runTogether(","), 1, runTogether(",").size()},
        {"nothing.txt", runTogether(""), 1, runTogether("").size()},
        {"one long.txt",
         shortLine + shortLine + "13900139000," + QByteArray(kSmsNumberLineLimit - 11, 'x') + "\r\n" + shortLine, 3,
         kSmsNumberLineLimit + 1},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.bytes.size(), kSmsNumberFileLimit);
        const QString path = write(QString::fromUtf8(c.name), c.bytes);
        numbers->setPlainText(QStringLiteral("13800138000"));
        boxes.clear();
        importTimed(path);
        EXPECT_EQ(boxes.texts(), QStringList{refusal.arg(QString::fromUtf8(c.name)).arg(c.line).arg(c.length)});
        EXPECT_EQ(numbers->toPlainText(), QStringLiteral("13800138000")) << "the list stays";
    }

    // a full text of short lines, and one whose every line is as long as a
    // line may be: all the numbers arrive
    QByteArray shortLines, longLines;
    int shortCount = 0, longCount = 0;
    for (; shortLines.size() + shortLine.size() <= kSmsNumberFileLimit; ++shortCount)
        shortLines += shortLine;
    for (; longLines.size() + kSmsNumberLineLimit + 1 <= kSmsNumberFileLimit; ++longCount)
        longLines += QByteArray("139") + QByteArray::number(longCount).rightJustified(8, '0') + ','
                     + QByteArray(kSmsNumberLineLimit - 12, '9') + '\n';
    const struct {
        const char *name;
        QByteArray bytes;
        int recipients;
    } accepted[] = {{"short lines.txt", shortLines, shortCount}, {"longest lines.txt", longLines, longCount}};
    for (const auto &c : accepted) {
        SCOPED_TRACE(c.name);
        numbers->setPlainText(QStringLiteral("13800138000"));
        boxes.clear();
        importTimed(write(QString::fromUtf8(c.name), c.bytes));
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
        const QString list = numbers->toPlainText();
        EXPECT_EQ(list, QString::fromUtf8(c.bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        EXPECT_EQ(ParseSmsRecipients(list).size(), c.recipients);
        EXPECT_TRUE(numbers->hasFocus());
        EXPECT_EQ(numbers->textCursor().position(), numbers->document()->characterCount() - 1) << "the caret at the end";
        EXPECT_FALSE(numbers->document()->isUndoAvailable()) << "the import is no step of the box's undo";
    }
    SaveScreenshot(w, QStringLiteral("sms_compose_longest_lines"));
}

// Hostile text pasted as the message (cut to what the box holds where longer)
// is queued without a failure, stored as the box showed it (without its line breaks and outer blanks, as every
// message is sent) and shown unchanged in 短信查询.
TEST_F(SmsComposeWindow, HostileTextsAreQueuedAndShownAsTyped)
{
    TFrm_Clt_SM_Send1 w;
    Open(w);
    QStringList expected;
    for (const HostileText &h : HostileTexts()) {
        SCOPED_TRACE(h.what);
        auto *text = Child<QPlainTextEdit>(w, "RichEdit2");
        PasteText(Child<QPlainTextEdit>(w, "RichEdit1"), QStringLiteral("13800138000"));
        PasteText(text, h.text);
        const QString shown = text->toPlainText();
        // a paste longer than the box holds is cut to it (and said so)
        const QString pasted = h.text.size() > kMemoBoxLongest ? h.text.left(kMemoBoxLongest) : h.text;
        EXPECT_EQ(shown, QString(pasted).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        boxes.clear();
        Click(w, "BitBtn4");
        ASSERT_TRUE(boxes.waitUntil([&] { return !boxes.texts().isEmpty() && !w.isBusy(); }, 20000));
        EXPECT_EQ(boxes.texts(), QStringList{kSmsQueuedText});
        expected.prepend(ComposedSmsText(shown));
        EXPECT_EQ(One(QStringLiteral("select content from sm_sms order by smsid desc limit 1")).toString(),
                  expected.first());
    }
    TFrm_Clt_SM_Query1 query;
    query.show();
    ASSERT_TRUE(WaitFor([&] { return query.FDM_Master1.isActive() && !query.list().isBusy(); }, 20000));
    QStringList listed;
    for (int r = 0; r < query.FDM_Master1.rowCount(); ++r)
        listed << query.FDM_Master1.value(r, u"content").toString();
    EXPECT_EQ(listed, expected); // newest first
}

// --- batch -----------------------------------------------------------------------------

class SmsBatchWindow : public SmsWindows {
protected:
    void SetUp() override
    {
        house = AddHouse(QStringLiteral("1-2-301"));
        house2 = AddHouse(QStringLiteral("3-1-102"), QStringLiteral("13900139000"));
    }
    void Open(TFrm_SM_Send2 &w, int kind, const QList<SmsSourceRow> &rows)
    {
        w.SourceKind = kind;
        w.SourceRows = rows;
        w.show();
        Settle(w);
    }
    QString Queue(TFrm_SM_Send2 &w)
    {
        boxes.clear();
        Click(w, "SpeedButton3");
        EXPECT_TRUE(boxes.waitUntil([&] { return !boxes.infoTexts().isEmpty() && !w.isBusy(); }, 20000));
        return boxes.infoTexts().value(0);
    }
    qint64 house = 0, house2 = 0;
};

TEST_F(SmsBatchWindow, QueueAllWritesOneRowPerMessage)
{
    TFrm_SM_Send2 w;
    Open(w, 6, {{house, QStringLiteral("13800138000")}, {house2, QStringLiteral("13900139000")}});
    ASSERT_EQ(w.FDM_Master1.rowCount(), 2);
    EXPECT_EQ(w.FDM_Master1.value(0, u"houseno").toString(), QStringLiteral("3-1-102"));
    EXPECT_EQ(w.FDM_Master1.value(1, u"phone").toString(), QStringLiteral("13800138000"));
    SaveScreenshot(w, QStringLiteral("sms_batch"));

    EXPECT_EQ(Queue(w), QStringLiteral("加入发送队列成功！"));
    EXPECT_EQ(boxes.questions(), QStringList{QStringLiteral("是否确定全部加入短信发送队列？")});
    SqlQuery q = db.query(QStringLiteral("select mobile,billcode,referbilltype,referbillid,content,createdate,"
                                         "billstate||sendtimes||billtype from sm_sms order by smsid"));
    QStringList rows;
    QSet<QString> dates;
    while (q.next()) {
        rows << q.textValue(0) + u'|' + q.textValue(1) + u'|' + q.textValue(2) + u'|' + q.textValue(3) + u'|'
                    + q.textValue(4) + u'|' + q.textValue(6);
        dates << q.textValue(5);
    }
    EXPECT_EQ(rows, QStringList({QStringLiteral("13900139000|3-1-102|6|%1|王建国您好，合同2025-12-31到期|000").arg(house2),
                                 QStringLiteral("13800138000|1-2-301|6|%1|王建国您好，合同2025-12-31到期|000").arg(house)}));
    EXPECT_EQ(dates.size(), 1);
    // twice queues twice
    EXPECT_EQ(Queue(w), QStringLiteral("加入发送队列成功！"));
    EXPECT_EQ(Count(QStringLiteral("sm_sms")), 4);
}

TEST_F(SmsBatchWindow, EditedRowsAreCheckedAndFailuresQueueNothing)
{
    TFrm_SM_Send2 w;
    Open(w, 8, {{house, QStringLiteral("13800138000")}, {house2, QStringLiteral("13900139000")}});
    ASSERT_EQ(w.FDM_Master1.rowCount(), 2);
    w.FDM_Master1.setRecNo(1);
    w.FDM_Master1.edit();
    w.FDM_Master1.setFieldValue(u"phone", QStringLiteral("123"));
    w.FDM_Master1.post();
    boxes.clear();
    const QString failures = FailureListOf([&] { Click(w, "SpeedButton3"); });
    EXPECT_EQ(failures, QStringLiteral("序号2：手机号码不正确！"));
    EXPECT_EQ(Count(QStringLiteral("sm_sms")), 0);

    w.FDM_Master1.setRecNo(1);
    w.FDM_Master1.edit();
    w.FDM_Master1.setFieldValue(u"phone", QStringLiteral("13800138000"));
    w.FDM_Master1.post();
    Exec(QStringLiteral("create trigger refuse before insert on sm_sms when new.mobile='13800138000' "
                        "begin select raise(abort,'refused'); end"));
    EXPECT_EQ(Queue(w), QStringLiteral("加入发送队列失败！"));
    EXPECT_EQ(Count(QStringLiteral("sm_sms")), 0);
    EXPECT_TRUE(fx.errorLogEntries().join(u'\n').contains(QStringLiteral("[S_10003]")));

    // 删除 changes only the list
    w.grid()->setTicked(0, true);
    boxes.clear();
    w.onRemoveRows();
    EXPECT_EQ(boxes.questions(), QStringList{QStringLiteral("是否确定删除？")});
    ASSERT_EQ(w.FDM_Master1.rowCount(), 1);
    EXPECT_EQ(w.FDM_Master1.value(0, u"phone").toString(), QStringLiteral("13800138000"));
    EXPECT_EQ(Count(QStringLiteral("aa_house")), 2);
    EXPECT_EQ(Count(QStringLiteral("sm_sms")), 0);
}

TEST_F(SmsBatchWindow, NoMessagesWithoutASourceOrASelection)
{
    for (const int kind : {9, 6}) {
        TFrm_SM_Send2 w;
        Open(w, kind, kind == 9 ? QList<SmsSourceRow>{{house, QStringLiteral("13800138000")}} : QList<SmsSourceRow>{});
        EXPECT_EQ(w.FDM_Master1.rowCount(), 0);
        EXPECT_EQ(Queue(w), QStringLiteral("当前无短信！"));
    }
}

// --- query -------------------------------------------------------------------------------

class SmsQueryWindow : public SmsWindows {
protected:
    qint64 Put(int billstate, int sendtimes, const QString &content, const QString &createDate = NowText())
    {
        const qint64 id = Queue(QStringLiteral("13800138000"), content);
        Exec(QStringLiteral("update sm_sms set billstate=?,sendtimes=?,createdate=? where smsid=?"),
             {billstate, sendtimes, createDate, id});
        return id;
    }
    std::unique_ptr<TFrm_Clt_SM_Query1> Open()
    {
        auto w = std::make_unique<TFrm_Clt_SM_Query1>();
        w->resize(1200, 700);
        w->show();
        Wait(*w);
        return w;
    }
    void Wait(TFrm_Clt_SM_Query1 &w)
    {
        ASSERT_TRUE(WaitFor([&] { return w.FDM_Master1.isActive() && !w.list().isBusy(); }, 20000));
    }
    void Reload(TFrm_Clt_SM_Query1 &w, const std::function<void()> &step)
    {
        bool done = false;
        auto c = QObject::connect(&w.list(), &ListController::loadFinished, [&] { done = true; });
        step();
        EXPECT_TRUE(WaitFor([&] { return done && !w.list().isBusy(); }, 20000));
        QObject::disconnect(c);
    }
    static QStringList Column(const TFrm_Clt_SM_Query1 &w, const char16_t *field)
    {
        QStringList out;
        for (int r = 0; r < w.FDM_Master1.rowCount(); ++r)
            out << w.FDM_Master1.value(r, field).toString();
        return out;
    }
};

TEST_F(SmsQueryWindow, StateTextsPeriodsAndKeywords)
{
    const QString yesterday = DateTimeText(QDateTime::currentDateTime().addDays(-1));
    Put(0, 0, QStringLiteral("a"));
    Put(2, 3, QStringLiteral("b"));
    Put(1, 1, QStringLiteral("c"));
    Put(2, 4, QStringLiteral("d"));
    Put(3, 0, QStringLiteral("e"));
    Put(5, 0, QStringLiteral("f"));
    Put(1, 1, QStringLiteral("it's 100%_x"), yesterday);
    Put(1, 1, QStringLiteral("its 1000ax"), yesterday);
    auto w = Open();
    EXPECT_EQ(SelectedPeriod(Child<QTreeWidget>(*w, "TreeView1")), QStringLiteral("今日"));
    EXPECT_EQ(Column(*w, u"content"), QStringList({"f", "e", "d", "c", "b", "a"}));
    EXPECT_EQ(Column(*w, u"by_billstate"),
              QStringList({"", "接收短信", "发送失败", "发送成功", "发送队列中", "发送队列中"}));
    SaveScreenshot(*w, QStringLiteral("sms_query"));

    QTreeWidget *tree = Child<QTreeWidget>(*w, "TreeView1");
    Reload(*w, [&] {
        tree->setCurrentItem(tree->topLevelItem(0));
        emit tree->itemClicked(tree->topLevelItem(0), 0);
    });
    EXPECT_EQ(w->FDM_Master1.rowCount(), 8);

    QLineEdit *keyword = Child<QLineEdit>(*w, "Edit1");
    keyword->setText(QStringLiteral("'s"));
    Reload(*w, [&] { Click(*w, "SpeedButton3"); });
    EXPECT_EQ(Column(*w, u"content"), QStringList{QStringLiteral("it's 100%_x")});
    keyword->setText(QStringLiteral("100_a"));
    Reload(*w, [&] { QTest::keyClick(keyword, Qt::Key_Return); });
    EXPECT_EQ(Column(*w, u"content"), QStringList{QStringLiteral("its 1000ax")});
    // a period drops the keyword
    Reload(*w, [&] { emit tree->itemClicked(tree->topLevelItem(0), 0); });
    EXPECT_EQ(w->FDM_Master1.rowCount(), 8);
    EXPECT_EQ(keyword->text(), QStringLiteral("100_a"));
}

TEST_F(SmsQueryWindow, PagesOfThirty)
{
    for (int i = 0; i < 61; ++i)
        Put(0, 0, QStringLiteral("消息%1").arg(i));
    auto w = Open();
    EXPECT_EQ(w->FDM_Master1.rowCount(), 30);
    EXPECT_EQ(w->list().counts().recordCount, 61);
    EXPECT_EQ(w->list().pageState().pageCount, 3);
    PagerBar *pager = Child<PagerBar>(*w, "StatusBar1");
    Reload(*w, [&] { QTest::mouseClick(pager->button(PageAction::Last), Qt::LeftButton); });
    EXPECT_EQ(w->FDM_Master1.rowCount(), 1);
    EXPECT_EQ(Column(*w, u"content"), QStringList{QStringLiteral("消息0")});
}

TEST_F(SmsQueryWindow, OnlyAdministratorsDeleteAndADeletedMessageIsNeverSent)
{
    const qint64 a = Put(0, 0, QStringLiteral("a"));
    const qint64 b = Put(1, 1, QStringLiteral("b"));
    const qint64 c = Put(0, 0, QStringLiteral("c"));
    auto w = Open();
    ASSERT_EQ(w->FDM_Master1.rowCount(), 3);

    ClerkWithRights(QStringLiteral("0101702"));
    Click(*w, "SpBtDel");
    EXPECT_EQ(boxes.texts(), QStringList{kAdministratorOnlyText});
    EXPECT_TRUE(boxes.questions().isEmpty());

    PublishTestOperator(1, QStringLiteral("值班员"), true);
    Exec(QStringLiteral("create trigger refuse before delete on sm_sms when old.content='b' "
                        "begin select raise(abort,'refused'); end"));
    for (int r = 0; r < 3; ++r)
        w->list().grid()->setTicked(r, true);
    boxes.clear();
    const QString failures = FailureListOf([&] {
        Click(*w, "SpBtDel");
        WaitFor([&] { return !w->list().isBusy() && w->FDM_Master1.rowCount() == 1; }, 20000);
    });
    EXPECT_EQ(boxes.questions(), QStringList{QStringLiteral("是否确定删除？")});
    EXPECT_EQ(failures, QStringLiteral("序号2：删除失败！"));
    EXPECT_EQ(Column(*w, u"content"), QStringList{QStringLiteral("b")});
    EXPECT_EQ(Count(QStringLiteral("sm_sms"), QStringLiteral("smsid in (%1,%2)").arg(a).arg(c)), 0);
    EXPECT_EQ(Count(QStringLiteral("sm_sms"), QStringLiteral("smsid=%1").arg(b)), 1);
    MemTable read;
    EXPECT_FALSE(ReadNextQueuedSms(-1, read).has_value()); // nothing left to send
}

} // namespace
