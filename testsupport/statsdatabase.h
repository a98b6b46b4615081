#pragma once
#include <QDate>
#include <QString>

// A big main database for the statistics benchmarks, dated up to today: the
// shipped schema with 100,000 houses (every hundredth stopped), 200 charge
// items, five charge-item rows per house (one of them paid up to a day
// between yesterday and two months ago, so about 100,000 are overdue, one
// without an end date, three paid ahead) and 1,000,000 receipt lines in
// receipts of three lines spread evenly over the five years up to today,
// every twentieth receipt void (voided at 10:00 on its own day), with the
// staff, department, payment-kind and section names of a small office.
//
// Built once a day into the build tree (<build>/bench-data/) and reused;
// FixtureDb(path) copies it into a program folder of its own.
struct StatsDatabaseInfo {
    QString path;
    QDate today;
    qint64 houses = 0;
    qint64 receipts = 0;
    qint64 lines = 0;
    qint64 overdue = 0; // charge-item rows of houses in use paid up to before today
};

StatsDatabaseInfo StatsDatabase();
