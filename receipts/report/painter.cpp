#include "receipts/report/painter.h"

#include "receipts/report/fonts.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPolygonF>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace report {

namespace {

struct LaidOut {
    std::unique_ptr<QTextLayout> layout;
    double height = 0;
    double maxWidth = 0;
    // A text may overrun its box by the room its line box holds above and
    // below the letters (2 px at least) and still fit: CJK faces keep a
    // wide one, the ideographs themselves stay within their em square.
    double allowance = 2.0;
    // How many lines, from the first, end within `height` (+ allowance).
    int linesWithin(double height) const
    {
        int n = 0;
        while (n < layout->lineCount() && layout->lineAt(n).rect().bottom() <= height + allowance)
            ++n;
        return n;
    }
};

QString normaliseBreaks(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    t.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return t;
}

LaidOut layoutText(const ReportObject &o, const QFont &font, double width, const QString &text,
                   const TextMarks *marks = nullptr, bool wrap = true)
{
    LaidOut out;
    const QFontMetricsF fm(font);
    out.allowance = std::max(2.0, fm.ascent() + fm.descent() - font.pixelSize());
    out.layout = std::make_unique<QTextLayout>(normaliseBreaks(text), font);
    if (marks) {
        QList<QTextLayout::FormatRange> formats;
        for (const TextMarks::Range &r : marks->ranges) {
            const int start = std::clamp(r.start, 0, int(text.size()));
            const int length = std::clamp(r.length, 0, int(text.size()) - start);
            if (length == 0)
                continue;
            QTextLayout::FormatRange f;
            f.start = start;
            f.length = length;
            f.format.setForeground(r.color);
            formats.append(f);
        }
        out.layout->setFormats(formats);
    }
    QTextOption opt;
    opt.setWrapMode(o.wordWrap && wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    Qt::Alignment h = Qt::AlignLeft;
    if (o.hAlign == HAlign::Right) h = Qt::AlignRight;
    else if (o.hAlign == HAlign::Center) h = Qt::AlignHCenter;
    else if (o.hAlign == HAlign::Block) h = Qt::AlignJustify;
    opt.setAlignment(h);
    opt.setUseDesignMetrics(true);
    out.layout->setTextOption(opt);
    out.layout->setCacheEnabled(true);
    const double lineWidth = std::max(width, 1.0);
    double y = 0;
    out.layout->beginLayout();
    for (int guard = 0; guard < 2000; ++guard) {
        QTextLine line = out.layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        if (guard > 0)
            y += o.lineSpacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        out.maxWidth = std::max(out.maxWidth, line.naturalTextWidth());
    }
    out.layout->endLayout();
    out.height = y;
    return out;
}

Qt::PenStyle penStyle(FrameStyle s)
{
    switch (s) {
    case FrameStyle::Dash: return Qt::DashLine;
    case FrameStyle::Dot: return Qt::DotLine;
    case FrameStyle::DashDot: return Qt::DashDotLine;
    case FrameStyle::DashDotDot: return Qt::DashDotDotLine;
    case FrameStyle::Double:
    case FrameStyle::Solid: break;
    }
    return Qt::SolidLine;
}

QPen framePen(const FrameSpec &f)
{
    QPen pen(tcolorToQColor(f.color));
    pen.setWidthF(std::max(f.width, 0.1));
    pen.setStyle(penStyle(f.style));
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

// Decoded pictures, per thread, so that a picture on every page of a long
// report is decoded once. Bounded by count and by bytes: a preview session
// loads template after template, each with its own pictures, and a picture
// may decode to tens of megabytes.
constexpr int kPictureCacheEntries = 16;
constexpr qsizetype kPictureCacheBytes = 32 * 1024 * 1024;

QImage decodePicture(const ReportObject &o)
{
    struct Entry {
        QByteArray data; // keeps the bytes alive, so their address identifies them
        QImage image;
    };
    thread_local QList<Entry> cache;
    for (const Entry &e : cache)
        if (e.data.constData() == o.pictureData.constData() && e.data.size() == o.pictureData.size())
            return e.image;
    QBuffer buf;
    buf.setData(o.pictureData);
    buf.open(QIODevice::ReadOnly);
    QImageReader r(&buf);
    r.setAllocationLimit(64);
    QImage img;
    const QSize s = r.size();
    if (s.isValid() && s.width() <= 8000 && s.height() <= 8000)
        img = r.read();
    const qsizetype bytes = img.sizeInBytes();
    if (bytes > kPictureCacheBytes)
        return img; // drawn once, not kept
    auto used = [&] {
        qsizetype total = 0;
        for (const Entry &e : cache)
            total += e.image.sizeInBytes();
        return total;
    };
    while (!cache.isEmpty() && (cache.size() >= kPictureCacheEntries || used() + bytes > kPictureCacheBytes))
        cache.removeFirst();
    cache.append({o.pictureData, img});
    return img;
}

// The marks of the first `length` characters of a text, with "…" appended
// in the colour of the character before it.
TextMarks marksOfPrefix(const TextMarks &marks, int length)
{
    TextMarks out;
    for (TextMarks::Range r : marks.ranges) {
        if (r.start >= length)
            continue;
        const bool last = r.start + r.length >= length;
        r.length = std::min(r.length, length - r.start) + (last ? 1 : 0);
        out.ranges.append(r);
    }
    return out;
}

// Draws the first `count` lines of a layout at `origin`. A PDF file draws
// its text in faces of its own (`face`); each line is then drawn in that
// face at the place the layout gave it, its baseline where the layout's is,
// so the lines are the ones the screen and paper show.
void drawLines(QPainter &p, const LaidOut &lo, int count, const QPointF &origin, const QFont &face,
               const ReportObject &o)
{
    if (face == lo.layout->font()) {
        if (count >= lo.layout->lineCount())
            lo.layout->draw(&p, origin);
        else
            for (int i = 0; i < count; ++i)
                lo.layout->lineAt(i).draw(&p, origin);
        return;
    }
    const QString all = lo.layout->text();
    for (int i = 0; i < std::min(count, lo.layout->lineCount()); ++i) {
        const QTextLine line = lo.layout->lineAt(i);
        QString s = all.mid(line.textStart(), line.textLength());
        while (!s.isEmpty() && s.back() == QChar::LineSeparator)
            s.chop(1);
        QTextLayout one(s, face);
        QTextOption opt = lo.layout->textOption();
        opt.setWrapMode(QTextOption::NoWrap);
        if (o.hAlign == HAlign::Block)
            opt.setAlignment(Qt::AlignLeft);
        one.setTextOption(opt);
        one.beginLayout();
        QTextLine l = one.createLine();
        if (l.isValid()) {
            l.setLineWidth(line.width());
            l.setPosition(QPointF(0, 0));
        }
        one.endLayout();
        if (l.isValid())
            one.draw(&p, origin + QPointF(line.x(), line.y() + line.ascent() - l.ascent()));
    }
}

// How a text is set in its box: the text, or its cut, and the font spec
// it is set in.
struct Setting {
    TextFit fit;
    FontSpec font;
    QString text;        // what is drawn
    TextMarks marks;     // the designer's colours of what is drawn
    bool wrap = true;    // a number is never wrapped
    LaidOut lo;          // the lines to draw
    bool atBottom = false; // "…" in a box lower than one line: its dots in the box's middle
};

int pixelsOf(const FontSpec &fs)
{
    const int px = fs.height < 0 ? -fs.height : fs.height;
    return px > 0 ? px : 13;
}

QString ellipsisText()
{
    return QString(QChar(0x2026));
}

// Where the ink of a short text lies, as the middle of its inked rows
// measured from the baseline (negative: above it). Measured by drawing it:
// the faces' own boxes say little about where "…" puts its dots.
double inkMiddle(const QFont &font, const QString &text)
{
    thread_local QHash<QString, double> known;
    const QString key = font.key() + QLatin1Char('|') + text;
    if (auto it = known.constFind(key); it != known.constEnd())
        return *it;
    const QFontMetricsF fm(font);
    const int w = int(fm.horizontalAdvance(text)) + 8, h = int(fm.ascent() + fm.descent()) + 8;
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    const double baseline = fm.ascent() + 4;
    {
        QPainter p(&img);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPointF(4, baseline), text);
    }
    int first = -1, last = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 64) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    const double middle = first < 0 ? -fm.ascent() / 2 : (first + last + 1) / 2.0 - baseline;
    if (known.size() > 64)
        known.clear();
    known.insert(key, middle);
    return middle;
}

// The mark alone where a text or number would be; in a box lower than one
// line its dots sit in the box's middle (no glyph cut through, which reads
// as something else and would be in a PDF).
Setting markOnly(const ReportObject &o, const FontSpec &fs, const QRectF &area, Setting s)
{
    s.fit.kind = TextFitKind::Cut;
    s.font = fs;
    s.text = ellipsisText();
    s.marks = {};
    s.lo = layoutText(o, reportLayoutFont(fs), area.width(), s.text, nullptr, s.wrap);
    s.atBottom = s.lo.linesWithin(area.height()) == 0;
    return s;
}

Setting settle(const ReportObject &o, const FontSpec &fs, const QRectF &area, const QString &text,
               const TextMarks *marks)
{
    Setting s;
    s.font = fs;
    s.text = text;
    if (marks)
        s.marks = *marks;
    s.fit.pointSize = pixelsOf(fs) * 0.75;
    if (isNumberText(text)) {
        // one line, whole: at its own size, else smaller down to the least
        // readable size, else the mark alone
        s.wrap = false;
        const int own = pixelsOf(fs);
        const int least = std::min(own, kMinNumberPixels);
        for (int px = own; px >= least; --px) {
            FontSpec f = fs;
            f.height = -px;
            LaidOut lo = layoutText(o, reportLayoutFont(f), area.width(), text, &s.marks, false);
            if (lo.linesWithin(area.height()) >= lo.layout->lineCount() && lo.maxWidth <= area.width() + 0.5) {
                s.font = f;
                s.fit.kind = px == own ? TextFitKind::Whole : TextFitKind::Shrunk;
                s.fit.pointSize = px * 0.75;
                s.lo = std::move(lo);
                return s;
            }
        }
        return markOnly(o, fs, area, std::move(s));
    }
    LaidOut lo = layoutText(o, reportLayoutFont(fs), area.width(), text, &s.marks);
    const int whole = lo.linesWithin(area.height());
    const bool tooWide = !o.wordWrap && lo.maxWidth > area.width() + 0.5;
    if (whole == 0)
        return markOnly(o, fs, area, std::move(s));
    if (whole < lo.layout->lineCount() || tooWide) {
        // the lines that fit whole, the last one ending in "…" where the
        // rest would go
        s.fit.kind = TextFitKind::Cut;
        const QString ellipsis = ellipsisText();
        auto fits = [&](const QString &candidate, const TextMarks &m) {
            const LaidOut c = layoutText(o, reportLayoutFont(fs), area.width(), candidate, &m);
            return c.layout->lineCount() <= whole && c.linesWithin(area.height()) >= c.layout->lineCount() &&
                   (o.wordWrap || c.maxWidth <= area.width() + 0.5);
        };
        int low = 0, high = int(text.size()); // low always fits (at worst "…" alone)
        while (low < high) {
            const int mid = (low + high + 1) / 2;
            if (fits(text.left(mid) + ellipsis, marksOfPrefix(s.marks, mid)))
                low = mid;
            else
                high = mid - 1;
        }
        s.text = text.left(low) + ellipsis;
        s.marks = marksOfPrefix(s.marks, low);
        s.lo = layoutText(o, reportLayoutFont(fs), area.width(), s.text, &s.marks);
        return s;
    }
    s.lo = std::move(lo);
    return s;
}

void drawText(QPainter &p, const ReportObject &o, const FontSpec &fs, const QRectF &rect, const QString &text,
              const TextMarks *marks)
{
    if (text.isEmpty())
        return;
    const QRectF area = rect.adjusted(o.gapX, o.gapY, -o.gapX, -o.gapY);
    const Setting s = settle(o, fs, area, text, marks);
    const QFont font = reportLayoutFont(s.font);
    const QFont face = reportFont(s.font);
    const LaidOut &lo = s.lo;
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    p.setPen(tcolorToQColor(fs.color));
    double y = area.top();
    if (o.vAlign == VAlign::Center)
        y += (area.height() - lo.height) / 2;
    else if (o.vAlign == VAlign::Bottom)
        y += area.height() - lo.height;
    if (s.atBottom) {
        // the dots' own ink in the middle of the box: a CJK face draws "…"
        // at half its height, not on the baseline, so a box lower than the
        // line would otherwise clip them away
        y = rect.center().y() - inkMiddle(font, s.text) - lo.layout->lineAt(0).ascent();
    } else if (s.fit.kind == TextFitKind::Cut)
        y = std::max(area.top(), y); // what is left of a cut text starts inside the box
    drawLines(p, lo, lo.layout->lineCount(), QPointF(area.left(), y), face, o);
    p.restore();
}

// One frame line; a double frame draws two thin lines either side of it.
void frameLine(QPainter &p, const FrameSpec &f, const QPointF &a, const QPointF &b)
{
    if (f.style != FrameStyle::Double) {
        p.drawLine(a, b);
        return;
    }
    const QLineF l(a, b);
    const QLineF n = l.normalVector();
    const double len = std::max(n.length(), 1e-9);
    const QPointF off((n.dx() / len) * f.width, (n.dy() / len) * f.width);
    p.drawLine(l.translated(off));
    p.drawLine(l.translated(-off));
}

void drawFrame(QPainter &p, const ReportObject &o, const QRectF &r)
{
    const int typ = o.frame.typ;
    if (!typ || o.frame.width <= 0)
        return;
    QPen pen = framePen(o.frame);
    if (o.frame.style == FrameStyle::Double)
        pen.setWidthF(std::max(o.frame.width / 2, 0.1));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (typ == 15 && o.frame.style != FrameStyle::Double) {
        p.drawRect(r);
        return;
    }
    if (typ & FrameLeft) frameLine(p, o.frame, r.topLeft(), r.bottomLeft());
    if (typ & FrameRight) frameLine(p, o.frame, r.topRight(), r.bottomRight());
    if (typ & FrameTop) frameLine(p, o.frame, r.topLeft(), r.topRight());
    if (typ & FrameBottom) frameLine(p, o.frame, r.bottomLeft(), r.bottomRight());
}

} // namespace

void paintObject(QPainter &p, const ReportObject &o, const FontSpec &font, const QRectF &r, const QString &text,
                 const TextMarks *marks)
{
    switch (o.kind) {
    case ObjectKind::Memo: {
        const QColor fill = tcolorToQColor(o.fill, QColor());
        if (fill.isValid())
            p.fillRect(r, fill);
        drawText(p, o, font, r, text, marks);
        drawFrame(p, o, r);
        break;
    }
    case ObjectKind::Line: {
        // from (left, top) by (width, height), which may be negative: a line
        // drawn upward or leftward
        QPen pen = framePen(o.frame);
        if (o.frame.style == FrameStyle::Double)
            pen.setWidthF(std::max(o.frame.width / 2, 0.1));
        p.setPen(pen);
        const QPointF from(r.x(), r.y());
        QPointF to(r.x() + r.width(), r.y() + r.height());
        if (!o.diagonal) {
            if (std::abs(r.width()) <= 0.01 || std::abs(r.height()) > std::abs(r.width()))
                to.setX(from.x());
            else
                to.setY(from.y());
        }
        frameLine(p, o.frame, from, to);
        break;
    }
    case ObjectKind::Shape: {
        p.setPen(o.frame.width > 0 ? framePen(o.frame) : QPen(Qt::NoPen));
        const QColor fill = tcolorToQColor(o.fill, QColor());
        p.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
        const QPointF c = r.center();
        switch (o.shape) {
        case ShapeKind::Ellipse: p.drawEllipse(r); break;
        case ShapeKind::RoundRectangle: p.drawRoundedRect(r, o.curve > 0 ? o.curve : 8, o.curve > 0 ? o.curve : 8); break;
        case ShapeKind::Triangle: p.drawPolygon(QPolygonF{r.bottomLeft(), QPointF(c.x(), r.top()), r.bottomRight()}); break;
        case ShapeKind::Diamond: p.drawPolygon(QPolygonF{QPointF(c.x(), r.top()), QPointF(r.right(), c.y()), QPointF(c.x(), r.bottom()), QPointF(r.left(), c.y())}); break;
        case ShapeKind::Diagonal1: p.drawLine(r.bottomLeft(), r.topRight()); break;
        case ShapeKind::Diagonal2: p.drawLine(r.topLeft(), r.bottomRight()); break;
        case ShapeKind::Rectangle: p.drawRect(r); break;
        }
        p.setBrush(Qt::NoBrush);
        break;
    }
    case ObjectKind::Picture: {
        const QImage img = o.pictureData.isEmpty() ? QImage() : decodePicture(o);
        if (!img.isNull()) {
            QRectF target = r;
            if (!o.stretched) {
                target.setSize(img.size());
                if (o.center)
                    target.moveCenter(r.center());
            } else if (o.keepAspectRatio) {
                QSizeF s = QSizeF(img.size()).scaled(r.size(), Qt::KeepAspectRatio);
                target.setSize(s);
                if (o.center)
                    target.moveCenter(r.center());
            }
            p.save();
            p.setClipRect(r, Qt::IntersectClip);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, img);
            p.restore();
        }
        drawFrame(p, o, r);
        break;
    }
    case ObjectKind::Unsupported:
        break;
    }
}

void paintPage(QPainter &p, const PreparedPage &page)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (const DrawItem &it : page.items)
        paintObject(p, *it.object, page.fontOf(it), it.rect, it.text);
    p.restore();
}

void paintPageScaled(QPainter &p, const PreparedPage &page, double scale)
{
    p.save();
    p.scale(scale, scale);
    paintPage(p, page);
    p.restore();
}

TextFit fitText(const ReportObject &o, const FontSpec &fs, const QRectF &rect, const QString &text)
{
    if (text.isEmpty())
        return {TextFitKind::Whole, pixelsOf(fs) * 0.75};
    return settle(o, fs, rect.adjusted(o.gapX, o.gapY, -o.gapX, -o.gapY), text, nullptr).fit;
}

bool textClipped(const ReportObject &o, const FontSpec &fs, const QRectF &rect, const QString &text)
{
    return fitText(o, fs, rect, text).kind == TextFitKind::Cut;
}

bool isNumberText(const QString &text)
{
    // a sign, a currency sign, digits (with thousands separators), a
    // decimal point, a unit: "1234567.50", "-1,234.5", "¥767.30", "89.5㎡"
    static const QRegularExpression number(QStringLiteral(
        "^\\s*[-+]?\\s*[¥￥$€£]?\\s*[-+]?(\\d{1,3}(,\\d{3})+|\\d+)(\\.\\d*)?\\s*(%|‰|元|㎡|m²)?\\s*$"));
    return number.match(text).hasMatch();
}

} // namespace report
