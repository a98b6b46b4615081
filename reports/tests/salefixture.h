#pragma once
#include "core/db/sqlconnection.h"
#include "testsupport/fixturedb.h"

#include <QDate>
#include <QList>
#include <QString>
#include <gtest/gtest.h>

// A fresh database with an administrator logged in and helpers that write
// houses, charge items and receipts straight into the tables.
class SaleTest : public ::testing::Test {
protected:
    SaleTest();

    qint64 AddHouse(const QString &code, const QString &owner, const QString &phone = {});
    qint64 AddChargeItem(const QString &code, const QString &name);

    struct Receipt {
        QString billCode;
        QDate date;
        qint64 houseId = 0;
        int state = 0; // 0 valid, 2 void
        int printQty = 0;
        QString linkman, phone, remark, opName = QStringLiteral("管理员");
        QList<QPair<qint64, double>> lines; // charge item, amount
        QList<QPair<QString, QVariant>> more; // further ss_sale columns
    };
    // Writes the receipt with its lines; its saleid.
    qint64 AddReceipt(const Receipt &r);

    // The saleids the select of the receipt query finds for a condition,
    // in the list's order.
    QList<qint64> Found(const struct SqlCondition &condition);

    FixtureDb fx;
    SqlConnection db;
};
