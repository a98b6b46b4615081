#pragma once
// The office the clerk's guide (使用说明) shows: one program folder made by
// propfee-setup (start day 0, as every new folder has it) holding one house
// with its charge items: 物业费 by area, two water meters and two parking
// spaces, each row paid up to its own day. Every picture of the guide is
// rendered from this house of this folder (guidepictures_test.cpp), and the
// guide's captions name its numbers.
#include <QList>
#include <QString>

struct GuideItem {
    int id;
    QString code, name;
    int chargeFlag; // 0 周期性收费, 1 计量性收费
    int formula;    // 1 面积*单价*数量, 2 数量*单价 (the starter formulas)
    double price;
};

struct GuideRow {
    int id;
    int item;
    QString start, paidUpTo; // 起始日期, 截止日期
    double startReading, endReading, qty, price;
    QString remark; // 说明: what tells two meters or two parking spaces apart
};

struct GuideOffice {
    QString company; // 公司名称, the title of its receipts
    QString houseCode, owner, phone;
    double area;
    QList<GuideItem> items;
    QList<GuideRow> rows;
    // The end reading the guide's receipt types for a meter row (its id),
    // the other meter left as proposed.
    int readMeterRow;
    QString typedReading;

    const GuideItem &item(int id) const;
};

// The office's data.
const GuideOffice &TheGuideOffice();

// Makes the guide's program folder at `folder` (which must not hold a
// program folder yet): propfee-setup, then the office's charge items and
// house written into its main database. False with the reason.
bool MakeGuideOffice(const QString &folder, QString *error);
