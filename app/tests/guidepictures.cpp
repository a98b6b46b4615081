/*
 * Matches the guide's pictures against its captions, builds the phrases those captions must hold,
 * and shrinks screenshots to an indexed palette. Facts and the folder travel as PNG text entries.
 * GuideCaptionOf pulls a figure's caption as plain text, and the phrase builders give the exact
 * strings by which captions and stored facts are compared.
 */
#include "guidepictures.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <climits>

QStringList GuidePictureFacts(const QImage &picture)
{
    const QString facts = picture.text(kGuideFactsKey);
    // Splitting an empty text would yield one empty entry, so a picture carrying no facts gives an
    // empty list.
    return facts.isEmpty() ? QStringList() : facts.split(u'\n');
}

QString GuidePictureFolder(const QImage &picture) { return picture.text(kGuideFolderKey); }

QString GuideCaptionOf(const QString &guide, const QString &file)
{
    // The src must end in a slash plus the escaped file name, so its dots match literally. The
    // lazy group stops at the first closing figcaption, and DotMatchesEverything lets a caption
    // span lines. Only the first matching figure is read.
    const QRegularExpression figure(QStringLiteral("<img src=\"[^\"]*/%1\"[^>]*>\\s*<figcaption>(.*?)</figcaption>")
                                        .arg(QRegularExpression::escape(file)),
                                    QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = figure.match(guide);
    if (!m.hasMatch())
        return {};
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Tags are removed and each whitespace run becomes one space, so a span around 1-101 and a
    // line break before 户 give 第 1-101 户.
    return m.captured(1).remove(tag).replace(blanks, QStringLiteral(" ")).trimmed();
}

bool IsTemporaryFolder(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    for (const QString &temporary : {QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QDir::cleanPath(QDir::tempPath())})
        if (clean == temporary || clean.startsWith(temporary + u'/'))
            return true;
    return false;
}

QString HousePhrase(const QString &code, const QString &owner) { return code + u' ' + owner; }

QString PaidUpPhrase(const QString &label, const QString &paidUpTo)
{
    return QStringLiteral("%1 交到 %2").arg(label, paidUpTo);
}

QString ReadingPhrase(const QString &label, const QString &reading)
{
    return QStringLiteral("%1 止码 %2").arg(label, reading);
}

QString PeriodPhrase(const QString &label, const QString &start, const QString &end)
{
    return QStringLiteral("%1 %2 至 %3").arg(label, start, end);
}

QString AreaAmountPhrase(const QString &area, const QString &price, const QString &qty, const QString &amount)
{
    return QStringLiteral("%1 × %2 × %3 = %4").arg(area, price, qty, amount);
}

QString MeterAmountPhrase(const QString &label, const QString &start, const QString &end, const QString &price,
                          const QString &amount)
{
    // arg with several strings fills each numbered marker, so %2 and %3 each appear twice with the
    // same value.
    return QStringLiteral("%1 起数 %2，止数 %3：(%3 − %2) × %4 = %5").arg(label, start, end, price, amount);
}

QString StartReadingPhrase(const QString &label, const QString &start)
{
    return QStringLiteral("%1 起数 %2").arg(label, start);
}

QString TotalPhrase(const QString &total) { return QStringLiteral("合计 %1").arg(total); }

// The picture in at most 256 colours, so that the guide, which holds its
// pictures inside, stays small. A window has few colours: the 160 most
// frequent (its backgrounds, lines and letters) are kept as they are; the
// rest (the edges of smoothed letters, the shades of icons) are split into
// boxes of like colours, each box's colours by its median on its longest
// side, until the palette is full, each box becoming its mean colour; every
// colour is then drawn in the nearest colour of the palette.
QImage FewColours(const QImage &picture)
{
    QHash<QRgb, qsizetype> counts;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            ++counts[line[x] | 0xff000000u];
    }
    QList<QRgb> colours = counts.keys();
    std::sort(colours.begin(), colours.end(),
              [&](QRgb a, QRgb b) { return counts[a] != counts[b] ? counts[a] > counts[b] : a < b; });
    constexpr qsizetype kKept = 160, kPalette = 256;
    QList<QRgb> palette = colours.mid(0, kKept);
    const auto channel = [](QRgb c, int side) { return side == 0 ? qRed(c) : side == 1 ? qGreen(c) : qBlue(c); };
    QList<QList<QRgb>> boxes;
    if (colours.size() > kKept)
        boxes.append(colours.mid(kKept));
    // Each remaining box adds one palette entry later. Stopping when palette plus boxes reaches
    // 256 keeps the table, and every index, within a uchar.
    while (!boxes.isEmpty() && palette.size() + boxes.size() < kPalette) {
        // the box of the widest side splits
        qsizetype widest = -1;
        int widestSide = 0, widestRange = 0;
        for (qsizetype b = 0; b < boxes.size(); ++b)
            for (int side = 0; side < 3; ++side) {
                const auto [lo, hi] = std::minmax_element(boxes[b].begin(), boxes[b].end(), [&](QRgb x, QRgb y) {
                    return channel(x, side) < channel(y, side);
                });
                // The strict comparison against a start of 0 never picks a one-colour box. Once
                // every box is uniform, widest stays -1 and splitting ends. So with 200 colours,
                // the 40 beyond the kept 160 end as single-colour boxes, each exact.
                if (const int range = channel(*hi, side) - channel(*lo, side); range > widestRange) {
                    widest = b;
                    widestSide = side;
                    widestRange = range;
                }
            }
        if (widest < 0)
            break;
        QList<QRgb> box = boxes.takeAt(widest);
        std::sort(box.begin(), box.end(), [&](QRgb x, QRgb y) { return channel(x, widestSide) < channel(y, widestSide); });
        // A chosen box has a range above zero, hence at least two colours, so both halves are
        // non-empty.
        const qsizetype half = box.size() / 2;
        boxes.append(box.mid(0, half));
        boxes.append(box.mid(half));
    }
    for (const QList<QRgb> &box : std::as_const(boxes)) {
        double r = 0, g = 0, b = 0, n = 0;
        for (QRgb c : box) {
            // Weighted by pixel count, so the mean leans to a box's common shades; n is never
            // zero.
            const double w = double(counts[c]);
            r += qRed(c) * w, g += qGreen(c) * w, b += qBlue(c) * w, n += w;
        }
        palette.append(qRgb(int(r / n + 0.5), int(g / n + 0.5), int(b / n + 0.5)));
    }
    QHash<QRgb, uchar> index;
    for (QRgb c : std::as_const(colours)) {
        int best = 0, bestDistance = INT_MAX;
        // Green weighs most, then red, then blue. The loop stops at an exact match, and a tie
        // keeps the lower, more frequent entry.
        for (int p = 0; p < palette.size() && bestDistance > 0; ++p) {
            const int dr = qRed(c) - qRed(palette[p]), dg = qGreen(c) - qGreen(palette[p]),
                      db = qBlue(c) - qBlue(palette[p]);
            const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = p;
            }
        }
        index.insert(c, uchar(best));
    }
    QImage out(picture.size(), QImage::Format_Indexed8);
    out.setColorTable(palette);
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        uchar *to = out.scanLine(y);
        for (int x = 0; x < picture.width(); ++x)
            to[x] = index.value(line[x] | 0xff000000u);
    }
    return out;
}
