// The designer as a clerk adapting a receipt layout uses it: clicks that only
// select, drags that snap (or not), tools placed where the clerk points, a
// toolbar that stays put, Delete in every place an object can be selected.
#include "receipts/report/fonts.h"
#include "receipts/report/templateio.h"
#include "receipts/tests/designer_fixture.h"
#include "receipts/reportfunctions.h"
#include "receipts/ui/designer/propertypanel.h"
#include "receipts/ui/designer/texteditdialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QGraphicsView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <cmath>
#include <gtest/gtest.h>

using namespace report;
using namespace designertest;


// Each parameter is the file name of a factory sample that OpenDesigner opens for the test below.
class FactoryStyle : public ::testing::TestWithParam<const char *> {};

TEST_P(FactoryStyle, ClickingEveryObjectChangesNothingAndTheSaveIsByteForByte)
{
    OpenDesigner o(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(o.d->isLoaded()) << o.d->loadError().toStdString();
    int selected = 0, objects = 0;
    // Every object of every band is clicked at its centre, in band order and then object order.
    for (int b = 0; b < o.doc()->bandCount(); ++b)
        for (int i = 0; i < o.doc()->band(b)->objects.size(); ++i) {
            ++objects;
            clickOnPage(o.view(), o.centreOf({b, i}));
            if (!o.scene()->selectedRefs().isEmpty())
                ++selected;
        }
    // The count is of clicks that left any selection, not a check that the clicked object itself
    // was the one selected.
    EXPECT_EQ(selected, objects); // every click selected something
    EXPECT_EQ(o.doc()->undoStack()->count(), 0);
    EXPECT_FALSE(o.doc()->isModified());
    // Save runs even though nothing changed; the file read back must match the loaded bytes, so
    // clicks alone must leave the template as it was read.
    o.d->action(QStringLiteral("actSave"))->trigger();
    EXPECT_EQ(readAll(o.path), o.original);
}

INSTANTIATE_TEST_SUITE_P(Samples, FactoryStyle,
                         ::testing::Values("Sample_Receipt.fr3", "Sample_Deposit_S.fr3", "Sample_Deposit_T.fr3"));

TEST(DesignerDrag, TheGrabbedObjectSnapsTheOthersKeepTheirOffsetAndTheGridCanBeSwitchedOff)
{
    OpenDesigner o;
    ASSERT_TRUE(o.d->isLoaded());
    // One grid step is 2 mm in page pixels.
    const double grid = 2 * kPxPerMm;
    // two objects whose distance is no whole number of grid steps
    const ObjectRef bill = findRef(o.doc(), QStringLiteral("mBillCode"));
    ASSERT_TRUE(bill.isValid());
    // std::remainder gives another object's signed offset from mBillCode modulo the grid, in
    // (-grid/2, grid/2]: a distance of 2.3 steps gives 0.3 steps. An object more than 0.5 px off
    // on both axes could not land on the grid by keeping its offset, so its move shows whether it
    // was snapped.
    auto offGrid = [&](const ReportObject &x) {
        return QPointF(std::remainder(x.left - o.doc()->object(bill)->left, grid),
                       std::remainder(x.top - o.doc()->object(bill)->top, grid));
    };
    ObjectRef title;
    // Takes the first object in mBillCode's band that is off grid on both axes; despite its name
    // it need not be the Title.
    for (int i = 0; i < o.doc()->band(bill.band)->objects.size() && !title.isValid(); ++i) {
        const QPointF off = offGrid(o.doc()->band(bill.band)->objects[i]);
        if (std::abs(off.x()) > 0.5 && std::abs(off.y()) > 0.5)
            title = {bill.band, i};
    }
    ASSERT_TRUE(title.isValid());
    const QPointF billAt(o.doc()->object(bill)->left, o.doc()->object(bill)->top);
    const QPointF titleAt(o.doc()->object(title)->left, o.doc()->object(title)->top);
    o.scene()->selectRefs({bill, title});
    settle();
    // Only the grabbed object is dragged; the second selected object moves with it.
    dragOnPage(o.view(), o.centreOf(bill), o.centreOf(bill) + QPointF(13, 5));
    const QPointF billNow(o.doc()->object(bill)->left, o.doc()->object(bill)->top);
    // The grabbed object ends on a whole grid step on both axes, whatever its start and the 13,5
    // px drag.
    EXPECT_NEAR(std::fmod(billNow.x(), grid), 0, 0.01);
    EXPECT_NEAR(std::fmod(billNow.y(), grid), 0, 0.01);
    const QPointF moved = billNow - billAt;
    // The other object moves by the same delta as the grabbed one, so it keeps its off-grid
    // distance instead of snapping on its own.
    EXPECT_NEAR(o.doc()->object(title)->left, titleAt.x() + moved.x(), 0.01);
    EXPECT_NEAR(o.doc()->object(title)->top, titleAt.y() + moved.y(), 0.01);
    // The move of both objects is one undo step.
    EXPECT_EQ(o.doc()->undoStack()->count(), 1);

    // 网格 off: a drag moves by exactly what the mouse moved
    QAction *snap = o.d->action(QStringLiteral("actSnap"));
    // actSnap must be a checkable toggle; triggering it once turns snapping off, as the next line
    // checks.
    ASSERT_TRUE(snap && snap->isCheckable());
    snap->trigger();
    EXPECT_FALSE(o.scene()->snapToGrid());
    o.scene()->selectRefs({bill});
    settle();
    dragOnPage(o.view(), o.centreOf(bill), o.centreOf(bill) + QPointF(-7, 3));
    // With snapping off, the expected position is the previous one moved by exactly the -7,3
    // passed to dragOnPage.
    EXPECT_NEAR(o.doc()->object(bill)->left, billNow.x() - 7, 0.01);
    EXPECT_NEAR(o.doc()->object(bill)->top, billNow.y() + 3, 0.01);
}

namespace {

// Rounds to the nearest multiple of the 2 mm grid: 1.4 steps gives 1 step, 1.6 gives 2.
double onGrid(double v)
{
    const double grid = 2 * kPxPerMm;
    return std::round(v / grid) * grid;
}

// New objects are expected at the end of their band's list. The band must not be empty.
const ReportObject &lastObject(const DesignerDocument *doc, int band)
{
    return doc->band(band)->objects.last();
}

} // namespace

TEST(DesignerTools, ATextLineOrRectangleIsPlacedWhereTheClerkClicksOrDrags)
{
    OpenDesigner o;
    ASSERT_TRUE(o.d->isLoaded());
    const int header = bandOfKind(o.doc(), BandKind::PageHeader);
    const int n = int(o.doc()->band(header)->objects.size());
    // Offsets below are measured from the page header band's top-left corner, so expected
    // positions are onGrid of the offsets themselves.
    const QPointF origin = o.scene()->bandArea(header).topLeft();
    const ObjectRef title = findRef(o.doc(), QStringLiteral("Title"));
    const ReportObject titleBefore = *o.doc()->object(title);

    // 文本: the tool waits for a click and puts the text there
    o.d->action(QStringLiteral("actAddText"))->trigger();
    settle();
    // Triggering a tool only arms it; nothing is added until the page is clicked.
    EXPECT_EQ(o.doc()->band(header)->objects.size(), n);
    clickOnPage(o.view(), origin + QPointF(301, 41));
    ASSERT_EQ(o.doc()->band(header)->objects.size(), n + 1);
    EXPECT_EQ(lastObject(o.doc(), header).kind, ObjectKind::Memo);
    EXPECT_NEAR(lastObject(o.doc(), header).left, onGrid(301), 0.01);
    EXPECT_NEAR(lastObject(o.doc(), header).top, onGrid(41), 0.01);
    // the tool was used once: the next click only selects
    clickOnPage(o.view(), origin + QPointF(700, 90));
    EXPECT_EQ(o.doc()->band(header)->objects.size(), n + 1);

    // 矩形: a drag over other objects gives the rectangle dragged, and moves nothing
    o.d->action(QStringLiteral("actAddRect"))->trigger();
    // Each corner is snapped on its own, so the width is onGrid(450) - onGrid(330) rather than the
    // snapped drag length.
    dragOnPage(o.view(), origin + QPointF(330, 8), origin + QPointF(450, 60));
    ASSERT_EQ(o.doc()->band(header)->objects.size(), n + 2);
    const ReportObject rect = lastObject(o.doc(), header);
    EXPECT_EQ(rect.kind, ObjectKind::Shape);
    EXPECT_NEAR(rect.left, onGrid(330), 0.01);
    EXPECT_NEAR(rect.top, onGrid(8), 0.01);
    EXPECT_NEAR(rect.width, onGrid(450) - onGrid(330), 0.01);
    EXPECT_NEAR(rect.height, onGrid(60) - onGrid(8), 0.01);
    // The drag started over existing objects, yet the Title must stay put: the armed tool takes
    // the drag instead of moving what lies beneath it.
    EXPECT_EQ(o.doc()->object(title)->left, titleBefore.left);
    EXPECT_EQ(o.doc()->object(title)->top, titleBefore.top);

    // 线条: a drag mostly downward gives a vertical line
    o.d->action(QStringLiteral("actAddLine"))->trigger();
    // The drag is 4 px across and 64 px down; the tool takes the larger direction and makes a
    // vertical line of width 0.
    dragOnPage(o.view(), origin + QPointF(600, 6), origin + QPointF(604, 70));
    ASSERT_EQ(o.doc()->band(header)->objects.size(), n + 3);
    const ReportObject line = lastObject(o.doc(), header);
    EXPECT_EQ(line.kind, ObjectKind::Line);
    EXPECT_EQ(line.width, 0);
    EXPECT_NEAR(line.left, onGrid(600), 0.01);
    EXPECT_NEAR(line.height, onGrid(70) - onGrid(6), 0.01);

    // Esc puts an armed tool away
    o.d->action(QStringLiteral("actAddText"))->trigger();
    // Esc disarms the tool, so the click that follows adds nothing.
    QTest::keyClick(o.view()->viewport(), Qt::Key_Escape);
    clickOnPage(o.view(), origin + QPointF(150, 80));
    EXPECT_EQ(o.doc()->band(header)->objects.size(), n + 3);
    // Three undo steps, one per added object; selecting clicks and Esc add none.
    EXPECT_EQ(o.doc()->undoStack()->count(), 3);
}

TEST(DesignerToolbar, TheButtonsStayWhereTheyAreWhateverTheUndoStepIsCalled)
{
    OpenDesigner o;
    ASSERT_TRUE(o.d->isLoaded());
    auto *bar = o.d->findChild<QToolBar *>();
    ASSERT_NE(bar, nullptr);
    // The layout is activated first so the geometries reflect any caption change before they are
    // read; actions without a widget are skipped.
    auto places = [&] {
        bar->layout()->activate();
        QList<QRect> out;
        for (QAction *a : bar->actions())
            if (QWidget *w = bar->widgetForAction(a))
                out.append(w->geometry());
        return out;
    };
    const QList<QRect> before = places();
    QAction *undo = o.d->action(QStringLiteral("actUndo"));
    ASSERT_NE(undo, nullptr);
    // The undo button's caption is recorded. It must stay the same while the tooltip names the
    // current step.
    const QString caption = bar->widgetForAction(undo)->property("text").toString();

    // a size typed into the property panel
    const ObjectRef bill = findRef(o.doc(), QStringLiteral("mBillCode"));
    // Editing the width spin box makes an undo step whose tooltip mentions the size (大小).
    o.scene()->selectRefs({bill});
    settle();
    auto *width = o.d->propertyPanel()->findChild<QDoubleSpinBox *>(QStringLiteral("width"));
    ASSERT_NE(width, nullptr);
    width->setValue(width->value() + 1);
    settle();
    EXPECT_EQ(places(), before);
    EXPECT_EQ(bar->widgetForAction(undo)->property("text").toString(), caption);
    EXPECT_TRUE(undo->toolTip().contains(QStringLiteral("大小"))) << undo->toolTip().toStdString();

    // a line added with its tool
    o.d->action(QStringLiteral("actAddLine"))->trigger();
    // A single click with the line tool adds a line, as the tooltip naming 添加线条 shows.
    clickOnPage(o.view(), o.scene()->bandArea(bill.band).topLeft() + QPointF(200, 60));
    EXPECT_EQ(places(), before);
    EXPECT_TRUE(undo->toolTip().contains(QStringLiteral("添加线条"))) << undo->toolTip().toStdString();
}

TEST(DesignerFunctions, AnInsertedFunctionWaitsForItsArgumentAndAnEmptyCallIsWarned)
{
    const DataSources fields = fixtures::emptySources();
    // The dialog gets empty field lists and the receipt functions; only the function list is
    // exercised.
    TextEditDialog dlg(QString(), fields, &ReceiptReportFunctions());
    QAction *amtToCn = nullptr;
    // Takes the action whose text starts with AmtToCN; if several match, the last one wins.
    for (QAction *a : dlg.findChildren<QAction *>())
        if (a->text().startsWith(QStringLiteral("AmtToCN")))
            amtToCn = a;
    ASSERT_NE(amtToCn, nullptr);
    amtToCn->trigger();
    EXPECT_EQ(dlg.editor()->toPlainText(), QStringLiteral("[AmtToCN()]"));
    // All label texts are joined, so the check does not depend on which label shows the hint.
    auto status = [&] {
        QStringList all;
        for (QLabel *l : dlg.findChildren<QLabel *>())
            all.append(l->text());
        return all.join(QLatin1Char('\n'));
    };
    EXPECT_TRUE(status().contains(QStringLiteral("AmtToCN"))) << status().toStdString();
    // While the call has no argument the dialog shows a hint mentioning 参数; once an argument is
    // typed the hint goes away.
    EXPECT_TRUE(status().contains(QStringLiteral("参数"))) << status().toStdString();
    // typing goes between the brackets
    dlg.editor()->insertPlainText(QStringLiteral("<frxDBDataset1.\"总金额\">"));
    // The text typed after insertion lands inside the parentheses, so the caret was left between
    // them.
    EXPECT_EQ(dlg.editor()->toPlainText(), QStringLiteral("[AmtToCN(<frxDBDataset1.\"总金额\">)]"));
    EXPECT_FALSE(status().contains(QStringLiteral("参数"))) << status().toStdString();

    // the warnings panel names a call without its argument
    OpenDesigner o;
    ASSERT_TRUE(o.d->isLoaded());
    const ObjectRef house = findRef(o.doc(), QStringLiteral("mHouse"));
    ReportObject changed = *o.doc()->object(house);
    // Three calls: AmtToCN with 0 of 1 arguments, AmtToNum with 1 of 2, and AmtToNum with both;
    // only the first two may be warned.
    changed.text = QStringLiteral("[AmtToCN()] [AmtToNum(2)] [AmtToNum(2, 5)]");
    o.doc()->replaceObject(house, changed, QStringLiteral("文字"));
    const QString all = warningsText(*o.d);
    EXPECT_TRUE(all.contains(QStringLiteral("mHouse：函数 AmtToCN 缺少参数（需要 1 个，写了 0 个）"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("mHouse：函数 AmtToNum 缺少参数（需要 2 个，写了 1 个）"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("写了 2 个"))) << all.toStdString();
}

TEST(DesignerSmallFaults, EnterInTheTextFieldAppliesTheTextAndOpensNoColourDialog)
{
    OpenDesigner o;
    ASSERT_TRUE(o.d->isLoaded());
    const ObjectRef title = o.select(QStringLiteral("Title"));
    auto *text = o.d->propertyPanel()->findChild<QLineEdit *>(QStringLiteral("text"));
    ASSERT_NE(text, nullptr);
    QStringList opened;
    // Every 20 ms the timer closes any modal dialog and records its class, so a stray dialog
    // cannot block the test and is reported in the failure.
    QTimer guard;
    guard.setInterval(20);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            opened.append(QString::fromLatin1(dlg->metaObject()->className()));
            dlg->reject();
        }
    });
    guard.start();
    text->setFocus();
    text->selectAll();
    QTest::keyClicks(text, QStringLiteral("Receipt"));
    QTest::keyClick(text, Qt::Key_Return);
    settle();
    guard.stop();
    EXPECT_TRUE(opened.isEmpty()) << opened.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(o.doc()->object(title)->text, QStringLiteral("Receipt"));
}

TEST(DesignerSmallFaults, DeleteLeavesNothingSelectedAndWorksFromTheObjectList)
{
    OpenDesigner o;
    ASSERT_TRUE(o.d->isLoaded());
    const ObjectRef v = findRef(o.doc(), QStringLiteral("mVoid"));
    const int count = int(o.doc()->band(v.band)->objects.size());
    o.scene()->selectRefs({v});
    // The key event goes straight to the scene, the place that handles Delete on the canvas.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(o.scene(), &del);
    settle();
    EXPECT_EQ(o.doc()->band(v.band)->objects.size(), count - 1);
    // Deleting clears the selection, so the second Delete below finds nothing and the count stays
    // at count - 1.
    EXPECT_TRUE(o.scene()->selectedRefs().isEmpty());
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(o.scene(), &again);
    settle();
    EXPECT_EQ(o.doc()->band(v.band)->objects.size(), count - 1); // a second Delete removes nothing

    // selected in 对象列表, Delete there removes it
    const ObjectRef title = findRef(o.doc(), QStringLiteral("Title"));
    // The Title's ref is looked up after mVoid was removed, so its indices match the current
    // lists.
    QTreeWidget *tree = o.d->structureTree();
    QTreeWidgetItem *item = nullptr;
    // MatchContains may find other items whose text contains Title; the UserRole position (band,
    // object) picks the right one.
    for (QTreeWidgetItem *it : tree->findItems(QStringLiteral("Title"), Qt::MatchContains | Qt::MatchRecursive))
        if (it->data(0, Qt::UserRole).toPoint() == QPoint(title.band, title.object))
            item = it;
    ASSERT_NE(item, nullptr);
    tree->setFocus();
    tree->setCurrentItem(item);
    settle();
    QTest::keyClick(tree, Qt::Key_Delete);
    settle();
    // count - 2 holds only if Title and mVoid are in the same band, since count was taken from
    // mVoid's band.
    EXPECT_EQ(o.doc()->band(title.band)->objects.size(), count - 2);
    EXPECT_FALSE(findRef(o.doc(), QStringLiteral("Title")).isValid());
    EXPECT_TRUE(o.scene()->selectedRefs().isEmpty());
}

TEST(DesignerFonts, TheFamilyBoxOffersInstalledFacesAndRefusesANameOfNone)
{
    OpenDesigner o;
    ASSERT_TRUE(o.d->isLoaded());
    const ObjectRef title = o.select(QStringLiteral("Title"));
    auto *box = o.d->propertyPanel()->findChild<QComboBox *>(QStringLiteral("fontName"));
    ASSERT_TRUE(box && box->lineEdit());
    const QStringList installed = QFontDatabase::families();
    // Each entry's substituted family must be installed, so every entry can be drawn in a real
    // face.
    for (int i = 0; i < box->count(); ++i) // each entry is drawn with an installed face
        EXPECT_TRUE(installed.contains(substituteFamily(box->itemText(i)))) << box->itemText(i).toStdString();
    const QString before = o.doc()->fontOf(title).name;
    box->lineEdit()->setFocus();
    box->lineEdit()->selectAll();
    // 16 names no font family; typing it and pressing Return leaves the name and the box text as
    // they were and adds no undo step.
    QTest::keyClicks(box->lineEdit(), QStringLiteral("16"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    settle();
    EXPECT_EQ(o.doc()->fontOf(title).name, before);
    EXPECT_EQ(box->currentText(), before);
    EXPECT_EQ(o.doc()->undoStack()->count(), 0);
    box->lineEdit()->setText(QStringLiteral("黑体")); // typed (keyClicks takes Latin letters only)
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    settle();
    // A family that is offered is applied, as one undo step.
    EXPECT_EQ(o.doc()->fontOf(title).name, QStringLiteral("黑体"));
    EXPECT_EQ(o.doc()->undoStack()->count(), 1);
}

// Rows that come with the field lists (the longest values lately printed)
// are what the warnings measure the texts against.
TEST(DesignerWarnings, AMemoTooSmallForTheLongestValueLatelyPrintedIsWarned)
{
    DataSources fields = fixtures::sources(fixtures::r1());
    // The header dataset's first row stands for the longest values printed lately; the warnings
    // measure memo texts against it.
    ReportDataset &header = fields.datasets[fields.indexOf(QStringLiteral("frxDBDataset1"))];
    QString remark;
    // The 20-character sentence is repeated until the text is at least 190 long (10 times, 200
    // characters), then cut to 190.
    while (remark.size() < 190)
        remark += QStringLiteral("本月物业费含公共区域照明及电梯维护费用，");
    header.rows[0][header.fieldIndex(QStringLiteral("备注"))] = Value::text(remark.left(190));
    QTemporaryDir dir;
    ReportDesigner d(copySample(dir), fields);
    ASSERT_TRUE(d.isLoaded());
    const QString all = warningsText(d);
    EXPECT_TRUE(all.contains(QStringLiteral("fRemark：文字显示不全"))) << all.toStdString();
    // Memos whose text fits, such as fCapitals, are not listed.
    EXPECT_FALSE(all.contains(QStringLiteral("fCapitals"))) << all.toStdString(); // what fits is not listed
}
