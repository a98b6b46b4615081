#pragma once
#include "receipts/report/prepared.h"
#include "receipts/report/template.h"
#include "receipts/report/value.h"

#include <QString>

// Receipt fixtures for the engine tests, built as in-memory datasets with the
// field names and order of the print field lists.
namespace fixtures {

struct Line {
    QString name;
    QString start, end;
    double startQty = 0, endQty = 0, qty = 0, price = 0, amt = 0;
    QString remark;
};

struct Receipt {
    QString billCode = QStringLiteral("SK20230818001");
    QString date = QStringLiteral("2023-08-18");
    QString house = QStringLiteral("3-2-101");
    QString owner = QStringLiteral("张三");
    double area = 89.5;
    QString voidBy;
    int printQty = 0;
    QList<Line> lines;
};

QStringList headerFields();  // 43 aliases
QStringList lineFields();    // 27 names

Receipt r1();                // three lines, 767.3
Receipt r2();                // r1, void
Receipt r3();                // deposit refund -500
Receipt r4();                // 30 lines
Receipt lines(int n);        // n lines of 10.00

report::DataSources sources(const Receipt &r);
report::DataSources emptySources();

// The company name every fixture prints in the Title.
inline const QString kCompany = QStringLiteral("阳光物业");

// A layout fixture template with round numbers: body 400 px high, page header
// 80, column header 20 (reprinted), row 20, footer 40, no page footer.
report::Template layoutTemplate();

// A factory sample with the Title set to kCompany + `kind`, prepared with
// the receipts appended one after another.
report::PreparedReport prepareSample(const QString &sample, const QString &kind, const QList<Receipt> &receipts);

QString sampleFile(const QString &name); // path of a factory sample in the source tree
// Small templates in the spellings of other programs (receipts/tests/templates).
QString templateFile(const QString &name);
QStringList templateFiles();             // every one of them, full paths
QString outputDir();                     // where tests write pictures for a person to look at

} // namespace fixtures
