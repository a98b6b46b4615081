/*
 * Turns a prepared report into one spreadsheet grid of column widths, row heights, cells and
 * pictures, with the pages stacked one below another. buildSheetGrid works in two passes. The
 * first gathers column edges from the left and right of memos and pictures plus x = 0, and row
 * edges from page tops and memo or picture tops and bottoms, merges near edges and takes the gaps
 * as sizes. The second maps each item of each page to cells through edgeIndex: memos become cells,
 * pictures anchored images, and straight lines lying on an edge become borders. excelNumberFormat
 * supplies the format code of numeric cells.
 */
#include "receipts/report/sheetgrid.h"

#include "core/export/exportsource.h"

#include <QImage>
#include <algorithm>

namespace report {

namespace {

// Tolerance in px: edges this close or closer are merged, and a straight line must lie within it
// of a grid edge to become a border.
constexpr double kEdgeSnap = 2.0;

// Sorted edges with neighbours closer than kEdgeSnap merged into the first.
QList<double> clusterEdges(QList<double> edges)
{
    // Sorting lets each edge be compared only with the last kept one, the first of its run, so
    // runs do not chain: 10, 11.5, 13 keep 10 and 13, since 11.5 - 10 = 1.5 merges but 13 - 10 = 3
    // does not.
    std::sort(edges.begin(), edges.end());
    QList<double> out;
    for (double e : edges)
        if (out.isEmpty() || e - out.last() > kEdgeSnap)
            out.append(e);
    return out;
}

// Index of the first edge not below v - kEdgeSnap, or of the edge after it when that one is nearer
// to v; past every edge it is the last index. With edges 0, 50, 100 and v = 51 the search stops at
// 50 (index 1), and 100 is further, so 1 is returned.
int edgeIndex(const QList<double> &edges, double v)
{
    auto it = std::lower_bound(edges.begin(), edges.end(), v - kEdgeSnap);
    if (it == edges.end())
        return int(edges.size()) - 1;
    int i = int(it - edges.begin());
    if (i + 1 < edges.size() && std::abs(edges[i + 1] - v) < std::abs(edges[i] - v))
        ++i;
    return i;
}

// Distances between neighbouring edges: n edges give n - 1 sizes, fewer than two give none.
QList<double> gaps(const QList<double> &edges)
{
    QList<double> out;
    for (int i = 0; i + 1 < edges.size(); ++i)
        out.append(edges[i + 1] - edges[i]);
    return out;
}

} // namespace

// Reads a printf-like pattern: text before '%', width digits and '-' (skipped), an optional
// '.precision', then the conversion letter. n and m give thousands grouping, f plain decimals, d a
// whole number, any other letter General, and the text around the pattern is kept as quoted
// literals: "%.1f kg" gives 0.0" kg". Non-numeric formats, empty patterns and a pattern ending
// before its letter give an empty string.
QString excelNumberFormat(const DisplayFormat &f)
{
    if (f.kind != FormatKind::Numeric || f.formatStr.isEmpty())
        return {};
    const QString s = f.formatStr;
    const qsizetype pct = s.indexOf(QLatin1Char('%'));
    if (pct < 0)
        return s; // FormatFloat patterns read the same in Excel
    qsizetype i = pct + 1;
    while (i < s.size() && (s[i].isDigit() || s[i] == QLatin1Char('-')))
        ++i;
    int prec = -1;
    if (i < s.size() && s[i] == QLatin1Char('.')) {
        const qsizetype start = ++i;
        while (i < s.size() && s[i].isDigit())
            ++i;
        prec = s.mid(start, i - start).toInt();
    }
    if (i >= s.size())
        return {};
    const QChar conv = s[i].toLower();
    // No precision means 2 decimals and more than 15 are cut to 15; zero decimals leave out the
    // decimal point, so "%.0n" gives #,##0.
    const int decimals = prec < 0 ? 2 : std::min(prec, 15);
    const QString frac = decimals > 0 ? QStringLiteral(".") + QString(decimals, QLatin1Char('0')) : QString();
    QString body;
    if (conv == QLatin1Char('n') || conv == QLatin1Char('m'))
        body = QStringLiteral("#,##0") + frac;
    else if (conv == QLatin1Char('f'))
        body = QStringLiteral("0") + frac;
    else if (conv == QLatin1Char('d'))
        body = QStringLiteral("0");
    else
        body = QStringLiteral("General");
    auto quoted = [](const QString &t) {
        // Double quotes inside a literal are dropped, since they would end the quoted text early;
        // empty text stays unquoted.
        return t.isEmpty() ? t : QStringLiteral("\"") + QString(t).replace(QLatin1Char('"'), QString()) + QStringLiteral("\"");
    };
    return quoted(s.left(pct)) + body + quoted(s.mid(i + 1));
}

SheetGrid buildSheetGrid(const PreparedReport &report)
{
    SheetGrid g;
    QList<double> xs, ys;
    QList<double> pageTops;
    // Running sum of page heights: each page's items are shifted down by the heights of the pages
    // before it, so pages never share rows.
    double top = 0;
    for (const PreparedPage &p : report.pages) {
        pageTops.append(top);
        ys.append(top);
        for (const DrawItem &it : p.items) {
            // Only memos and pictures make edges; lines and shapes are fitted to the grid these
            // give.
            if (it.object->kind != ObjectKind::Memo && it.object->kind != ObjectKind::Picture)
                continue;
            const QRectF r = it.rect.normalized();
            xs << r.left() << r.right();
            ys << top + r.top() << top + r.bottom();
        }
        top += p.heightPx();
    }
    // The bottom of the last page closes the last row, and x = 0 makes the first column start at
    // the page's left edge.
    ys.append(top);
    xs.append(0);
    const QList<double> colEdges = clusterEdges(xs);
    const QList<double> rowEdges = clusterEdges(ys);
    g.columnWidths = gaps(colEdges);
    g.rowHeights = gaps(rowEdges);
    // No memo or picture means no column sizes, and no page means no row sizes; the grid then has
    // only its sizes, no cells or page starts.
    if (g.columnWidths.isEmpty() || g.rowHeights.isEmpty())
        return g;
    // Cell i spans edges i and i + 1, so the last edge index is one past the last cell; indices
    // are clamped to these.
    const int lastCol = int(g.columnWidths.size()) - 1;
    const int lastRow = int(g.rowHeights.size()) - 1;
    for (int pi = 0; pi < report.pages.size(); ++pi) {
        const PreparedPage &p = report.pages[pi];
        const double dy = pageTops[pi];
        // Page starts are recorded from the second page on, as the row edgeIndex finds for the
        // page top.
        if (pi > 0)
            g.pageStartRows.append(std::min(edgeIndex(rowEdges, dy), lastRow));
        QList<SheetCell> cells; // this page's; pages never share rows
        QList<SheetCell> lines; // lines turn into borders of the cells they lie on
        for (const DrawItem &it : p.items) {
            const ReportObject &o = *it.object;
            const QRectF r = it.rect.normalized().translated(0, dy); // lines may run backwards
            // An item starts in the cell whose edge edgeIndex finds for its left or top and ends
            // in the cell before the edge found for its right or bottom, never before its start.
            // With column edges 0, 40, 100 a memo from 0 to 100 spans columns 0 to 1, one from 40
            // to 100 only column 1, and a zero-width item gets one column.
            const int c0 = std::min(edgeIndex(colEdges, r.left()), lastCol);
            const int r0 = std::min(edgeIndex(rowEdges, r.top()), lastRow);
            const int c1 = std::max(c0, std::min(edgeIndex(colEdges, r.right()) - 1, lastCol));
            const int r1 = std::max(r0, std::min(edgeIndex(rowEdges, r.bottom()) - 1, lastRow));
            if (o.kind == ObjectKind::Memo) {
                SheetCell c;
                c.row = r0;
                c.col = c0;
                c.lastRow = r1;
                c.lastCol = c1;
                c.object = &o;
                c.font = p.fontOf(it);
                c.text = it.text;
                c.numeric = it.numeric;
                // stored as the decimal of 15 significant digits nearest
                // to it, as every export stores a number: a sum left a hair
                // below its cents (4840.849999999999) is the amount shown
                c.number = ExportDecimal(it.number);
                // Only numeric cells carry a format code.
                if (c.numeric)
                    c.numberFormat = excelNumberFormat(o.format);
                // Each frame side bit becomes the same border side of the cell.
                c.borders.left = o.frame.typ & FrameLeft;
                c.borders.right = o.frame.typ & FrameRight;
                c.borders.top = o.frame.typ & FrameTop;
                c.borders.bottom = o.frame.typ & FrameBottom;
                c.borders.width = o.frame.width;
                c.borders.color = o.frame.color;
                cells.append(c);
            } else if (o.kind == ObjectKind::Picture && !o.pictureData.isEmpty()) {
                SheetPicture pic;
                pic.row = r0;
                pic.col = c0;
                // The picture is anchored at the top-left cell of its rect, offset in px from that
                // cell's left and top edges.
                pic.xOffset = r.left() - colEdges[c0];
                pic.yOffset = r.top() - rowEdges[r0];
                // The image is decoded only for its pixel size; one that does not decode or has no
                // area is left out of the grid.
                const QSize s = QImage::fromData(o.pictureData).size();
                if (s.isValid() && s.width() > 0 && s.height() > 0) {
                    // Scales stretch the image to the rect; with keepAspectRatio both take the
                    // smaller one so the image fits: a 200 x 100 rect and a 400 x 400 image give
                    // 0.5 and 0.25, then 0.25 for both.
                    pic.xScale = r.width() / s.width();
                    pic.yScale = r.height() / s.height();
                    if (o.keepAspectRatio)
                        pic.xScale = pic.yScale = std::min(pic.xScale, pic.yScale);
                    pic.data = o.pictureData;
                    g.pictures.append(pic);
                }
            } else if (o.kind == ObjectKind::Line && !o.diagonal) {
                // a horizontal line on a row edge or a vertical one on a column edge
                SheetCell l;
                l.borders.width = o.frame.width;
                l.borders.color = o.frame.color;
                // Height no greater than width counts as horizontal, so a line of zero length is
                // horizontal too.
                const bool horizontal = r.height() <= r.width();
                const double at = horizontal ? r.top() : r.left();
                const QList<double> &edges = horizontal ? rowEdges : colEdges;
                const int e = edgeIndex(edges, at);
                // The edge edgeIndex picks may lie further away, so the distance is checked again
                // here.
                if (std::abs(edges[e] - at) > kEdgeSnap)
                    continue; // not on a cell edge: dropped
                if (horizontal) {
                    // A horizontal line is the top border of row e across the columns it covers; a
                    // vertical one is the left border of column e down its rows.
                    l.row = l.lastRow = e;
                    l.col = c0;
                    l.lastCol = c1;
                } else {
                    l.col = l.lastCol = e;
                    l.row = r0;
                    l.lastRow = r1;
                }
                // These flags also tell the loop below which way the line runs.
                l.borders.top = horizontal;
                l.borders.left = !horizontal;
                lines.append(l);
            }
        }
        // a line becomes the border of the cell below (right of) its edge, or
        // of a new blank cell there
        for (const SheetCell &l : lines) {
            const bool horizontal = l.borders.top;
            for (int rr = l.row; rr <= (horizontal ? l.row : l.lastRow); ++rr) {
                for (int cc = l.col; cc <= (horizontal ? l.lastCol : l.col); ++cc) {
                    // A line on the last row or column edge has no cell after it and adds nothing.
                    if (rr > lastRow || cc > lastCol)
                        continue;
                    // Every cell covering this spot counts, but only one whose top row or left
                    // column is the line's gets the border; a line across the middle of a merged
                    // cell adds no border.
                    bool covered = false;
                    for (SheetCell &c : cells)
                        if (c.row <= rr && rr <= c.lastRow && c.col <= cc && cc <= c.lastCol) {
                            covered = true;
                            if (horizontal && c.row == rr) c.borders.top = true;
                            if (!horizontal && c.col == cc) c.borders.left = true;
                        }
                    // Otherwise a blank cell copied from the line, with its border but no text or
                    // object, is added; later lines see it as covering, so two lines on one spot
                    // make one cell.
                    if (!covered) {
                        SheetCell b = l;
                        b.row = b.lastRow = rr;
                        b.col = b.lastCol = cc;
                        cells.append(b);
                    }
                }
            }
        }
        // Merged ranges may not overlap: a cell overlapping an earlier one starts
        // at the first of its columns that is free, else keeps only its top-left
        // cell.
        QList<QRect> taken;
        // Cells are placed in list order, memos in item order and then the blank border cells,
        // each against the ranges already placed on this page.
        auto overlaps = [&](const QRect &area) {
            return std::any_of(taken.begin(), taken.end(), [&](const QRect &t) { return t.intersects(area); });
        };
        for (SheetCell &c : cells) {
            QRect area(QPoint(c.col, c.row), QPoint(c.lastCol, c.lastRow));
            if (overlaps(area)) {
                int start = c.col;
                // The start column moves right until the rest of the range is free: a cell over
                // columns 2 to 5 of row 3, after one over columns 2 to 3, becomes 4 to 5. If none
                // is free it shrinks to its top-left cell, which is still placed.
                while (start <= c.lastCol && overlaps(QRect(QPoint(start, c.row), QPoint(c.lastCol, c.lastRow))))
                    ++start;
                if (start <= c.lastCol)
                    c.col = start;
                else
                    c.lastRow = c.row, c.lastCol = c.col;
                area = QRect(QPoint(c.col, c.row), QPoint(c.lastCol, c.lastRow));
            }
            // The range is taken even when shrunk, so later cells avoid it.
            taken.append(area);
        }
        g.cells.append(cells);
    }
    return g;
}

} // namespace report
