/*
 * Tests the update check and the launch of a downloaded updater. UpdateCheckTest serves a JSON
 * description at /clt.ini and asks CheckForUpdate to compare it with build 32, checking the
 * result, the filled UpdateInfo and the log entries. UpgraderTest writes a small shell script and
 * a libsodium detached signature made with a fresh key pair in a temporary folder. StartUpgrader
 * must run the script only when the signature verifies under the given public key. The "ran"
 * marker the script creates in that same folder is the evidence that it ran.
 */
#include "core/net/updatecheck.h"
#include "localserver.h"
#include "testsupport/tempprogramdir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sodium.h>

namespace {

class UpdateCheckTest : public WebServerTest
{
protected:
    UpdateCheckResult Check(const QByteArray &description, UpdateInfo &info)
    {
        Serve(QStringLiteral("clt.ini"), description);
        // 32 is the current build that the served version is compared against.
        return CheckForUpdate(Url(QStringLiteral("/clt.ini")), 32, info);
    }
};

TEST_F(UpdateCheckTest, NewerBuildUpToDateAndFailure)
{
    // Versions given as string or integer are compared as numbers: "5" is up to date against 32,
    // although "5" sorts after "32" as text. Non-integers, a missing version or title, a
    // non-object and non-JSON text each fail with a U_10000 entry. The HTML page and the empty
    // reply fail without one.
    struct Case
    {
        const char *description;
        UpdateCheckResult result;
        bool logged;
    } cases[] = {
        {R"({"version":"33","title":"2024.1","content":"新增短信模板"})", UpdateNewerExists, false},
        {R"({"version":33,"title":"2024.1","content":"x"})", UpdateNewerExists, false},
        {R"({"version":"32","title":"2024.1","content":"x"})", UpdateUpToDate, false},
        {R"({"version":"5","title":"old","content":"x"})", UpdateUpToDate, false},
        {R"({"version":"3a","title":"t","content":"x"})", UpdateCheckFailed, true},
        {R"({"version":33.5,"title":"t","content":"x"})", UpdateCheckFailed, true},
        {R"({"title":"see version 40","content":"x"})", UpdateCheckFailed, true},
        {R"({"version":"40","content":"no title"})", UpdateCheckFailed, true},
        {R"(["version", 40])", UpdateCheckFailed, true},
        {"version=40", UpdateCheckFailed, true},
        {"<html>not found</html>", UpdateCheckFailed, false},
        {"", UpdateCheckFailed, false},
    };
    // Entries accumulate across cases, so the expected count is a running total.
    int expectedEntries = 0;
    for (const Case &c : cases) {
        UpdateInfo info;
        EXPECT_EQ(Check(c.description, info), c.result) << c.description;
        expectedEntries += c.logged ? 1 : 0;
        const QStringList entries = TodaysErrorLogEntries();
        ASSERT_EQ(entries.size(), expectedEntries) << c.description;
        if (c.logged) {
            EXPECT_TRUE(entries.last().contains(QStringLiteral("[U_10000] [0_-1_0]"))) << entries.last().toStdString();
        }
    }
}

TEST_F(UpdateCheckTest, FillsTheDescription)
{
    UpdateInfo info;
    ASSERT_EQ(Check(QStringLiteral(R"({"version":"33","title":"2024.1","content":"新增短信模板\n修正打印"})").toUtf8(),
                    info),
              UpdateNewerExists);
    EXPECT_EQ(info.version, "33");
    EXPECT_EQ(info.title, "2024.1");
    EXPECT_EQ(info.content, QStringLiteral("新增短信模板\n修正打印"));

    // Members read before a failure stay.
    UpdateInfo partial;
    // A missing content member fails the check, yet version and title already read stay filled, so
    // callers must not use info after a failure.
    EXPECT_EQ(Check(R"({"version":"34","title":"t2"})", partial), UpdateCheckFailed);
    EXPECT_EQ(partial.version, "34");
    EXPECT_EQ(partial.title, "t2");
    EXPECT_EQ(partial.content, QString());
}

TEST(UpdateCheck, UnreachableServerFailsWithTheTransportEntryOnly)
{
    TempProgramDir programDir;
    UpdateInfo info;
    EXPECT_EQ(CheckForUpdate(QStringLiteral("http://127.0.0.1:%1/clt.ini").arg(ClosedLocalPort()), 32, info),
              UpdateCheckFailed);
    const QStringList entries = TodaysErrorLogEntries();
    ASSERT_EQ(entries.size(), 1);
    // Only the transport's W_10001 entry is written, with no U_10000 entry added on top.
    EXPECT_TRUE(entries[0].contains(QStringLiteral("[W_10001]")));
}

// A downloaded updater that leaves a marker file in its folder when it runs.
class UpgraderTest : public ::testing::Test
{
protected:
    // sodium_init must succeed before keys are made, and each test gets its own key pair and a
    // signature over the script's exact bytes, stored raw beside it as .sig.
    void SetUp() override
    {
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(publicKey_, secretKey_);
        exe_ = dir_.filePath(QStringLiteral("QelUpgrader"));
        marker_ = dir_.filePath(QStringLiteral("ran"));
        Write(exe_, "#!/bin/sh\ntouch ran\n");
        Write(exe_ + QStringLiteral(".sig"), Sign(Read(exe_)));
    }

    static void Write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray Read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray Sign(const QByteArray &data) const
    {
        // A detached signature is exactly crypto_sign_BYTES long.
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()), data.size(), secretKey_);
        return sig;
    }
    QString PublicKeyBase64() const
    {
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char *>(publicKey_), crypto_sign_PUBLICKEYBYTES).toBase64());
    }
    // Points at the signed script with the matching key in Base64 and cancelled false, so a test
    // changes only the field it exercises.
    UpgraderLaunch Launch() const { return {exe_, {}, PublicKeyBase64(), /*cancelled=*/false}; }
    bool MarkerAppears() const
    {
        // The updater runs as a separate process, so the marker is polled every 20 ms for up to 5
        // s.
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            if (QFile::exists(marker_))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    QTemporaryDir dir_;
    unsigned char publicKey_[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey_[crypto_sign_SECRETKEYBYTES];
    QString exe_, marker_;
};

TEST_F(UpgraderTest, StartsOnlyAVerifiedUpdater)
{
    EXPECT_EQ(StartUpgrader(Launch()), UpgraderStart::Started);
    EXPECT_TRUE(MarkerAppears());
}

TEST_F(UpgraderTest, SignatureAsBase64TextAndKeyAsHexAreAccepted)
{
    // The signature is given as Base64 text with a trailing newline and the key as hex; both must
    // still verify, so raw and text forms are both read.
    Write(exe_ + QStringLiteral(".sig"), Sign(Read(exe_)).toBase64() + "\n");
    UpgraderLaunch launch = Launch();
    launch.publicKey = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(publicKey_), crypto_sign_PUBLICKEYBYTES).toHex());
    EXPECT_EQ(StartUpgrader(launch), UpgraderStart::Started);
    EXPECT_TRUE(MarkerAppears());
}

TEST_F(UpgraderTest, RunsNothingThatDoesNotVerify)
{
    const QByteArray original = Read(exe_);
    // altered program
    Write(exe_, original + "touch evil\n");
    EXPECT_EQ(StartUpgrader(Launch()), UpgraderStart::SignatureRejected);
    Write(exe_, original);
    // another key
    unsigned char otherPk[crypto_sign_PUBLICKEYBYTES], otherSk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(otherPk, otherSk);
    UpgraderLaunch other = Launch();
    other.publicKey = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(otherPk), crypto_sign_PUBLICKEYBYTES).toBase64());
    EXPECT_EQ(StartUpgrader(other), UpgraderStart::SignatureRejected);
    // no key configured
    UpgraderLaunch noKey = Launch();
    noKey.publicKey.clear();
    EXPECT_EQ(StartUpgrader(noKey), UpgraderStart::SignatureRejected);
    // no signature file
    QFile::remove(exe_ + QStringLiteral(".sig"));
    EXPECT_EQ(StartUpgrader(Launch()), UpgraderStart::SignatureRejected);

    // The 300 ms wait gives any wrongly started process time to leave its marker before its
    // absence is checked.
    QThread::msleep(300);
    EXPECT_FALSE(QFile::exists(marker_));
}

TEST_F(UpgraderTest, NothingToStartWhenCancelledOrMissing)
{
    UpgraderLaunch cancelled = Launch();
    cancelled.cancelled = true;
    // A cancelled launch and a missing program both give NothingToStart, which differs from
    // SignatureRejected, and neither may run anything.
    EXPECT_EQ(StartUpgrader(cancelled), UpgraderStart::NothingToStart);
    UpgraderLaunch missing = Launch();
    missing.exePath = dir_.filePath(QStringLiteral("absent"));
    EXPECT_EQ(StartUpgrader(missing), UpgraderStart::NothingToStart);
    QThread::msleep(300);
    EXPECT_FALSE(QFile::exists(marker_));
}

} // namespace
