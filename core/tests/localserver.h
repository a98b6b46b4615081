#pragma once
#include "testsupport/localserver.h"
#include "testsupport/tempprogramdir.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// A web server on 127.0.0.1 serving files from a fresh folder and recording
// every request it receives, with a fresh program folder for the error log.
class WebServerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    // Puts a file the server answers for "/" + path.
    void Serve(const QString &path, const QByteArray &bytes);
    // The requests received so far: method, path (with query), headers.
    QList<QJsonObject> Requests() const;
    QString Url(const QString &path) const { return server_->httpBase() + path; }

    TempProgramDir programDir_;
    QTemporaryDir root_;
    std::unique_ptr<LocalServer> server_;
};
