/*
 * Runs one test of this same program in a child process, waits for its ready line and then for the
 * caller's condition, and kills it, turning each way this can fail into a message that includes
 * what the child wrote.
 */
#include "testsupport/killedchild.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

QString RunChildAndKill(const QString &filter, const QProcessEnvironment &env, const std::function<bool()> &killNow)
{
    QProcess child;
    // The child gets this process's environment, with the entries of env added or overriding.
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    all.insert(env);
    child.setProcessEnvironment(all);
    // Standard output is scanned for the ready line; standard error is read only for the report.
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    if (!child.waitForStarted(10000))
        return QStringLiteral("the child did not start: ") + child.errorString();
    const auto said = [&child](const QByteArray &out) {
        return QString::fromLocal8Bit(out + child.readAllStandardOutput() + child.readAllStandardError());
    };
    QByteArray out;
    // Output is accumulated, because the ready line may arrive split over several reads.
    while (!out.contains("ready\n")) {
        if (!child.waitForReadyRead(60000)) {
            child.kill();
            child.waitForFinished(10000);
            return QStringLiteral("the child never got ready: ") + said(out);
        }
        out += child.readAllStandardOutput();
    }
    QElapsedTimer waited;
    waited.start();
    while (!killNow()) {
        if (child.state() == QProcess::NotRunning)
            return QStringLiteral("the child ended by itself: ") + said(out);
        if (waited.elapsed() > 60000) {
            child.kill();
            child.waitForFinished(10000);
            return QStringLiteral("the moment to kill never came: ") + said(out);
        }
        QThread::msleep(1);
    }
    // An empty string is returned only when the killed child has ended within 10 s.
    child.kill(); // SIGKILL
    if (!child.waitForFinished(10000))
        return QStringLiteral("the killed child did not end");
    return {};
}
