#pragma once
#include "core/db/sqlconnection.h"
#include "core/save/savechangeset.h"
#include "core/settings/systemsettings.h"
#include "testsupport/fixturedb.h"
#include "testsupport/localserver.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A fresh database with SMS switched on (account, password, six templates),
// an operator logged in and the sender's flags at rest.
class SmsTest : public ::testing::Test {
protected:
    SmsTest();
    ~SmsTest() override;

    // Changes some settings (the rest stay).
    void Settings(const std::function<void(SystemSettings &)> &change);

    QVariant One(const QString &sql, const QList<QVariant> &params = {});
    int Count(const QString &table, const QString &condition = QStringLiteral("1=1"));
    void Exec(const QString &sql, const QList<QVariant> &params = {});

    // The house "1-2-301" of 王建国 with every column a placeholder reads.
    qint64 AddHouse(const QString &code = QStringLiteral("1-2-301"), const QString &phone = QStringLiteral("13800138000"));
    qint64 AddChargeItem(const QString &code, const QString &name);
    qint64 AddHouseChargeItem(qint64 houseId, qint64 chargeItemId);

    struct Line {
        qint64 chargeItemId;
        double amt;
    };
    // Saves a new receipt of the house through the save engine; its reply.
    SaveReply SaveReceipt(qint64 houseId, const QString &phone, const QList<Line> &lines,
                          const QList<QPair<QString, QVariant>> &extraFields = {});
    // Saves a change of a receipt's remark through the save engine.
    SaveReply ModifyReceipt(qint64 saleId, const QString &remark);

    // The operator the sender books in the name of.
    const OperatorSnapshot kSender{9, QStringLiteral("发送员"), {}, {}};

    // A queued row written directly; its smsid.
    qint64 Queue(const QString &mobile, const QString &content, int kind = 4, qint64 referId = 0,
                 const QString &billCode = {});

    static const QString kPassword;

    FixtureDb fx;
    SqlConnection db;
};

// The same with the fake gateway running and the settings pointing at it.
class GatewayTest : public SmsTest {
protected:
    GatewayTest();
    void SetUp() override { ASSERT_TRUE(server_->running()) << server_->error().toStdString(); }

    // Writes the fake's rules: per number the answers in turn, the default
    // and the balance answers.
    void Rules(const QJsonObject &numbers, const QStringList &defaults = {QStringLiteral("ok")},
               const QStringList &balance = {QStringLiteral("reply:id=1234")});
    // The requests the fake has received.
    QList<QJsonObject> Requests(const QString &kind = QString()) const;
    QString BaseUrl() const { return server_->httpBase(); }

    QTemporaryDir dir_;
    std::unique_ptr<LocalServer> server_;
};
