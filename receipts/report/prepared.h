#pragma once
#include "receipts/report/template.h"

#include <QRectF>
#include <memory>

namespace report {

// One thing to draw on a prepared page: the template object it comes from
// (style: font, frame, alignment), its rectangle on the sheet in px at 96 dpi
// measured from the sheet's top-left corner, and its resolved text.
struct DrawItem {
    const ReportObject *object = nullptr;
    QRectF rect;
    QString text;
    const FontSpec *font = nullptr; // the object's own, its band's or the page's font
    // A text that is one number through a numeric display format keeps the
    // number for the spreadsheet exports.
    bool numeric = false;
    double number = 0;
};

struct PreparedPage {
    std::shared_ptr<const Template> source; // keeps `object` pointers alive
    QList<DrawItem> items;
    int receipt = 0;          // which preparation (receipt) the page belongs to
    double widthMm() const { return source->page.paperWidth; }
    double heightMm() const { return source->page.paperHeight; }
    double widthPx() const { return widthMm() * kPxPerMm; }
    double heightPx() const { return heightMm() * kPxPerMm; }
    // The font a text item is drawn with (its own, its band's or the page's).
    const FontSpec &fontOf(const DrawItem &it) const
    {
        if (it.font)
            return *it.font;
        return it.object->parentFont ? source->page.font : it.object->font;
    }
};

// A prepared report is a plain value: a list of pages. Appending never
// re-lays out earlier pages. Workers may build and export one.
struct PreparedReport {
    QList<PreparedPage> pages;
    QStringList warnings;
    // What the caller found the pages print wrongly (an amount its digit
    // boxes cannot hold): the preview lists them with the warnings and asks
    // before it prints or exports.
    QStringList cautions;
    int receipts = 0;
    QString printer = QStringLiteral("Default");
    int copies = 1;

    bool isEmpty() const { return pages.isEmpty(); }
    void clear() { *this = PreparedReport(); }
};

} // namespace report
