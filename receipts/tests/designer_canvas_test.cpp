// The designer's page shows what prints: a memo's text breaks into the same
// lines on the canvas, at every zoom, as on the printed page (its picture
// and its PDF); a text too long for its box is cut with "…", and red is
// left for names nothing answers.
#include "receipts/report/export.h"
#include "receipts/report/layout.h"
#include "receipts/report/painter.h"
#include "receipts/reportfunctions.h"
#include "receipts/tests/designer_fixture.h"
#include "receipts/ui/designer/propertypanel.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cmath>
#include <gtest/gtest.h>

using namespace report;
using namespace designertest;

namespace {

// The runs of pixel rows inside `r` that hold ink (a dark or coloured
// pixel): the lines of text a person sees there.
int inkLines(const QImage &img, const QRect &r)
{
    int lines = 0;
    bool inLine = false;
    const QRect box = r.intersected(img.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        bool ink = false;
        for (int x = box.left(); x <= box.right() && !ink; ++x) {
            const QColor c = img.pixelColor(x, y);
            ink = qGray(c.rgb()) < 150 || (c.saturation() > 120 && c.value() > 60);
        }
        if (ink && !inLine)
            ++lines;
        inLine = ink;
    }
    return lines;
}

// The red pixels inside `r`.
int redPixels(const QImage &img, const QRect &r)
{
    int n = 0;
    const QRect box = r.intersected(img.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 110 && c.blue() < 110)
                ++n;
        }
    return n;
}

// The lines pdftotext finds inside a rectangle of page 1 (in pt).
int pdfLines(const QString &pdf, const QRectF &pt, QString *error)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) {
        *error = QStringLiteral("pdftotext (poppler-utils) is missing: run scripts/install-deps.sh");
        return -1;
    }
    QProcess p;
    p.start(tool, {QStringLiteral("-bbox-layout"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                   QStringLiteral("1"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        *error = QStringLiteral("pdftotext took too long");
        return -1;
    }
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression line(
        QStringLiteral("<line xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">"));
    int n = 0;
    for (auto it = line.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        const QPointF centre((m.captured(1).toDouble() + m.captured(3).toDouble()) / 2,
                             (m.captured(2).toDouble() + m.captured(4).toDouble()) / 2);
        if (pt.contains(centre))
            ++n;
    }
    return n;
}

// The pixel columns inside `r` that hold ink: how wide what is drawn there is.
int inkColumns(const QImage &img, const QRect &r)
{
    int n = 0;
    const QRect box = r.intersected(img.rect());
    for (int x = box.left(); x <= box.right(); ++x) {
        bool ink = false;
        for (int y = box.top(); y <= box.bottom() && !ink; ++y) {
            const QColor c = img.pixelColor(x, y);
            ink = qGray(c.rgb()) < 150 || (c.saturation() > 120 && c.value() > 60);
        }
        n += ink ? 1 : 0;
    }
    return n;
}

// How far the middle of the ink inside a rectangle lies from the
// rectangle's middle, in rows (a large number when there is no ink). "…"
// set in a low box sits in its middle; dots clipped at the box's edge leave
// their fringe there.
double inkOffCentre(const QImage &img, const QRect &r)
{
    const QRect box = r.intersected(img.rect());
    int first = -1, last = -1;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (qGray(img.pixel(x, y)) < 180) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return first < 0 ? 1e9 : std::abs((first + last) / 2.0 - (box.top() + box.bottom()) / 2.0);
}

// The text pdftotext finds inside a rectangle of page 1 (in pt).
QString pdfTextIn(const QString &pdf, const QRectF &pt, QString *error)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) {
        *error = QStringLiteral("pdftotext (poppler-utils) is missing: run scripts/install-deps.sh");
        return {};
    }
    const QRect area = pt.toAlignedRect();
    QProcess p;
    p.start(tool, {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                   QStringLiteral("-x"), QString::number(area.x()), QStringLiteral("-y"), QString::number(area.y()),
                   QStringLiteral("-W"), QString::number(area.width()), QStringLiteral("-H"), QString::number(area.height()),
                   pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        *error = QStringLiteral("pdftotext took too long");
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The designer's template prepared as it prints (into `rep`) and the named
// object as drawn on its first page; null when it is not there.
const DrawItem *printedObject(const DesignerDocument *doc, const QString &name, PreparedReport &rep)
{
    if (!prepareReport(doc->tmpl(), fixtures::emptySources(), &ReceiptReportFunctions(), rep, true) || rep.pages.isEmpty())
        return nullptr;
    for (const DrawItem &it : rep.pages.first().items)
        if (it.object->name == name)
            return &it;
    return nullptr;
}

// What the canvas of a designer shows, and where `ref`'s box is in it.
QImage canvasShot(const OpenDesigner &o, const ObjectRef &ref, QRect *box)
{
    o.scene()->clearSelection();
    ObjectItem *item = o.scene()->itemFor(ref);
    o.view()->ensureVisible(item, 40, 40);
    settle();
    const QRectF sceneRect = item->mapToScene(item->objectRect()).boundingRect();
    *box = o.view()->mapFromScene(sceneRect).boundingRect().adjusted(2, 2, -2, -2);
    return o.view()->viewport()->grab().toImage();
}

// Pictures of the canvas for a person to look at.
QString screenshotDir()
{
    return fixtures::outputDir();
}

} // namespace

// A memo at 9.8 pt shows on the canvas, at 75 %, 100 % and 150 %, the lines
// the printed page's picture (painted as the preview and paper are) and its
// PDF show: a 9 mm memo with two lines' text shows the one that fits
// everywhere (before, the PDF's own faces fitted two while the canvas
// showed one), an 11 mm one two, a longer text three.
TEST(DesignerCanvas, AMemoBreaksIntoTheLinesThePrintedPageShows)
{
    OpenDesigner c;
    ASSERT_TRUE(c.d->isLoaded()) << c.d->loadError().toStdString();
    DesignerDocument *doc = c.d->document();
    // the memo alone in its band, so that what is counted is its text
    ObjectRef remark = findRef(doc, QStringLiteral("mHouse"));
    ASSERT_TRUE(remark.isValid());
    QList<ObjectRef> others;
    for (int i = 0; i < doc->band(remark.band)->objects.size(); ++i)
        if (i != remark.object)
            others.append({remark.band, i});
    doc->removeObjects(others);
    remark = findRef(doc, QStringLiteral("mHouse"));
    // text, box width and height in mm, the lines of the text that fit
    struct Case {
        const char *text;
        double widthMm, heightMm;
        int lines;
    };
    const Case cases[] = {
        {"备注：本月物业费含公共区域照明及电梯维护费用", 40, 9, 1}, // two lines of text, one fits
        {"备注：本月物业费含公共区域照明及电梯维护费用", 40, 11, 2},
        {"收款说明：本月物业费", 40, 9, 1},
        {"备注：本月物业费含公共区域照明及电梯维护费用，水费按表计收", 30, 16, 3},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        SCOPED_TRACE(k.heightMm);
        ReportObject o = *doc->object(remark);
        o.text = QString::fromUtf8(k.text);
        o.left = o.top = 0;
        o.width = k.widthMm * kPxPerMm;
        o.height = k.heightMm * kPxPerMm;
        o.wordWrap = true;
        o.vAlign = VAlign::Top;
        o.parentFont = false;
        o.font = doc->fontOf(remark);
        o.font.height = -13; // 9.8 pt
        o.font.style = 0;
        o.font.color = 0;
        o.frame.typ = 0;
        doc->replaceObject(remark, o, QStringLiteral("文字"));
        settle();

        // the printed page: its picture (the preview paints the same way) and its PDF
        PreparedReport rep;
        const DrawItem *printed = printedObject(doc, QStringLiteral("mHouse"), rep);
        ASSERT_NE(printed, nullptr);
        const QImage page = renderPage(rep.pages.first(), 192);
        const QRect pageBox = QRectF(printed->rect.topLeft() * 2, printed->rect.size() * 2).toAlignedRect().adjusted(2, 2, -2, -2);
        const int onPaper = inkLines(page, pageBox);
        EXPECT_EQ(onPaper, k.lines);
        const QString pdf = c.dir.filePath(QStringLiteral("page.pdf"));
        ASSERT_TRUE(exportReport(rep, ExportFormat::Pdf, pdf).ok);
        QString error;
        const QRectF pt(printed->rect.topLeft() * 0.75, printed->rect.size() * 0.75);
        EXPECT_EQ(pdfLines(pdf, pt, &error), k.lines) << error.toStdString();

        for (int zoom : {75, 100, 150}) {
            c.d->setZoomPercent(zoom);
            settle();
            QRect box;
            const QImage shot = canvasShot(c, remark, &box);
            EXPECT_EQ(inkLines(shot, box), onPaper) << "at " << zoom << " %";
            if (k.heightMm == 9 && k.lines == 1 && QString::fromUtf8(k.text).size() > 20 && zoom != 150)
                shot.copy(box.adjusted(-40, -30, 40, 30))
                    .save(screenshotDir() + QStringLiteral("/designer-memo-9mm-%1.png").arg(zoom));
        }
        c.d->setZoomPercent(100);
    }
}

// The void mark of the receipt style prints red "作废" on a voided receipt;
// on the canvas its expression is not what prints, so it is drawn in the
// expression colour, cut with "…" where it does not fit. A name nothing
// answers is the one thing drawn red.
TEST(DesignerCanvas, AnExpressionIsCutWithAnEllipsisAndRedOnlyForAnUnknownName)
{
    OpenDesigner c;
    ASSERT_TRUE(c.d->isLoaded());
    c.d->setZoomPercent(100);
    settle();
    DesignerDocument *doc = c.d->document();
    const ObjectRef mark = findRef(doc, QStringLiteral("mVoid"));
    ASSERT_TRUE(mark.isValid());
    ASSERT_EQ(doc->fontOf(mark).color, 255) << "the void mark prints red";
    QRect box;
    QImage shot = canvasShot(c, mark, &box);
    shot.copy(box.adjusted(-60, -40, 200, 60)).save(screenshotDir() + QStringLiteral("/designer-void-mark.png"));
    c.d->grab().save(screenshotDir() + QStringLiteral("/designer-window.png"));
    EXPECT_EQ(redPixels(shot, box), 0);
    EXPECT_GT(inkLines(shot, box), 0);

    // what the canvas draws: the expression shortened and cut with "…"
    const ReportObject &o = *doc->object(mark);
    QImage alone(int(o.width), int(o.height), QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        QPainter p(&alone);
        TextMarks marks;
        marks.ranges.append({0, 14, QColor(0x1E, 0x5F, 0xB0)});
        paintObject(p, o, doc->fontOf(mark), QRectF(0, 0, o.width, o.height), QStringLiteral("[IIF(作废人 <> '', '作废', '')]"),
                    &marks);
    }
    EXPECT_EQ(redPixels(alone, alone.rect()), 0);

    // a name nothing answers is red
    ReportObject bad = o;
    bad.text = QStringLiteral("[frxDBDataset1.\"没有这个字段\"]");
    bad.font = doc->fontOf(mark);
    bad.font.color = 0;
    bad.parentFont = false;
    doc->replaceObject(mark, bad, QStringLiteral("文字"));
    settle();
    shot = canvasShot(c, mark, &box);
    shot.copy(box.adjusted(-60, -40, 200, 60)).save(screenshotDir() + QStringLiteral("/designer-unknown-name.png"));
    EXPECT_GT(redPixels(shot, box), 20);
}

// The text the designer draws for a memo too long for its box ends in "…"
// on its last whole line, and a text that fits is drawn whole.
TEST(DesignerCanvas, ATextTooLongForItsBoxEndsWithAnEllipsis)
{
    ReportObject o;
    o.width = 113.39;
    o.height = 34.02;
    o.hAlign = HAlign::Center;
    o.vAlign = VAlign::Center;
    FontSpec f;
    f.name = QStringLiteral("宋体");
    f.height = -21;
    f.style = FontBold;
    TextMarks marks;
    const QString text = QStringLiteral("[IIF(作废人 <> '', '作废', '')]");
    marks.ranges.append({0, int(text.size()), QColor(0x1E, 0x5F, 0xB0)});
    auto draw = [&](const QString &t, const TextMarks *m) {
        QImage img(int(o.width), int(o.height), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        paintObject(p, o, f, QRectF(0, 0, o.width, o.height), t, m);
        return img;
    };
    // the cut text ends with "…": drawn like the prefix with one, unlike without
    const QImage cut = draw(text, &marks);
    const QImage printed = draw(text, nullptr);
    EXPECT_NE(cut, printed);
    bool matched = false;
    for (int n = 1; n < text.size() && !matched; ++n) {
        TextMarks m;
        m.ranges.append({0, n + 1, QColor(0x1E, 0x5F, 0xB0)});
        matched = draw(text.left(n) + QChar(0x2026), &m) == cut;
    }
    EXPECT_TRUE(matched);
    // a text that fits is drawn as it stands
    const QString shortText = QStringLiteral("作废");
    TextMarks none;
    EXPECT_EQ(draw(shortText, &none), draw(shortText, nullptr));
}

void lowBoxShowsTheEllipsis(int fontPx);

// A memo made lower than one line of its text (its height typed into the
// property panel: 3 mm, at the sample's 10 pt and at 12 pt) shows "…" where
// its text would be, on the canvas, on the printed page's picture and in its
// PDF: no glyph cut through, and no cut text in the PDF.
TEST(DesignerCanvas, ABoxLowerThanOneLineShowsTheEllipsis)
{
    for (int fontPx : {0, 16}) {
        SCOPED_TRACE(fontPx);
        lowBoxShowsTheEllipsis(fontPx);
    }
}

void lowBoxShowsTheEllipsis(int fontPx)
{
    OpenDesigner c;
    ASSERT_TRUE(c.d->isLoaded()) << c.d->loadError().toStdString();
    DesignerDocument *doc = c.d->document();
    const ObjectRef house = findRef(doc, QStringLiteral("mHouse"));
    ASSERT_TRUE(house.isValid());
    ReportObject plain = *doc->object(house);
    plain.frame.typ = 0; // only the text is inked
    plain.hAlign = HAlign::Left;
    if (fontPx) {
        plain.font = doc->fontOf(house);
        plain.font.height = -fontPx;
        plain.parentFont = false;
    }
    doc->replaceObject(house, plain, QStringLiteral("边框"));
    c.select(QStringLiteral("mHouse"));
    auto *height = c.d->propertyPanel()->findChild<QDoubleSpinBox *>(QStringLiteral("height"));
    ASSERT_NE(height, nullptr);
    QTest::mouseClick(height, Qt::LeftButton, {}, QPoint(8, height->height() / 2));
    height->selectAll();
    QTest::keyClicks(height, QStringLiteral("3"));
    QTest::keyClick(height, Qt::Key_Return);
    settle();
    const ReportObject &o = *doc->object(house);
    ASSERT_NEAR(o.height, 3 * kPxPerMm, 0.5);
    const FontSpec font = doc->fontOf(house);
    // "…" is about one em wide; the text cut through spans its box
    const int ellipsisWidth = 2 * std::abs(font.height);
    ASSERT_GT(o.width, 4 * ellipsisWidth);

    QRect box;
    const QImage shot = canvasShot(c, house, &box);
    box.adjust(0, -2, 0, 2); // the box's whole height (its light outline is no ink)
    shot.copy(box.adjusted(-40, -30, 200, 30))
        .save(screenshotDir() + QStringLiteral("/designer-low-memo%1.png").arg(fontPx ? QStringLiteral("-12pt") : QString()));
    EXPECT_GT(inkColumns(shot, box), 0) << "the ellipsis shows";
    EXPECT_LE(inkOffCentre(shot, box), 2) << "its dots in the box's middle, not clipped at its edge";
    EXPECT_LE(inkColumns(shot, box), ellipsisWidth) << "nothing but the ellipsis";

    PreparedReport rep;
    const DrawItem *printed = printedObject(doc, QStringLiteral("mHouse"), rep);
    ASSERT_NE(printed, nullptr);
    const QImage page = renderPage(rep.pages.first(), 96);
    const QRect pageBox = printed->rect.toAlignedRect().adjusted(1, 1, -1, -1);
    page.copy(pageBox.adjusted(-40, -30, 200, 30)).save(screenshotDir() + QStringLiteral("/printed-low-memo.png"));
    EXPECT_GT(inkColumns(page, pageBox), 0);
    EXPECT_LE(inkOffCentre(page, pageBox), 2);
    EXPECT_LE(inkColumns(page, pageBox), ellipsisWidth);
    const QString pdf = c.dir.filePath(QStringLiteral("low.pdf"));
    ASSERT_TRUE(exportReport(rep, ExportFormat::Pdf, pdf).ok);
    QString error;
    // the mark's glyph box reaches below the low box (its dots sit in the
    // box, its baseline under it): read down to one em under the box
    const QRectF pt(printed->rect.topLeft() * 0.75,
                    QSizeF(printed->rect.width(), printed->rect.height() + std::abs(font.height)) * 0.75);
    const QString inBox = pdfTextIn(pdf, pt, &error);
    EXPECT_TRUE(inBox.startsWith(QChar(0x2026))) << inBox.toStdString() << error.toStdString();
    EXPECT_FALSE(inBox.contains(QStringLiteral("门牌号"))) << inBox.toStdString();
}
