/*
 * Runs a test web server for each test: SetUp starts http_server.py through LocalServer with the
 * temporary root folder and a requests.log path inside it, Serve writes the files it answers with,
 * and Requests reads that log back as one JSON object per line.
 */
#include "localserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

void WebServerTest::SetUp()
{
    ASSERT_TRUE(root_.isValid());
    server_ = std::make_unique<LocalServer>(QStringLiteral("http_server.py"),
                                            QStringList{root_.path(), root_.filePath(QStringLiteral("requests.log"))});
    ASSERT_TRUE(server_->running()) << server_->error().toStdString();
}

void WebServerTest::Serve(const QString &path, const QByteArray &bytes)
{
    const QString file = root_.filePath(path);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QList<QJsonObject> WebServerTest::Requests() const
{
    QList<QJsonObject> list;
    QFile f(root_.filePath(QStringLiteral("requests.log")));
    // Before any request there is no log, and the list stays empty.
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty())
                list.append(QJsonDocument::fromJson(line).object());
    return list;
}
