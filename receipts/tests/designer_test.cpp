// The report designer driven like a clerk would: drag, font, field drop, a
// line, page setup; save and reload; undo everything gives the file back.
#include "receipts/report/templateio.h"
#include "receipts/tests/designer_fixture.h"
#include "receipts/testing/fixtures.h"
#include "receipts/ui/designer/designerscene.h"
#include "receipts/ui/designer/pagesetupdialog.h"
#include "receipts/ui/designer/propertypanel.h"
#include "receipts/ui/designer/reportdesigner.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsView>
#include <QListWidget>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace report;

using namespace designertest;

TEST(Designer, AClerksFiveEditsReachTheFileAndUndoingThemGivesItBackByteForByte)
{
    // The sample is copied into a temporary folder so that saving never touches the factory file,
    // and the final byte comparison reads this same copy.
    QTemporaryDir dir;
    const QString path = copySample(dir);
    // These are the bytes before any edit. They are compared with the file after the five undos
    // and a second save at the end of the test.
    const QByteArray original = readAll(path);
    ReportDesigner d(path, fixtures::emptySources());
    ASSERT_TRUE(d.isLoaded()) << d.loadError().toStdString();
    d.resize(1360, 860);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.setZoomPercent(100); // the drag below is in page pixels
    DesignerDocument *doc = d.document();
    DesignerScene *scene = d.scene();
    QGraphicsView *view = d.view();

    // 1. drag mBillCode by (+13, +5) px: it lands on the 2 mm grid
    const ObjectRef bill = findRef(doc, QStringLiteral("mBillCode"));
    ASSERT_TRUE(bill.isValid());
    ObjectItem *item = scene->itemFor(bill);
    ASSERT_NE(item, nullptr);
    // Centring on the item puts its middle inside the viewport, so the press below lands on the
    // object and not on empty page.
    view->centerOn(item);
    const QPoint start = view->mapFromScene(item->mapToScene(item->objectRect().center()));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
    // Integer division gives the intermediate offsets: i = 1..4 yields (3,1), (6,2), (9,3),
    // (13,5). The last move and the release therefore agree on the full (13,5).
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(view->viewport(), start + QPoint(13 * i / 4, 5 * i / 4));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, start + QPoint(13, 5));
    settle();
    // One grid step is 2 mm in page pixels. Positions are checked as whole multiples of it: 80
    // steps for 160 mm and 2 steps for 4 mm.
    const double grid = 2 * kPxPerMm;
    ASSERT_NEAR(doc->object(bill)->left, 80 * grid, 0.01); // 589.6 + 13 -> 160 mm
    ASSERT_NEAR(doc->object(bill)->top, 2 * grid, 0.01);   // 7.6 + 5 -> 4 mm

    // 2. its font to 12 pt bold in the property panel
    scene->selectRefs({bill});
    settle();
    // The panel's widgets are found by object name and act on the selection made just above, which
    // is why mBillCode is selected first.
    auto *size = d.propertyPanel()->findChild<QDoubleSpinBox *>(QStringLiteral("fontSize"));
    auto *bold = d.propertyPanel()->findChild<QToolButton *>(QStringLiteral("fontBold"));
    ASSERT_TRUE(size && bold);
    size->setValue(12);
    bold->click();
    settle();
    // For 12 pt the stored height is the negative value -16, and the same value is checked again
    // in the reloaded file.
    EXPECT_EQ(doc->object(bill)->font.height, -16);
    EXPECT_TRUE(doc->object(bill)->font.style & FontBold);

    // 3. the field 门牌号 dropped onto the page header
    const int header = bandOfKind(doc, BandKind::PageHeader);
    const int before = int(doc->band(header)->objects.size());
    // The drop target is 300 px right of and 60 px below the header band's top-left corner, inside
    // the page header, where the drop should add the new object.
    const QPointF target = scene->bandArea(header).topLeft() + QPointF(300, 60);
    view->ensureVisible(QRectF(target, QSizeF(10, 10)));
    const QPoint at = view->mapFromScene(target);
    // The events are sent synchronously, so this mime data outlives all three of them; it is
    // deleted only after the drop has been handled.
    auto *mime = new QMimeData;
    // The payload is the dataset name, a tab and the field name, in UTF-8. The drop turns it into
    // the bracketed dataset."field" text checked below.
    mime->setData(DesignerScene::kFieldMime, QStringLiteral("frxDBDataset1\t门牌号").toUtf8());
    // Enter, move and drop are sent in the order a real drag delivers them, all at the same
    // viewport point.
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    delete mime;
    settle();
    ASSERT_EQ(doc->band(header)->objects.size(), before + 1);
    EXPECT_EQ(doc->band(header)->objects.last().text, QStringLiteral("[frxDBDataset1.\"门牌号\"]"));

    // 4. a horizontal line: the tool, then a click on the page header
    d.action(QStringLiteral("actAddLine"))->trigger();
    // Triggering the tool only arms it; this click places the line at the clicked point in the
    // page header.
    clickOnPage(view, scene->bandArea(header).topLeft() + QPointF(100, 80));
    const Band *hb = doc->band(header);
    ASSERT_EQ(hb->objects.last().kind, ObjectKind::Line);
    // A horizontal line is stored with a height of 0.
    EXPECT_EQ(hb->objects.last().height, 0);

    // 5. page setup 241 x 93, margins 10, through the dialog
    QTimer::singleShot(0, [] {
        auto *dlg = qobject_cast<PageSetupDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->findChild<QDoubleSpinBox *>(QStringLiteral("paperWidth"))->setValue(241);
        dlg->findChild<QDoubleSpinBox *>(QStringLiteral("paperHeight"))->setValue(93);
        for (const char *m : {"leftMargin", "rightMargin", "topMargin", "bottomMargin"})
            dlg->findChild<QDoubleSpinBox *>(QLatin1String(m))->setValue(10);
        dlg->accept();
    });
    // trigger() runs the page setup dialog modally and does not return until it closes. The
    // zero-delay timer queued above fires inside the dialog's event loop, fills in the spin boxes
    // and accepts.
    d.action(QStringLiteral("actPageSetup"))->trigger();
    settle();
    // The accepted values have reached the document, and the star at the end of the window title
    // marks unsaved changes.
    EXPECT_EQ(doc->tmpl().page.paperHeight, 93);
    EXPECT_TRUE(d.windowTitle().endsWith(QStringLiteral("*")));

    // save, reload: all five changes are in the file
    d.action(QStringLiteral("actSave"))->trigger();
    // Saving clears the star. The file is then read back through loadTemplate, apart from the open
    // designer.
    EXPECT_FALSE(d.windowTitle().endsWith(QStringLiteral("*")));
    LoadResult back = loadTemplate(path);
    ASSERT_TRUE(back.ok()) << back.error.toStdString();
    const ReportObject *b = back.tmpl.findObject(QStringLiteral("mBillCode"));
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(b->left, 80 * grid, 0.01);
    EXPECT_NEAR(b->top, 2 * grid, 0.01);
    EXPECT_EQ(b->font.height, -16);
    // After the font edit the object no longer takes its parent's font, so the font saved with it
    // is its own.
    EXPECT_FALSE(b->parentFont);
    EXPECT_TRUE(b->font.style & FontBold);
    // The loop overwrites on each match, so the last page header band of the reloaded template is
    // the one kept.
    const Band *backHeader = nullptr;
    for (const Band *x : back.tmpl.bands())
        if (x->kind == BandKind::PageHeader)
            backHeader = x;
    ASSERT_NE(backHeader, nullptr);
    // The field was added before the line, so the field is second to last and the line is last.
    EXPECT_EQ(backHeader->objects[backHeader->objects.size() - 2].text, QStringLiteral("[frxDBDataset1.\"门牌号\"]"));
    EXPECT_EQ(backHeader->objects.last().kind, ObjectKind::Line);
    EXPECT_EQ(back.tmpl.page.paperWidth, 241);
    EXPECT_EQ(back.tmpl.page.paperHeight, 93);
    EXPECT_EQ(back.tmpl.page.leftMargin, 10);
    EXPECT_EQ(back.tmpl.page.bottomMargin, 10);
    // 221 mm is the paper width of 241 less the left and right margins of 10 each.
    EXPECT_NEAR(backHeader->width, 221 * kPxPerMm, 0.01); // bands follow the body width

    // undo the five edits and save: the file is the original again
    EXPECT_EQ(doc->undoStack()->count(), 5);
    // Five undo steps cover the edits above. Undoing exactly that many and saving must write the
    // original bytes, so an edit that left no step, or two steps, would show up in the comparison.
    for (int i = 0; i < 5; ++i)
        d.action(QStringLiteral("actUndo"))->trigger();
    settle();
    d.action(QStringLiteral("actSave"))->trigger();
    // Byte equality shows that saving a template with every edit undone writes it exactly as it
    // was read.
    EXPECT_EQ(readAll(path), original);
}

TEST(Designer, ArrowNudgesMergeAndDeleteRemovesAndTheStructureMarksTheTitle)
{
    QTemporaryDir dir;
    const QString path = copySample(dir);
    ReportDesigner d(path, fixtures::emptySources());
    ASSERT_TRUE(d.isLoaded());
    d.show();
    DesignerDocument *doc = d.document();
    const ObjectRef title = findRef(doc, QStringLiteral("Title"));
    d.scene()->selectRefs({title});
    const double left = doc->object(title)->left;
    // Three Right presses are sent to the scene, and each nudges the selected object by one page
    // pixel.
    for (int i = 0; i < 3; ++i) {
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(d.scene(), &right);
    }
    EXPECT_NEAR(doc->object(title)->left, left + 3, 1e-9);
    // The three nudges merge into a single undo step.
    EXPECT_EQ(doc->undoStack()->count(), 1);
    // The structure tree must hold, anywhere in its hierarchy, an entry containing 抬头 whose first
    // column also names Title.
    bool marked = false;
    for (QTreeWidgetItem *it : d.structureTree()->findItems(QStringLiteral("抬头"), Qt::MatchContains | Qt::MatchRecursive))
        marked = marked || it->text(0).contains(QStringLiteral("Title"));
    EXPECT_TRUE(marked);
    const int count = int(doc->band(title.band)->objects.size());
    d.scene()->selectRefs({findRef(doc, QStringLiteral("mVoid"))});
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(d.scene(), &del);
    // Delete removes the selected mVoid from Title's band, leaving one object fewer there.
    EXPECT_EQ(doc->band(title.band)->objects.size(), count - 1);
    doc->undoStack()->setClean(); // close without the save question
}

TEST(Designer, RefusesAnUnreadableFileAndWarnsAboutUnknownNamesAndScripts)
{
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.fr3"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // These bytes are not a template of the expected format, so loading must fail.
    f.write("<html/>");
    f.close();
    ReportDesigner refused(bad, fixtures::emptySources());
    EXPECT_FALSE(refused.isLoaded());
    // Only the start of the refusal message is checked.
    EXPECT_TRUE(refused.loadError().startsWith(QStringLiteral("样式文件格式错误！")));

    const QString path = copySample(dir);
    LoadResult r = loadTemplate(path);
    // A script is added, and a memo text that names the unknown field 没有这个 and the unknown
    // function Nope. Each of the three must produce a warning when the designer opens the saved
    // copy.
    r.tmpl.scriptText = QStringLiteral("begin mHouse.Visible := False; end.");
    r.tmpl.findObject(QStringLiteral("mHouse"))->text = QStringLiteral("[frxDBDataset1.\"没有这个\"][Nope(1)]");
    ASSERT_TRUE(saveTemplate(r.tmpl, path));
    ReportDesigner d(path, fixtures::emptySources());
    ASSERT_TRUE(d.isLoaded());
    const QString all = warningsText(d);
    EXPECT_TRUE(all.contains(QStringLiteral("此样式包含脚本，脚本不会执行"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("没有这个"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Nope"))) << all.toStdString();
}

TEST(Designer, WarningsPanelListsWhatIsKeptButNotPrinted)
{
    ReportDesigner d(fixtures::templateFile(QStringLiteral("kept_not_printed.fr3")), fixtures::emptySources());
    ASSERT_TRUE(d.isLoaded()) << d.loadError().toStdString();
    // Each listed name belongs to a part of this template that the designer keeps but does not
    // print, and each must appear in the warnings panel.
    const QString all = warningsText(d);
    for (const char *n : {"Loose", "GroupHeader1", "Table1", "Child1", "SubdetailData1", "Columns", "Page2", "Dialog1", "mHtml"})
        EXPECT_TRUE(all.contains(QLatin1String(n))) << n << "\n" << all.toStdString();
    // This template has no script, so no script warning may appear.
    EXPECT_FALSE(all.contains(QStringLiteral("脚本"))) << all.toStdString();
}

TEST(Designer, ScreenshotWithTheReceiptSample)
{
    QTemporaryDir dir;
    const QString path = copySample(dir);
    // Besides the empty sources, a function returning sources built from the r1 fixture rows is
    // also passed.
    ReportDesigner d(path, fixtures::emptySources(), nullptr,
                     [] { return fixtures::sources(fixtures::r1()); });
    ASSERT_TRUE(d.isLoaded());
    d.resize(1360, 860);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.scene()->selectRefs({findRef(d.document(), QStringLiteral("fTotal"))});
    settle();
    // The picture goes to the fixtures' output folder for a person to look at; only the success of
    // the save is checked.
    EXPECT_TRUE(d.grab().save(fixtures::outputDir() + QStringLiteral("/designer.png")));
}

TEST(Designer, ALinesFieldOnTheLinesBandBringsItsCaptionIntoTheColumnHeader)
{
    QTemporaryDir dir;
    ReportDesigner d(copySample(dir), fixtures::emptySources());
    ASSERT_TRUE(d.isLoaded());
    DesignerDocument *doc = d.document();
    const int data = bandOfKind(doc, BandKind::MasterData);
    const int header = bandOfKind(doc, BandKind::Header);
    const int n = int(doc->band(header)->objects.size());
    // dropField is called directly, skipping the mouse, with a point 40 px right of and 2 px below
    // the master data band's top-left corner.
    const ObjectRef ref = d.scene()->dropField(QStringLiteral("frxDBDataset2"), QStringLiteral("电费倍率"),
                                               d.scene()->bandArea(data).topLeft() + QPointF(40, 2));
    ASSERT_TRUE(ref.isValid());
    EXPECT_EQ(doc->object(ref)->text, QStringLiteral("[frxDBDataset2.\"电费倍率\"]"));
    // Dropping a lines field onto the data band also adds its caption to the column header band at
    // the same left. Both additions together form one undo step.
    ASSERT_EQ(doc->band(header)->objects.size(), n + 1);
    EXPECT_EQ(doc->band(header)->objects.last().text, QStringLiteral("电费倍率"));
    EXPECT_EQ(doc->band(header)->objects.last().left, doc->object(ref)->left);
    EXPECT_EQ(doc->undoStack()->count(), 1);
    doc->undoStack()->setClean();
}

TEST(Designer, AlignToolsCopyPasteAndPageOrientation)
{
    QTemporaryDir dir;
    ReportDesigner d(copySample(dir), fixtures::emptySources());
    ASSERT_TRUE(d.isLoaded());
    DesignerDocument *doc = d.document();
    const ObjectRef a = findRef(doc, QStringLiteral("d1")), b = findRef(doc, QStringLiteral("d2"));
    d.scene()->selectRefs({a, b});
    d.align(ReportDesigner::Align::SameWidth);
    EXPECT_EQ(doc->object(b)->width, doc->object(a)->width);
    // The objects are already level at the top, so this align changes nothing and adds no undo
    // step; the count below stays at three.
    d.align(ReportDesigner::Align::Top); // already aligned: no undo step
    d.align(ReportDesigner::Align::Left);
    EXPECT_EQ(doc->object(b)->left, doc->object(a)->left);
    const int before = int(doc->band(a.band)->objects.size());
    // Copying both selected objects and pasting adds two objects, each with a name not already
    // used in the band.
    d.copySelection();
    d.paste();
    ASSERT_EQ(doc->band(a.band)->objects.size(), before + 2);
    QStringList names;
    for (const ReportObject &o : doc->band(a.band)->objects)
        names.append(o.name);
    EXPECT_EQ(names.removeDuplicates(), 0);
    // The three steps are same width, left alignment and the paste.
    EXPECT_EQ(doc->undoStack()->count(), 3);
    doc->undoStack()->setClean();

    // The dialog is exercised on its own with the sample's page, which is wider than high (241 ×
    // 140).
    PageSetupDialog dlg(doc->tmpl().page);
    auto *w = dlg.findChild<QDoubleSpinBox *>(QStringLiteral("paperWidth"));
    auto *h = dlg.findChild<QDoubleSpinBox *>(QStringLiteral("paperHeight"));
    // Choosing landscape for a page that is already wider than high keeps the width at 241.
    dlg.findChild<QRadioButton *>(QStringLiteral("landscape"))->setChecked(true); // already wider than high
    EXPECT_EQ(dlg.page().paperWidth, 241);
    // Portrait swaps the two sides to 140 × 241.
    dlg.findChild<QRadioButton *>(QStringLiteral("portrait"))->setChecked(true);
    EXPECT_EQ(w->value(), 140);
    EXPECT_EQ(h->value(), 241);
    auto *preset = dlg.findChild<QComboBox *>(QStringLiteral("preset"));
    // Setting the index does not emit activated, so the signal is emitted by hand to make the
    // dialog apply preset 0.
    preset->setCurrentIndex(0);
    emit preset->activated(0); // A4, portrait
    EXPECT_EQ(dlg.page().paperWidth, 210);
    EXPECT_EQ(dlg.page().paperHeight, 297);
    EXPECT_EQ(dlg.page().paperSize, 9);
}
