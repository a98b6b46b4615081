// The house pick through the real two-column lookup on a small host shaped
// like the receipt entry: the real receipt line table with the amount rule
// (the header's area, units and floors from the host's edits), shown in a
// line grid.
#include "core/settings/systemsettings.h"
#include "receipts/linerule.h"
#include "receipts/receiptlines.h"
#include "shell/grid/datagrid.h"
#include "shell/lookup/frm_aa_twoquery.h"
#include "shell/lookup/lookuppopup.h"
#include "testsupport/guisupport.h"
#include "testsupport/lookuprows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Polls the lookup frame until it stops loading, pumping events for up to 20 ms per pass. It
// returns true at once if nothing is loading, and false after 5000 ms so the calling ASSERT fails
// instead of hanging.
bool Loaded(const LookupFrameBase *frame)
{
    QElapsedTimer t;
    t.start();
    while (frame->isLoading()) {
        if (t.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class LineHost : public QWidget {
public:
    LineHost()
    {
        auto *layout = new QVBoxLayout(this);
        two = new TFrm_AA_TwoQuery;
        // The lookup frame sits in its own zero-margin panel, which stays hidden until Box_House
        // shows it as its popup.
        PL_TwoQuery = new QWidget(this);
        auto *panelLayout = new QVBoxLayout(PL_TwoQuery);
        panelLayout->setContentsMargins(0, 0, 0, 0);
        two->setParent(PL_TwoQuery);
        panelLayout->addWidget(two);
        PL_TwoQuery->resize(400, 300);
        PL_TwoQuery->hide();
        Box_House = new PopupEditBox(this);
        layout->addWidget(Box_House);
        for (QLineEdit **e : {&Edit_Company, &Edit5, &Edit3, &Edit8, &Edit9, &Edit6, &Edit4, &Edit7}) {
            *e = new QLineEdit(this);
            layout->addWidget(*e);
        }
        Box_House->setPopupControl(PL_TwoQuery);

        LoadReceiptLines(FDM_Detail1, 0);
        // The rule reads the header texts through this lambda each time it runs, so every
        // recompute uses what Edit8, Edit7 and Edit6 hold at that moment.
        InstallLineAmountRule(FDM_Detail1, LineRuleContext{[this] {
                                  return LineHeaderTexts{Edit8->text(), Edit7->text(), Edit6->text()};
                              },
                                                                  {}, {}});
        cxGrid2 = new DataGrid(this);
        cxGrid2->setMemTable(&FDM_Detail1);
        QList<GridColumn> columns;
        const QList<std::pair<const char *, const char *>> shown = {
            {"by_chargeitemno", "收费编号"}, {"by_chargeitemname", "收费名称"}, {"startdate", "开始日期"},
            {"enddate", "结束日期"},         {"startqty", "起数"},              {"endqty", "止数"},
            {"qty", "数量"},                 {"price", "单价"},                 {"amt", "金额"}};
        for (const auto &[field, caption] : shown)
            columns << MakeGridColumn(QString::fromLatin1(field), QString::fromUtf8(caption), 80);
        cxGrid2->setColumns(columns);
        layout->addWidget(cxGrid2);
        // The lookup is wired up each time the popup initialises. It names the edits it fills, and
        // aa_house keyed by houseid as the table it searches.
        QObject::connect(Box_House, &PopupEditBox::initPopup, this, [this] {
            two->SetHouseInfoControls(Edit8, Edit9, nullptr, Edit6, Edit4, Edit7);
            two->InitLookup(0, &FDM_Detail1, nullptr, {}, PL_TwoQuery, Box_House, Edit5, Edit3, Edit_Company,
                            nullptr, QStringLiteral("aa_house"), QStringLiteral("houseid"), QStringLiteral("*"),
                            QStringLiteral("houseid"), {});
        });
        resize(860, 520);
    }

    TFrm_AA_TwoQuery *two = nullptr;
    QWidget *PL_TwoQuery = nullptr;
    PopupEditBox *Box_House = nullptr;
    QLineEdit *Edit_Company = nullptr, *Edit5 = nullptr, *Edit3 = nullptr, *Edit8 = nullptr, *Edit9 = nullptr,
              *Edit6 = nullptr, *Edit4 = nullptr, *Edit7 = nullptr;
    MemTable FDM_Detail1;
    DataGrid *cxGrid2 = nullptr;
};

} // namespace

TEST(ReceiptLineGrid, AHousePickCarriesPeriodicMeteredAndFormulaLinesWithTheirAmounts)
{
    // The settings are copied first so the last line can put them back for later tests. The inner
    // block ends before that, so the fixture database and the host are destroyed first.
    const SystemSettings saved = CurrentSettings();
    SystemSettings s = saved;
    // The start offset of 1 puts a carried line's start on the day after its paid-up end, for
    // example 2023-03-31 to 2023-04-01.
    s.autoAddEndDays = -1;
    s.autoAddStartDays = 1;
    s.pointAmt = 2;
    ReplaceSettings(s);
    {
        LookupTestDb fx;
        fx.house(7, QStringLiteral("3-0502"), QStringLiteral("王小明"), QStringLiteral("13900000007"), 0,
                 QStringLiteral("王太太"), 96.5);
        fx.formula(3, QStringLiteral("面积*单价"));
        // Item 10 uses formula 3, area times price, so its amount depends on the area shown in
        // Edit8.
        fx.item(10, QStringLiteral("S01"), QStringLiteral("物业费"), 0, 1.8, 3);
        fx.item(11, QStringLiteral("S02"), QStringLiteral("水费"), 1, 3.2);
        fx.item(12, QStringLiteral("S03"), QStringLiteral("垃圾清运费"), 2, 20);
        fx.db().exec(QStringLiteral("update aa_chargeitem set stepid=0,dfrate=1 where chargeitemid in (10,11,12)"));
        fx.houseItem(1, 7, 10, QStringLiteral("2022-01-01"), QStringLiteral("2023-03-31"), 0, 3, 1.8);
        fx.houseItem(2, 7, 11, QStringLiteral("2022-01-01"), QStringLiteral("2023-03-31"), 1234.5, 1, 3.2);
        fx.houseItem(3, 7, 12, QStringLiteral("2022-01-01"), QVariant(), 0, 2, 20);

        LineHost host;
        host.show();
        host.Box_House->showPopup();
        ASSERT_TRUE(Loaded(host.two));
        QLineEdit *search = host.two->findChild<QLineEdit *>(QStringLiteral("Edit1"));
        ASSERT_NE(search, nullptr);
        // Typing "3-05" narrows the lookup to the single house 3-0502. The row count check below
        // confirms this, so Return picks that house.
        TypeText(search, QStringLiteral("3-05"));
        ASSERT_TRUE(Loaded(host.two));
        ASSERT_EQ(host.two->FDM_Pop.rowCount(), 1);
        QTest::keyClick(search, Qt::Key_Return);

        EXPECT_EQ(host.Box_House->text(), QStringLiteral("3-0502"));
        EXPECT_EQ(host.Edit8->text(), QStringLiteral("96.5"));
        MemTable &lines = host.FDM_Detail1;
        ASSERT_EQ(Column(lines, QStringLiteral("by_chargeitemname")),
                  (QStringList{QStringLiteral("物业费"), QStringLiteral("水费"), QStringLiteral("垃圾清运费")}));
        // Periodic: three months from the day after the paid-up end, area × price.
        EXPECT_EQ(lines.value(0, u"startdate").toString(), QStringLiteral("2023-04-01"));
        EXPECT_EQ(lines.value(0, u"enddate").toString(), QStringLiteral("2023-06-30"));
        // 173.7 is the house area 96.5 times the price 1.8, computed by the formula. The three
        // periods change the dates but not this amount.
        EXPECT_DOUBLE_EQ(lines.value(0, u"amt").toDouble(), 173.7);
        EXPECT_EQ(lines.value(0, u"f1").toString(), QStringLiteral("0"));
        EXPECT_EQ(lines.value(0, u"j1").toString(), QStringLiteral("7"));
        // Metered: from the last reading, nothing charged until the reading is typed.
        EXPECT_EQ(lines.value(1, u"startqty").toDouble(), 1234.5);
        EXPECT_EQ(lines.value(1, u"qty").toDouble(), 0);
        EXPECT_EQ(lines.value(1, u"amt").toDouble(), 0);
        // One-off: no paid-up end, its own start, quantity × price.
        EXPECT_EQ(lines.value(2, u"startdate").toString(), QStringLiteral("2022-01-01"));
        // 40 is the quantity 2 times the price 20. A one-off line uses no formula.
        EXPECT_EQ(lines.value(2, u"amt").toDouble(), 40);

        // A typed end reading prices the metered line.
        lines.setRecNo(1);
        // Posting the edit runs the amount rule for this row.
        lines.setFieldValue(u"endqty", 1260.5);
        lines.post();
        // 26 is the end reading 1260.5 minus the start reading 1234.5, and 83.2 is 26 times 3.2.
        EXPECT_EQ(lines.value(1, u"qty").toDouble(), 26);
        EXPECT_DOUBLE_EQ(lines.value(1, u"amt").toDouble(), 83.2);
        // The grid is bound to the same table, so it still shows three rows after the edit.
        EXPECT_EQ(host.cxGrid2->dataRowCount(), 3);

        // The screenshot goes into the build directory. The path is created first because saving
        // fails if the directory is missing.
        QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
        EXPECT_TRUE(host.cxGrid2->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/receipt-lines-house-pick.png")));
    }
    ReplaceSettings(saved);
}
