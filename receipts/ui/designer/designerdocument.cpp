/*
 * Keeps a report template under edit together with a Qt undo stack. Each change is applied to a
 * copy, and if the copy's serialization differs from the current one, a command holding the whole
 * before and after templates is pushed. The stack runs that command's redo at once, which installs
 * the new template through setTemplate and emits changed; edits never write tmpl_ directly.
 * Commands sharing a merge id other than -1 fold into one step. Bands and objects are addressed by
 * index into Template::bands(), and each edit quietly skips references that are out of range.
 */
#include "receipts/ui/designer/designerdocument.h"

#include "receipts/report/templateio.h"

#include <QUndoCommand>
#include <algorithm>

using namespace report;

// Undo and redo swap in whole templates, so each step holds two full copies but restores every
// field exactly.
class TemplateCommand : public QUndoCommand {
public:
    TemplateCommand(DesignerDocument *doc, const QString &text, Template before, Template after, int mergeId)
        : QUndoCommand(text), doc_(doc), before_(std::move(before)), after_(std::move(after)), mergeId_(mergeId)
    {
    }
    void undo() override { doc_->setTemplate(before_); }
    void redo() override { doc_->setTemplate(after_); }
    int id() const override { return mergeId_; }
    // Qt calls this only for the command on top of the stack when the ids match and are not -1.
    // Keeping this before and taking the newer after turns three one-pixel nudges into one step
    // from the start to three pixels away.
    bool mergeWith(const QUndoCommand *other) override
    {
        if (other->id() != id())
            return false;
        after_ = static_cast<const TemplateCommand *>(other)->after_;
        return true;
    }

private:
    DesignerDocument *doc_;
    Template before_, after_;
    int mergeId_;
};

DesignerDocument::DesignerDocument(Template tmpl, QString path, QObject *parent)
    : QObject(parent), tmpl_(std::move(tmpl)), path_(std::move(path))
{
}

// A negative or too-large index returns null rather than failing.
const Band *DesignerDocument::band(int index) const
{
    const QList<const Band *> b = tmpl_.bands();
    return index >= 0 && index < b.size() ? b[index] : nullptr;
}

const ReportObject *DesignerDocument::object(const ObjectRef &ref) const
{
    const Band *b = band(ref.band);
    // A band-only reference (object -1) gives null here; only real objects are returned.
    return b && ref.object >= 0 && ref.object < b->objects.size() ? &b->objects[ref.object] : nullptr;
}

const FontSpec &DesignerDocument::fontOf(const ObjectRef &ref) const
{
    const Band *b = band(ref.band);
    const ReportObject *o = object(ref);
    // An invalid or band-only reference falls back to the page font.
    return b && o ? effectiveFont(tmpl_.page, *b, *o) : tmpl_.page.font;
}

void DesignerDocument::setTemplate(const Template &t)
{
    // The warnings kept are the current template's, so undo and redo never swap them for a
    // snapshot's.
    const QStringList warnings = tmpl_.warnings;
    tmpl_ = t;
    tmpl_.warnings = warnings;
    emit changed();
}

void DesignerDocument::edit(const QString &text, const std::function<void(Template &)> &change, int mergeId)
{
    Template after = tmpl_;
    change(after);
    // Because the comparison uses the serialized form, any change that leaves it the same leaves
    // no undo step.
    if (serializeTemplate(after) == serializeTemplate(tmpl_))
        return; // nothing changed: no undo step
    // push calls redo at once, and that call is what applies the change to tmpl_.
    undo_.push(new TemplateCommand(this, text, tmpl_, std::move(after), mergeId));
}

void DesignerDocument::moveObjects(const QList<ObjectRef> &refs, double dx, double dy, int mergeId)
{
    // An empty selection or a zero offset returns before the template is copied.
    if (refs.isEmpty() || (dx == 0 && dy == 0))
        return;
    edit(QStringLiteral("移动"), [&](Template &t) {
        const QList<Band *> bands = t.bands();
        for (const ObjectRef &r : refs) {
            // Stale references are skipped one at a time, so the valid ones still move.
            if (r.band < 0 || r.band >= bands.size() || r.object < 0 || r.object >= bands[r.band]->objects.size())
                continue;
            ReportObject &o = bands[r.band]->objects[r.object];
            o.left += dx;
            o.top += dy;
        }
    }, mergeId);
}

void DesignerDocument::setGeometry(const ObjectRef &ref, const QRectF &rect)
{
    edit(QStringLiteral("改变大小"), [&](Template &t) {
        const QList<Band *> bands = t.bands();
        if (ref.band < 0 || ref.band >= bands.size() || ref.object < 0 || ref.object >= bands[ref.band]->objects.size())
            return;
        ReportObject &o = bands[ref.band]->objects[ref.object];
        o.left = rect.left();
        o.top = rect.top();
        // A negative width or height, as from a dragged rectangle, is clamped to zero; the
        // position is kept as given.
        o.width = std::max(0.0, rect.width());
        o.height = std::max(0.0, rect.height());
    });
}

void DesignerDocument::replaceObject(const ObjectRef &ref, const ReportObject &o, const QString &what, int mergeId)
{
    edit(what, [&](Template &t) {
        const QList<Band *> bands = t.bands();
        if (ref.band >= 0 && ref.band < bands.size() && ref.object >= 0 && ref.object < bands[ref.band]->objects.size())
            bands[ref.band]->objects[ref.object] = o;
    }, mergeId);
}

ObjectRef DesignerDocument::addObject(int band, ReportObject o, const QString &what)
{
    const Band *b = this->band(band);
    if (!b)
        return {};
    // The new object is appended, so its index is the band's current count: a band holding 4
    // objects gives {band, 4}.
    const ObjectRef ref{band, int(b->objects.size())};
    edit(what, [&](Template &t) { t.bands()[band]->objects.append(o); });
    return ref;
}

void DesignerDocument::removeObjects(QList<ObjectRef> refs)
{
    // highest index first so that the others keep theirs
    std::sort(refs.begin(), refs.end(), [](const ObjectRef &a, const ObjectRef &b) {
        // The order is band first, then object, both descending. Removing objects 1 and 3 of one
        // band takes 3 first, so index 1 still names the same object.
        return a.band != b.band ? a.band > b.band : a.object > b.object;
    });
    edit(QStringLiteral("删除"), [&](Template &t) {
        const QList<Band *> bands = t.bands();
        for (const ObjectRef &r : refs)
            if (r.band >= 0 && r.band < bands.size() && r.object >= 0 && r.object < bands[r.band]->objects.size())
                bands[r.band]->objects.removeAt(r.object);
    });
}

void DesignerDocument::replaceBand(int band, const Band &b, const QString &what)
{
    edit(what, [&](Template &t) {
        const QList<Band *> bands = t.bands();
        // The whole band is replaced, objects included.
        if (band >= 0 && band < bands.size())
            *bands[band] = b;
    });
}

int bandKindRank(BandKind k)
{
    switch (k) {
    case BandKind::ReportTitle: return 0;
    case BandKind::PageHeader: return 1;
    case BandKind::Header: return 2;
    case BandKind::MasterData: return 3;
    case BandKind::DetailData: return 4;
    case BandKind::Footer: return 5;
    case BandKind::ReportSummary: return 6;
    case BandKind::PageFooter: return 7;
    }
    // Reached only for a value outside the listed kinds, which then ranks with master data.
    return 3;
}

QList<int> bandsInDesignOrder(const Template &t)
{
    const QList<const Band *> bands = t.bands();
    QList<int> order;
    for (int i = 0; i < bands.size(); ++i)
        order.append(i);
    // stable_sort keeps bands with equal Top in their index order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return bands[a]->top < bands[b]->top; });
    return order;
}

int DesignerDocument::addBand(BandKind kind)
{
    int index = -1;
    edit(QStringLiteral("添加带区"), [&](Template &t) {
        PageItem item;
        item.band.kind = kind;
        // Drops the first four characters of the kind's element name and adds the first free
        // number.
        item.band.name = freeName(bandKindElement(kind).mid(4));
        item.band.width = t.page.bodyWidthPx();
        // Data bands start 6 mm high and every other kind 10 mm.
        item.band.height = kind == BandKind::MasterData || kind == BandKind::DetailData ? 6 * kPxPerMm : 10 * kPxPerMm;
        if (isDataBand(kind))
            item.band.dataSet = QStringLiteral("frxDBDataset2");
        // its place: after the last band whose kind comes before it
        const QList<Band *> bands = t.bands();
        double top = 0;
        for (const Band *b : bands)
            if (bandKindRank(b->kind) <= bandKindRank(kind))
                top = std::max(top, b->top + 1);
        // Example: a title at Top 0 and master data at Top 50; adding a page header (rank 1) gives
        // top 1, and the master band moves to 1050, so the design order stays title, header, data.
        for (Band *b : bands)
            if (b->top >= top)
                b->top += 1000; // keep the order of the bands below
        item.band.top = top;
        t.page.items.append(item);
        // The new band is taken to be the last entry of bands(), so its index is the count minus
        // one.
        index = int(t.bands().size()) - 1;
    });
    return index;
}

void DesignerDocument::removeBand(int band)
{
    edit(QStringLiteral("删除带区"), [&](Template &t) {
        int seen = -1;
        // seen counts only the items flagged isBand, so other page items in between do not shift
        // the index.
        for (int i = 0; i < t.page.items.size(); ++i)
            if (t.page.items[i].isBand && ++seen == band) {
                t.page.items.removeAt(i);
                return;
            }
    });
}

void DesignerDocument::setPageSetup(const ReportPage &page)
{
    edit(QStringLiteral("页面设置"), [&](Template &t) {
        // Only paper size, orientation and margins are copied; other page fields, such as the page
        // font, stay as they were.
        t.page.paperWidth = page.paperWidth;
        t.page.paperHeight = page.paperHeight;
        t.page.paperSize = page.paperSize;
        t.page.landscape = page.landscape;
        t.page.leftMargin = page.leftMargin;
        t.page.rightMargin = page.rightMargin;
        t.page.topMargin = page.topMargin;
        t.page.bottomMargin = page.bottomMargin;
        const double body = t.page.bodyWidthPx();
        for (Band *b : t.bands())
            b->width = body; // bands follow the body width
    });
}

QString DesignerDocument::freeName(const QString &prefix) const
{
    QStringList used;
    for (const Band *b : tmpl_.bands()) {
        used.append(b->name.toLower());
        for (const ReportObject &o : b->objects)
            used.append(o.name.toLower());
    }
    // Names are compared in lower case, so with Memo1 and memo2 in use, the prefix Memo returns
    // Memo3.
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!used.contains(name.toLower()))
            return name;
    }
}

bool DesignerDocument::save(QString *error)
{
    if (!saveTemplate(tmpl_, path_, error))
        return false;
    // Only a successful save marks the stack clean; after a failure isModified stays true.
    undo_.setClean();
    return true;
}
