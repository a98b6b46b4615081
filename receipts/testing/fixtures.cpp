/*
 * Builds sample receipts for the receipt tests and turns them into the two datasets templates
 * read. The header is one row in frxDBDataset1, and the lines are one row each in frxDBDataset2,
 * with field names taken from the aliases of the print select lists. prepareSample loads a sample
 * template, titles it and prepares it against these datasets. The file also supplies a small
 * four-band layout template and paths for samples, test templates and output.
 */
#include "receipts/testing/fixtures.h"

#include "charging/capitals.h"
#include "core/printfields.h"
#include "receipts/report/layout.h"
#include "receipts/report/templateio.h"
#include "receipts/reportfunctions.h"

#include <QDir>

namespace fixtures {

namespace {

// Splits a select list at commas outside parentheses, then takes from each item the text after "
// as ", or else the text after its last point. So "h.code as 编号" gives "编号" and "h.code" gives
// "code". Items are not trimmed.
QStringList aliases(const QString &selectList)
{
    // items are separated by commas outside parentheses
    QStringList items;
    int depth = 0;
    QString cur;
    for (QChar c : selectList) {
        if (c == QLatin1Char('(')) ++depth;
        if (c == QLatin1Char(')')) --depth;
        if (c == QLatin1Char(',') && depth == 0) {
            items.append(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    items.append(cur);
    QStringList out;
    for (const QString &item : items) {
        const qsizetype as = item.indexOf(QLatin1String(" as "));
        if (as >= 0)
            out.append(item.mid(as + 4));
        else
            out.append(item.mid(item.lastIndexOf(QLatin1Char('.')) + 1));
    }
    return out;
}

// The fourteen digit columns from 千亿 down to 分. putDigits gives entry k the position 13 - k, so 元
// is 2 and 分 is 0.
const QStringList kDigitNames{QStringLiteral("千亿"), QStringLiteral("百亿"), QStringLiteral("十亿"), QStringLiteral("亿"),
                              QStringLiteral("千万"), QStringLiteral("百万"), QStringLiteral("十万"), QStringLiteral("万"),
                              QStringLiteral("千"), QStringLiteral("百"), QStringLiteral("十"), QStringLiteral("元"),
                              QStringLiteral("角"), QStringLiteral("分")};

using report::Value;

// Fills every digit column of a row with AmountDigitAt under a ¥ unit. Each name in kDigitNames
// must be among `fields`.
void putDigits(QList<Value> &row, const QStringList &fields, double amt)
{
    AmountFormat fmt;
    fmt.amtUnit = QStringLiteral("¥");
    for (int k = 0; k < kDigitNames.size(); ++k) {
        const int position = 13 - k;
        row[fields.indexOf(kDigitNames[k])] = Value::text(AmountDigitAt(position, amt, fmt));
    }
}

} // namespace

QStringList headerFields() { return aliases(gPrintMasterFields); }
QStringList lineFields() { return aliases(gPrintDetailFields); }

Receipt r1()
{
    Receipt r;
    // The three amounts 450, 117.3 and 200 add up to a header total of 767.3 in sources.
    r.lines = {{QStringLiteral("物业费"), QStringLiteral("2023-08-01"), QStringLiteral("2023-10-31"), 0, 0, 3, 150, 450, {}},
               {QStringLiteral("水费"), QStringLiteral("2023-08-01"), QStringLiteral("2023-08-31"), 1200, 1234, 34, 3.45, 117.3, {}},
               {QStringLiteral("停车费"), QStringLiteral("2023-08-01"), QStringLiteral("2023-08-31"), 0, 0, 1, 200, 200, QStringLiteral("地下车位B-12")}};
    return r;
}

Receipt r2()
{
    // This is r1 with a bill code and a voider, so sources also fills 作废人 and 作废时间.
    Receipt r = r1();
    r.billCode = QStringLiteral("SK20230818002");
    r.voidBy = QStringLiteral("李四");
    return r;
}

Receipt r3()
{
    Receipt r;
    r.billCode = QStringLiteral("SK20230818003");
    // One negative line with no dates, so its 起始日期 and 截止日期 cells are null.
    r.lines = {{QStringLiteral("装修押金"), {}, {}, 0, 0, 1, -500, -500, QStringLiteral("退还装修押金")}};
    return r;
}

Receipt lines(int n)
{
    Receipt r;
    // The bill code ends in 100 + n, so lines(30) gives "SK20230818130".
    r.billCode = QStringLiteral("SK20230818%1").arg(100 + n);
    for (int i = 0; i < n; ++i)
        r.lines.append({QStringLiteral("收费项目%1").arg(i + 1), QStringLiteral("2023-08-01"), QStringLiteral("2023-08-31"),
                        0, 0, 1, 10, 10, {}});
    return r;
}

Receipt r4() { return lines(30); }

report::DataSources sources(const Receipt &r)
{
    const QStringList hf = headerFields(), lf = lineFields();
    double total = 0;
    report::ReportDataset lines;
    lines.name = QStringLiteral("frxDBDataset2");
    lines.fields = lf;
    // Every column is declared Text, even where its cells hold reals or integers.
    for (int i = 0; i < lf.size(); ++i)
        lines.kinds.append(report::FieldKind::Text);
    for (const Line &l : r.lines) {
        QList<Value> row(lf.size());
        row[lf.indexOf(QStringLiteral("编号"))] = Value::text(QStringLiteral("0101"));
        row[lf.indexOf(QStringLiteral("名称"))] = Value::text(l.name);
        // chargeflag is 1 only for a line with a nonzero start reading.
        row[lf.indexOf(QStringLiteral("chargeflag"))] = Value::integer(l.startQty ? 1 : 0);
        row[lf.indexOf(QStringLiteral("cycleflag"))] = Value::integer(2);
        row[lf.indexOf(QStringLiteral("电费倍率"))] = Value::real(1);
        row[lf.indexOf(QStringLiteral("数量"))] = Value::real(l.qty);
        row[lf.indexOf(QStringLiteral("单价"))] = Value::real(l.price);
        row[lf.indexOf(QStringLiteral("金额"))] = Value::real(l.amt);
        row[lf.indexOf(QStringLiteral("说明"))] = Value::text(l.remark);
        row[lf.indexOf(QStringLiteral("起始日期"))] = l.start.isEmpty() ? Value() : Value::text(l.start);
        row[lf.indexOf(QStringLiteral("截止日期"))] = l.end.isEmpty() ? Value() : Value::text(l.end);
        row[lf.indexOf(QStringLiteral("起码"))] = Value::real(l.startQty);
        row[lf.indexOf(QStringLiteral("止码"))] = Value::real(l.endQty);
        putDigits(row, lf, l.amt);
        lines.rows.append(row);
        // The total adds up the line amounts and feeds 总金额, 大写人民币 and the header digit columns.
        total += l.amt;
    }
    report::ReportDataset header;
    header.name = QStringLiteral("frxDBDataset1");
    header.fields = hf;
    for (int i = 0; i < hf.size(); ++i)
        header.kinds.append(report::FieldKind::Text);
    QList<Value> h(hf.size());
    // Each name passed to set must be a header field alias. 年, 月 and 日 are cut from r.date at
    // fixed places, so "2023-08-18" gives "2023", "08" and "18".
    auto set = [&](const char *f, const Value &v) { h[hf.indexOf(QString::fromUtf8(f))] = v; };
    set("收款日期", Value::text(r.date));
    set("单据编号", Value::text(r.billCode));
    set("开单人", Value::text(QStringLiteral("王五")));
    set("门牌号", Value::text(r.house));
    set("业主姓名", Value::text(r.owner));
    set("联系电话", Value::text(QStringLiteral("13800138000")));
    set("面积", Value::real(r.area));
    set("主管", Value::text(QStringLiteral("赵主管")));
    set("会计", Value::text(QStringLiteral("钱会计")));
    set("收款人", Value::text(QStringLiteral("孙收款")));
    set("收款方式", Value::text(QStringLiteral("现金")));
    set("收费区间", Value::text(QStringLiteral("2023年8月")));
    set("备注", Value());
    set("总金额", Value::real(total));
    set("大写人民币", Value::text(AmountToChineseCapitals(total)));
    set("作废人", r.voidBy.isEmpty() ? Value() : Value::text(r.voidBy));
    set("作废时间", r.voidBy.isEmpty() ? Value() : Value::text(QStringLiteral("2023-08-19 10:00:00")));
    set("年", Value::text(r.date.left(4)));
    set("月", Value::text(r.date.mid(5, 2)));
    set("日", Value::text(r.date.mid(8, 2)));
    set("打印次数", Value::integer(r.printQty));
    putDigits(h, hf, total);
    header.rows.append(h);
    report::DataSources s;
    // The header must stay first and the lines second, because emptySources clears rows by these
    // indexes.
    s.datasets = {header, lines};
    return s;
}

report::DataSources emptySources()
{
    // The fields stay those of a default receipt; only the rows are removed.
    report::DataSources s = sources(Receipt());
    s.datasets[0].rows.clear();
    s.datasets[1].rows.clear();
    return s;
}

report::Template layoutTemplate()
{
    using namespace report;
    Template t;
    RootItem pageItem;
    pageItem.kind = RootItem::Page;
    t.rootItems.append(pageItem);
    t.page.paperWidth = 200;
    t.page.leftMargin = t.page.rightMargin = 10;
    t.page.topMargin = t.page.bottomMargin = 10;
    // The paper height leaves 400 px of page between the two 10 mm margins.
    t.page.paperHeight = 400 / kPxPerMm + 20;
    auto band = [&](BandKind k, const QString &name, double top, double h, const QString &text) {
        PageItem it;
        it.band.kind = k;
        it.band.name = name;
        it.band.top = top;
        it.band.height = h;
        it.band.width = 680;
        ReportObject o;
        o.name = QStringLiteral("m") + name;
        o.width = 600;
        o.height = h;
        o.text = text;
        it.band.objects.append(o);
        t.page.items.append(it);
        // Each caller uses the returned pointer at once, before the next append can move the
        // list's storage.
        return &t.page.items.last().band;
    };
    band(BandKind::PageHeader, QStringLiteral("PH"), 0, 80, QStringLiteral("PH [frxDBDataset1.\"单据编号\"] [Page#]/[TotalPages#]"));
    // The Header band at 100 is marked to reprint on a new page, and the MasterData band at 120 is
    // bound to frxDBDataset2.
    band(BandKind::Header, QStringLiteral("CH"), 100, 20, QStringLiteral("CH"))->reprintOnNewPage = true;
    band(BandKind::MasterData, QStringLiteral("MD"), 120, 20, QStringLiteral("MD [Line#] [frxDBDataset2.\"名称\"]"))->dataSet = QStringLiteral("frxDBDataset2");
    band(BandKind::Footer, QStringLiteral("FT"), 160, 40, QStringLiteral("FT [frxDBDataset1.\"总金额\"]"));
    return t;
}

report::PreparedReport prepareSample(const QString &sample, const QString &kind, const QList<Receipt> &receipts)
{
    report::LoadResult r = report::loadTemplate(sampleFile(sample));
    report::setTitle(r.tmpl, kCompany + kind);
    const report::Preparer p(r.tmpl, &ReceiptReportFunctions());
    report::PreparedReport rep;
    for (int i = 0; i < receipts.size(); ++i)
        p.prepare(sources(receipts[i]), rep, i == 0);
    return rep;
}

QString sampleFile(const QString &name)
{
    return QStringLiteral(PROPFEE_SOURCE_DIR "/receipts/samples/") + name;
}

QString templateFile(const QString &name)
{
    return QStringLiteral(PROPFEE_SOURCE_DIR "/receipts/tests/templates/") + name;
}

QStringList templateFiles()
{
    const QDir dir(QStringLiteral(PROPFEE_SOURCE_DIR "/receipts/tests/templates"));
    QStringList out;
    // Gives the full paths of the .fr3 files, sorted by name.
    for (const QString &n : dir.entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name))
        out.append(dir.filePath(n));
    return out;
}

QString outputDir()
{
    const QString d = QStringLiteral(PROPFEE_BINARY_DIR "/test-output/receipts");
    // The directory is created on every call, so callers can write into it directly.
    QDir().mkpath(d);
    return d;
}

} // namespace fixtures
