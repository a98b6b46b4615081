// gen_navigator_images <folder>
// Draws the pictures of the welcome page (shell/welcome/navigator/images):
// the command tiles of the flow chart, its arrows and the small marks of the
// reminder box. Run once after changing a picture; the PNG files are kept in
// the source tree and built into the program.
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>
#include <functional>

namespace {

// Side of each tile image in pixels; the tile glyphs draw in this 64 box.
constexpr int kTile = 64;        // command tiles
constexpr int kMark = 22;        // reminder marks
constexpr double kStroke = 3.6;  // glyph lines on a tile

using Glyph = std::function<void(QPainter &)>;

// Round caps and joins soften the ends and corners of open paths such as the house roof; marks
// pass a thinner width.
QPen GlyphPen(double width = kStroke)
{
    return QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Filled with transparent, so everything outside the drawn shapes stays see-through in the saved
// PNG.
QImage NewImage(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// A rounded tile in a soft vertical gradient with a white glyph drawn in a
// 64 x 64 box.
QImage Tile(const QColor &top, const QColor &bottom, const Glyph &glyph)
{
    QImage img = NewImage(kTile, kTile);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The body spans x 2 to 62 and y 1 to 61, leaving room below for the shadow, which reaches y
    // 63 at its lowest.
    const QRectF body(2, 1, kTile - 4, kTile - 4);
    // soft shadow under the tile
    for (int i = 3; i >= 1; --i) {
        // Layers go from i 3 to 1: the first has alpha 54, is inset 1.5 px and sits 1 px lower;
        // the last has alpha 18, is inset 0.5 px and sits 2 px lower, so the shadow fades toward
        // its outer edge.
        QColor shadow = bottom.darker(160);
        shadow.setAlpha(18 * i);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawRoundedRect(body.translated(0, 1.0 + (3 - i) * 0.5).adjusted(i * 0.5, i * 0.5, -i * 0.5, 0), 15, 15);
    }
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    p.drawRoundedRect(body, 15, 15);
    // a faint highlight along the top edge
    QLinearGradient shine(body.topLeft(), QPointF(body.left(), body.top() + body.height() / 2));
    // White fades from alpha 60 to nothing over the top half, painted over the fill with the same
    // corners.
    shine.setColorAt(0, QColor(255, 255, 255, 60));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(shine);
    p.drawRoundedRect(body, 15, 15);
    // The brush is cleared so glyph paths are only stroked; a glyph that wants a fill sets its own
    // brush, as BarChart does.
    p.setBrush(Qt::NoBrush);
    p.setPen(GlyphPen());
    glyph(p);
    return img;
}

// A small round mark with a white glyph drawn in a 22 x 22 box.
QImage Mark(const QColor &color, const Glyph &glyph)
{
    QImage img = NewImage(kMark, kMark);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Inset by half a pixel so the antialiased rim stays inside the 22 px image.
    p.drawEllipse(QRectF(0.5, 0.5, kMark - 1, kMark - 1));
    p.setPen(GlyphPen(1.6));
    p.setBrush(Qt::NoBrush);
    glyph(p);
    return img;
}

// An arrow along the flow chart: a rounded shaft and a head, pointing right
// or down.
QImage Arrow(const QColor &color, bool down)
{
    const int len = 44, thick = 20;
    // Both arrows are drawn in a right-pointing frame 44 long and 20 thick; the down one gets a 20
    // x 44 image.
    QImage img = down ? NewImage(thick, len) : NewImage(len, thick);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (down) {
        // Translating by thick and then rotating 90 degrees maps a point (x, y) to (thick - y, x):
        // the shaft at y 10 runs down the middle at x 10, and the tip at x 42 lands at y 42.
        p.translate(thick, 0);
        p.rotate(90);
    }
    p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap));
    // The shaft stops at x 32, inside the head whose base is at x 29, so its round cap is hidden
    // under the head.
    p.drawLine(QPointF(4, thick / 2.0), QPointF(len - 12, thick / 2.0));
    QPainterPath head;
    // Triangle with its tip at x 42, its base at x 29 and a half height of 8.
    head.moveTo(len - 2, thick / 2.0);
    head.lineTo(len - 15, thick / 2.0 - 8);
    head.lineTo(len - 15, thick / 2.0 + 8);
    head.closeSubpath();
    // The 2 px pen with round joins softens the corners of the filled head.
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(color);
    p.drawPath(head);
    return img;
}

// --- glyphs of the tiles (64 x 64 box, content roughly in 16..48) ------------------

void PriceTag(QPainter &p)
{
    QPainterPath tag;
    // The outline has a square corner at top right and a point at the lower left between (16, 33)
    // and (30, 47); the ring near the corner is the hole.
    tag.moveTo(33, 16);
    tag.lineTo(47, 16);
    tag.lineTo(47, 30);
    tag.lineTo(30, 47);
    tag.lineTo(16, 33);
    tag.closeSubpath();
    p.drawPath(tag);
    p.drawEllipse(QPointF(40.5, 22.5), 2.6, 2.6);
    p.drawLine(QPointF(26, 33), QPointF(33, 26));
}

void House(QPainter &p)
{
    QPainterPath roof;
    // The roof stays open; on its slope from (15, 31) to (32, 17) it passes y 26.9 at x 20, where
    // the walls begin at y 27.
    roof.moveTo(15, 31);
    roof.lineTo(32, 17);
    roof.lineTo(49, 31);
    p.drawPath(roof);
    QPainterPath walls;
    walls.moveTo(20, 27);
    walls.lineTo(20, 46);
    walls.lineTo(44, 46);
    walls.lineTo(44, 27);
    p.drawPath(walls);
    // The door is centred at x 32 and stands on the floor line at y 46.
    p.drawRect(QRectF(28.5, 35, 7, 11));
}

void ImportTray(QPainter &p)
{
    // An open tray with a downward arrow whose tip at (32, 37) meets the tray's rim height.
    QPainterPath tray;
    tray.moveTo(16, 37);
    tray.lineTo(16, 46);
    tray.lineTo(48, 46);
    tray.lineTo(48, 37);
    p.drawPath(tray);
    p.drawLine(QPointF(32, 15), QPointF(32, 37));
    QPainterPath head;
    head.moveTo(24, 29);
    head.lineTo(32, 37);
    head.lineTo(40, 29);
    p.drawPath(head);
}

void Receipt(QPainter &p)
{
    QPainterPath paper;
    paper.moveTo(19, 15);
    paper.lineTo(45, 15);
    paper.lineTo(45, 47);
    // torn edge
    for (int i = 0; i < 4; ++i) {
        const double x = 45 - i * 6.5;
        paper.lineTo(x - 3.25, 44);
        paper.lineTo(x - 6.5, 47);
    }
    paper.closeSubpath();
    p.drawPath(paper);
    // A thinner pen for the text lines; the third is shorter, like the end of a paragraph.
    p.setPen(GlyphPen(3));
    p.drawLine(QPointF(25, 23), QPointF(39, 23));
    p.drawLine(QPointF(25, 30), QPointF(39, 30));
    p.drawLine(QPointF(25, 37), QPointF(33, 37));
}

void Magnifier(QPainter &p)
{
    QPainterPath doc;
    // The page outline stays open, ending at (38, 25) and (25, 46), so it stops short of the lens,
    // which spans 28.5 to 43.5 on both axes.
    doc.moveTo(38, 25);
    doc.lineTo(38, 15);
    doc.lineTo(17, 15);
    doc.lineTo(17, 46);
    doc.lineTo(25, 46);
    p.drawPath(doc);
    p.setPen(GlyphPen(3));
    p.drawLine(QPointF(22, 22), QPointF(31, 22));
    p.drawLine(QPointF(22, 29), QPointF(27, 29));
    // The full stroke comes back for the lens; the handle starts near its rim at 45 degrees, since
    // 36 + 7.5 x 0.707 is about 41.3.
    p.setPen(GlyphPen());
    p.drawEllipse(QPointF(36, 36), 7.5, 7.5);
    p.drawLine(QPointF(41.5, 41.5), QPointF(48, 48));
}

void DetailList(QPainter &p)
{
    // The header line at y 25 spans the card's full width; the three rows sit at y 31, 37 and 43,
    // each a dot then a line.
    p.drawRoundedRect(QRectF(15, 16, 34, 32), 4, 4);
    p.setPen(GlyphPen(3));
    p.drawLine(QPointF(15, 25), QPointF(49, 25));
    for (int i = 0; i < 3; ++i) {
        const double y = 31 + i * 6;
        p.drawPoint(QPointF(21, y));
        p.drawLine(QPointF(26, y), QPointF(43, y));
    }
}

void BarChart(QPainter &p)
{
    p.drawLine(QPointF(15, 47), QPointF(49, 47));
    // The bars are filled without a pen; their heights 12, 22 and 28 all end at y 44, three pixels
    // above the baseline.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(18, 32, 7, 12), 1.5, 1.5);
    p.drawRoundedRect(QRectF(28.5, 22, 7, 22), 1.5, 1.5);
    p.drawRoundedRect(QRectF(39, 16, 7, 28), 1.5, 1.5);
    // The brush is reset so the caller's stroke-only state holds after this glyph.
    p.setBrush(Qt::NoBrush);
}

void Gear(QPainter &p)
{
    const QPointF c(32, 32);
    QPainterPath gear;
    // Sixteen segments of pi / 8 each alternate between radius 16.5 for a tooth and 12.5 for a
    // gap; each draws a chord at its radius, and the line joining the segments forms a tooth
    // flank, giving eight teeth with the first centred on angle 0.
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double a0 = (i - 0.5) * M_PI / teeth, a1 = (i + 0.5) * M_PI / teeth;
        const double r = (i % 2 == 0) ? 16.5 : 12.5;
        const QPointF p0 = c + QPointF(std::cos(a0) * r, std::sin(a0) * r);
        const QPointF p1 = c + QPointF(std::cos(a1) * r, std::sin(a1) * r);
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    // The thinner 3 px pen keeps the teeth apart at this size.
    p.setPen(GlyphPen(3));
    p.drawPath(gear);
    p.drawEllipse(c, 5, 5);
}

void Person(QPainter &p)
{
    p.drawEllipse(QPointF(29, 24), 7, 7);
    QPainterPath body;
    body.moveTo(15, 47);
    body.cubicTo(15, 37, 21, 34, 29, 34);
    // The shoulder curve ends at (38, 36.5), before the small gear centred at (42, 42).
    body.cubicTo(33, 34, 36, 35, 38, 36.5);
    p.drawPath(body);
    // a small gear beside the person: "my" settings
    p.setPen(GlyphPen(2.6));
    p.drawEllipse(QPointF(42, 42), 4.5, 4.5);
    // Six spokes, one every 60 degrees, run from radius 6.5 to 8.5, outside the 4.5 ring.
    for (int i = 0; i < 6; ++i) {
        const double a = i * M_PI / 3;
        p.drawLine(QPointF(42 + std::cos(a) * 6.5, 42 + std::sin(a) * 6.5),
                   QPointF(42 + std::cos(a) * 8.5, 42 + std::sin(a) * 8.5));
    }
}

void Printer(QPainter &p)
{
    QPainterPath top;
    // The paper top is open at its base, and the body leaves gaps at x 22 and 42 where the output
    // sheet comes out.
    top.moveTo(22, 26);
    top.lineTo(22, 16);
    top.lineTo(42, 16);
    top.lineTo(42, 26);
    p.drawPath(top);
    QPainterPath body;
    body.moveTo(22, 41);
    body.lineTo(16, 41);
    body.lineTo(16, 26);
    body.lineTo(48, 26);
    body.lineTo(48, 41);
    body.lineTo(42, 41);
    p.drawPath(body);
    p.drawRect(QRectF(22, 35, 20, 13));
    p.setPen(GlyphPen(3));
    // A single dot to the right of the sheet, drawn with the round cap.
    p.drawPoint(QPointF(42.5, 31));
}

// --- glyphs of the reminder marks (22 x 22 box) --------------------------------------

void MarkWallet(QPainter &p)
{
    // The line above the wallet's left corner rises to (14, 5), opening the flap; the dot is the
    // clasp.
    p.drawRoundedRect(QRectF(5.5, 7, 11, 8.5), 1.5, 1.5);
    p.drawLine(QPointF(7, 7), QPointF(14, 5));
    p.drawPoint(QPointF(13.5, 11.2));
}

void MarkPerson(QPainter &p)
{
    // Head and shoulders scaled to the 22 box.
    p.drawEllipse(QPointF(11, 8), 2.8, 2.8);
    QPainterPath body;
    body.moveTo(5.5, 17);
    body.cubicTo(5.5, 13, 8, 12, 11, 12);
    body.cubicTo(14, 12, 16.5, 13, 16.5, 17);
    p.drawPath(body);
}

void MarkBell(QPainter &p)
{
    QPainterPath bell;
    // Four curves form the bell's sides and dome; the short line below is the clapper.
    bell.moveTo(6, 15);
    bell.cubicTo(7.5, 13, 7, 11, 7, 10);
    bell.cubicTo(7, 7, 9, 5.5, 11, 5.5);
    bell.cubicTo(13, 5.5, 15, 7, 15, 10);
    bell.cubicTo(15, 11, 14.5, 13, 16, 15);
    bell.closeSubpath();
    p.drawPath(bell);
    p.drawLine(QPointF(10, 17.5), QPointF(12, 17.5));
}

void MarkContract(QPainter &p)
{
    // A page of 9 x 13 with three text lines, the last one shorter.
    p.drawRoundedRect(QRectF(6.5, 4.5, 9, 13), 1, 1);
    p.drawLine(QPointF(9, 8.5), QPointF(13, 8.5));
    p.drawLine(QPointF(9, 11.5), QPointF(13, 11.5));
    p.drawLine(QPointF(9, 14.5), QPointF(11.5, 14.5));
}

void MarkCake(QPainter &p)
{
    // The cake body, one candle and a filled flame drawn without a pen.
    p.drawRoundedRect(QRectF(5.5, 11, 11, 6), 1, 1);
    p.drawLine(QPointF(11, 11), QPointF(11, 7.5));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(11, 5.3), 1.2, 1.6);
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QGuiApplication is built, so the tool runs where no display is available.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    // Exits 2 for a wrong argument count and 1 for a failure to create or write.
    if (argc != 2) {
        err << "usage: gen_navigator_images <images folder>\n";
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath of "." creates the folder and any missing parents and succeeds when it already
    // exists.
    if (!out.mkpath(QStringLiteral("."))) {
        err << "cannot create " << out.path() << "\n";
        return 1;
    }
    const QColor teal0("#2dd4bf"), teal1("#0f9488");
    const QColor sky0("#38bdf8"), sky1("#0284c7");
    const QColor indigo0("#818cf8"), indigo1("#4f46e5");
    const QColor blue0("#60a5fa"), blue1("#2563eb");
    const QColor green0("#4ade80"), green1("#16a34a");
    const QColor slate0("#94a3b8"), slate1("#475569");
    const QColor amber0("#fbbf24"), amber1("#d97706");
    const QColor violet0("#a78bfa"), violet1("#7c3aed");
    // Every picture is drawn here, before any file is written; save picks PNG from each name's
    // suffix.
    const struct {
        const char *name;
        QImage image;
    } pictures[] = {
        {"sfxm.png", Tile(teal0, teal1, PriceTag)},
        {"yzml.png", Tile(sky0, sky1, House)},
        {"pldrsj.png", Tile(indigo0, indigo1, ImportTray)},
        {"sjkd.png", Tile(blue0, blue1, Receipt)},
        {"djcx.png", Tile(blue0, blue1, Magnifier)},
        {"mxtj.png", Tile(green0, green1, DetailList)},
        {"hztj.png", Tile(green0, green1, BarChart)},
        {"xtsz.png", Tile(slate0, slate1, Gear)},
        {"wdsz.png", Tile(amber0, amber1, Person)},
        {"dypz.png", Tile(violet0, violet1, Printer)},
        {"b_arrow_right.png", Arrow(QColor("#60a5fa"), false)},
        {"b_arrow_bottom.png", Arrow(QColor("#60a5fa"), true)},
        {"g_arrow_right.png", Arrow(QColor("#4ade80"), false)},
        {"g_arrow_bottom.png", Arrow(QColor("#4ade80"), true)},
        {"warn_yjye.png", Mark(QColor("#e8479a"), MarkWallet)},
        {"warn_yztx.png", Mark(QColor("#f97316"), MarkPerson)},
        {"warn_sftx.png", Mark(QColor("#ef4444"), MarkBell)},
        {"warn_httx.png", Mark(QColor("#3b82f6"), MarkContract)},
        {"warn_srtx.png", Mark(QColor("#a855f7"), MarkCake)},
    };
    // Stops at the first file that cannot be saved; the files written before it stay.
    for (const auto &pic : pictures) {
        const QString path = out.filePath(QString::fromLatin1(pic.name));
        if (!pic.image.save(path)) {
            err << "cannot write " << path << "\n";
            return 1;
        }
    }
    return 0;
}
