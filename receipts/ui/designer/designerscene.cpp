/*
 * Shows the report template from a DesignerDocument as a page of stacked bands with their objects,
 * and turns mouse, key and drop gestures into document edits. Each time the document emits
 * changed, the whole scene is rebuilt: every BandItem and ObjectItem is recreated from a copy of
 * its band or object data, and the band origins used for band-relative coordinates are recorded.
 * Edits started inside an item's own mouse handler are run from a zero-delay timer, because the
 * rebuild they cause deletes that item. Selection survives a rebuild through ObjectRefs, and the
 * rebuilding_ flag holds back the selection signals that clearing and reselecting would otherwise
 * send.
 */
#include "receipts/ui/designer/designerscene.h"

#include "receipts/report/painter.h"
#include "receipts/ui/designer/designerwidgets.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleHints>
#include <QStyleOptionGraphicsItem>
#include <QTimer>
#include <cmath>

using namespace report;

namespace {

// Side of a resize handle square in px; boundingRect also pads the object by this much, so handles
// drawn past its edge get repainted.
constexpr double kHandle = 6;
// Merge id shared by every arrow-key nudge passed to moveObjects.
constexpr int kNudgeMergeId = 1;

// Band kinds come in pairs that share one caption tint; light gray is used for any value not
// listed.
QColor bandColor(BandKind k)
{
    switch (k) {
    case BandKind::ReportTitle:
    case BandKind::ReportSummary: return QColor(0xE8, 0xE0, 0xF5);
    case BandKind::PageHeader:
    case BandKind::PageFooter: return QColor(0xDD, 0xEB, 0xF7);
    case BandKind::Header:
    case BandKind::Footer: return QColor(0xE2, 0xF2, 0xE2);
    case BandKind::MasterData:
    case BandKind::DetailData: return QColor(0xFB, 0xEE, 0xD5);
    }
    return Qt::lightGray;
}

// What a text object shows while designing: field references by their
// field name only ([单据编号] for [frxDBDataset1."单据编号"]), the [...]
// parts marked in the expression colour (red only for an unknown name)
// rather than the memo's own colour, which is what prints, and a text too
// long for its box cut with "…".
QString shortFieldNames(const QString &text)
{
    // Captures the quoted name after frxDBDataset and its digits, with optional angle brackets, so
    // `<frxDBDataset2."x">` becomes just `x`; it is static so it is compiled only once.
    static const QRegularExpression field(QStringLiteral("<?frxDBDataset\\d+\\.\"([^\"]*)\">?"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Works on a copy because QString::replace changes the string in place.
    QString t = text;
    return t.replace(field, QStringLiteral("\\1"));
}

// Returns the string to draw and fills marks with coloured ranges whose offsets are positions in
// that returned string, not in o.text.
QString designText(const ReportObject &o, const DesignerScene &scene, TextMarks &marks)
{
    // Reset first so no ranges from an earlier call remain.
    marks = {};
    // A data-bound object shows only its field name in brackets, all marked in the known colour,
    // whatever its text holds.
    if (!o.dataField.isEmpty()) {
        const QString shown = QStringLiteral("[%1]").arg(o.dataField);
        marks.ranges.append({0, int(shown.size()), expressionColor(true)});
        return shown;
    }
    // With expressions off, brackets are plain text and get no marks.
    if (!o.allowExpressions)
        return o.text;
    QString shown;
    qsizetype at = 0;
    // Copies the literal text between spans, then the shortened span; each range starts at
    // shown.size() because shortening moves later positions. For `A[frxDBDataset1."x"]B` the range
    // is {1, 3} and the result is `A[x]B`.
    for (const auto &[start, length] : expressionSpans(o.text)) {
        shown += o.text.mid(at, start - at);
        const QString part = o.text.mid(start, length);
        const QString short_ = shortFieldNames(part);
        // The name check runs on the full part, before shortening.
        marks.ranges.append({int(shown.size()), int(short_.size()), expressionColor(scene.namesKnown(part))});
        shown += short_;
        at = start + length;
    }
    // Appends whatever follows the last span, or the whole text when there are no spans.
    return shown + o.text.mid(at);
}

// Reads the live keyboard state, because snapPoint has no event to ask.
bool altHeld()
{
    return QGuiApplication::keyboardModifiers() & Qt::AltModifier;
}

} // namespace

// ---------------------------------------------------------------- scene --

DesignerScene::DesignerScene(DesignerDocument *doc, QObject *parent) : QGraphicsScene(parent), doc_(doc)
{
    // Any document change rebuilds the whole scene.
    connect(doc_, &DesignerDocument::changed, this, &DesignerScene::rebuild);
    // Selection changes caused by clear() and reselection during a rebuild are held back; rebuild
    // emits once at its end.
    connect(this, &QGraphicsScene::selectionChanged, this, [this] {
        if (!rebuilding_)
            emit selectionRefsChanged();
    });
    rebuild();
}

DesignerScene::~DesignerScene()
{
    // removing the items changes the selection: no signal may reach a
    // half-destroyed scene
    blockSignals(true);
    clear();
}

void DesignerScene::rebuild()
{
    // Taken before clear() deletes the items, then restored by ObjectRef once the items are
    // recreated.
    const QList<ObjectRef> selected = selectedRefs();
    rebuilding_ = true;
    clear();
    // clear() has already deleted these items, so the pointer lists must be emptied too.
    objectItems_.clear();
    bandItems_.clear();
    const Template &t = doc_->tmpl();
    const double left = t.page.leftMargin * kPxPerMm;
    const double body = t.page.bodyWidthPx();
    double y = t.page.topMargin * kPxPerMm;
    // Indexed by band index, not by layout order; a band that bandsInDesignOrder leaves out keeps
    // a (0,0) origin.
    bandOrigins_ = QList<QPointF>(doc_->bandCount());
    for (int bi : bandsInDesignOrder(t)) {
        const Band *b = doc_->band(bi);
        auto *bandItem = new BandItem(this, bi, *b, body);
        bandItem->setPos(left, y);
        addItem(bandItem);
        bandItems_.append(bandItem);
        // Objects sit below the caption strip and are shifted by the band's own left offset.
        bandOrigins_[bi] = QPointF(left + b->left, y + kCaptionHeight);
        for (int oi = 0; oi < b->objects.size(); ++oi) {
            const ReportObject &o = b->objects[oi];
            // The object's font is resolved from the page, the band and the object together.
            auto *item = new ObjectItem(this, {bi, oi}, o, effectiveFont(t.page, *b, o));
            item->setPos(bandOrigins_[bi] + QPointF(o.left, o.top));
            addItem(item);
            objectItems_.append(item);
        }
        // For example, a 40 px band puts the next one 18 + 40 + 6 = 64 px lower.
        y += kCaptionHeight + b->height + kBandGap;
    }
    // The page is at least the paper height and grows when the bands run past it.
    const double pageH = std::max(t.page.paperHeight * kPxPerMm, y + t.page.bottomMargin * kPxPerMm);
    pageRect_ = QRectF(0, 0, t.page.paperWidth * kPxPerMm, pageH);
    // A 40 px margin around the page keeps its shadow and edges reachable by scrolling.
    setSceneRect(pageRect_.adjusted(-40, -40, 40, 40));
    selectRefs(selected);
    rebuilding_ = false;
    // Emitted once, even when the restored selection is unchanged.
    emit selectionRefsChanged();
    update();
}

QList<ObjectRef> DesignerScene::selectedRefs() const
{
    QList<ObjectRef> out;
    for (ObjectItem *it : objectItems_)
        if (it->isSelected())
            out.append(it->ref());
    return out;
}

void DesignerScene::selectRefs(const QList<ObjectRef> &refs)
{
    // The flag is saved and restored so a call from rebuild stays silent, while a standalone call
    // emits once rather than once per item.
    const bool was = rebuilding_;
    rebuilding_ = true;
    clearSelection();
    for (ObjectItem *it : objectItems_)
        if (refs.contains(it->ref()))
            it->setSelected(true);
    rebuilding_ = was;
    if (!was)
        emit selectionRefsChanged();
}

ObjectItem *DesignerScene::itemFor(const ObjectRef &ref) const
{
    // A linear scan; returns null when no item has this ref.
    for (ObjectItem *it : objectItems_)
        if (it->ref() == ref)
            return it;
    return nullptr;
}

QPointF DesignerScene::bandOrigin(int band) const
{
    // An out-of-range index yields (0,0).
    return band >= 0 && band < bandOrigins_.size() ? bandOrigins_[band] : QPointF();
}

QRectF DesignerScene::bandArea(int band) const
{
    const Band *b = doc_->band(band);
    if (!b)
        return {};
    // Width is the page body width for every band; height comes from the document's band.
    return QRectF(bandOrigin(band), QSizeF(doc_->tmpl().page.bodyWidthPx(), b->height));
}

int DesignerScene::bandAt(const QPointF &scenePos) const
{
    // Each area is extended upward by the caption height, so a click on a caption also counts; the
    // first matching index wins.
    for (int i = 0; i < doc_->bandCount(); ++i)
        if (bandArea(i).adjusted(0, -kCaptionHeight, 0, 0).contains(scenePos))
            return i;
    return -1;
}

double DesignerScene::snapValue(double v) const
{
    // Rounds to the nearest multiple of the grid step; with a step of 8, 13 becomes 16.
    return std::round(v / gridStep_) * gridStep_;
}

QPointF DesignerScene::snapPoint(const QPointF &pos) const
{
    // With snapping off or Alt held, the point passes through unchanged.
    if (!snap_ || altHeld())
        return pos;
    return QPointF(snapValue(pos.x()), snapValue(pos.y()));
}

// Compares the left and right edges of r, and then its top and bottom edges, with those of every
// other object in the band; each match within kGuideTolerance adds a full-length line at the
// neighbour's edge, in scene coordinates, replacing any earlier guides.
void DesignerScene::showGuides(int band, const QRectF &r, const QList<ObjectRef> &moving)
{
    const Band *b = doc_->band(band);
    if (!b)
        return;
    const QRectF area = bandArea(band);
    QList<QLineF> lines;
    for (int i = 0; i < b->objects.size(); ++i) {
        // Moving objects are skipped so they never guide to themselves.
        if (moving.contains(ObjectRef{band, i}))
            continue;
        const ReportObject &o = b->objects[i];
        for (double e : {o.left, o.left + o.width})
            for (double mine : {r.left(), r.right()})
                if (std::abs(mine - e) <= kGuideTolerance)
                    lines.append(QLineF(area.left() + e, area.top(), area.left() + e, area.bottom()));
        for (double e : {o.top, o.top + o.height})
            for (double mine : {r.top(), r.bottom()})
                if (std::abs(mine - e) <= kGuideTolerance)
                    lines.append(QLineF(area.left(), area.top() + e, area.right(), area.top() + e));
    }
    guides_ = lines;
    update();
}

void DesignerScene::clearGuides()
{
    if (guides_.isEmpty())
        return;
    guides_.clear();
    update();
}

void DesignerScene::drawForeground(QPainter *p, const QRectF &)
{
    // During a placement, a dashed preview of the new object is drawn.
    if (placing_) { // the place of the object being added
        const QPointF o = bandOrigin(placeBand_);
        p->setPen(QPen(QColor(0x1E, 0x6F, 0xD9), 0, Qt::DashLine));
        p->setBrush(Qt::NoBrush);
        if (tool_ == Tool::Line)
            p->drawLine(o + placeFrom_, o + placeTo_);
        else
            p->drawRect(QRectF(o + placeFrom_, o + placeTo_).normalized());
    }
    if (guides_.isEmpty())
        return;
    // Pen width 0 is cosmetic: the guides stay one pixel wide at any zoom.
    p->setPen(QPen(QColor(0xE0, 0x30, 0xA0), 0, Qt::DashLine));
    p->drawLines(guides_);
}

// Keeps the scene positions of the selected items at drag start; every step is offset from these,
// so rounding never builds up.
void DesignerScene::beginDrag()
{
    dragStart_.clear();
    for (ObjectItem *it : objectItems_)
        if (it->isSelected())
            dragStart_.insert(it, it->pos());
}

// Only the grabbed item's band-relative top-left is snapped, and the others move by the same
// amount. With a step of 8, a start of (13,5) and a delta of (4,0), the target (17,5) snaps to
// (16,8), so every item moves by (3,3).
void DesignerScene::dragSelection(const ObjectItem *grabbed, const QPointF &delta)
{
    // A grabbed item that was not selected when beginDrag ran moves nothing.
    if (!dragStart_.contains(grabbed))
        return;
    const QPointF origin = bandOrigin(grabbed->ref().band);
    const QPointF start = dragStart_.value(grabbed) - origin;
    const QPointF target = snapPoint(start + delta);
    const QPointF moved = target - start;
    for (ObjectItem *it : objectItems_)
        if (dragStart_.contains(it))
            it->setPos(dragStart_.value(it) + moved);
    // Guides are computed for the grabbed item only.
    showGuides(grabbed->ref().band, QRectF(target, grabbed->objectRect().size()), selectedRefs());
}

void DesignerScene::deleteSelection()
{
    const QList<ObjectRef> refs = selectedRefs();
    if (refs.isEmpty())
        return;
    clearSelection(); // the objects after them take their places: none of them is meant
    doc_->removeObjects(refs);
}

void DesignerScene::armTool(Tool tool)
{
    // Any placement in progress is cancelled, even when the same tool is armed again; the cursor
    // and toolChanged change only when the tool differs.
    placing_ = false;
    if (tool_ == tool)
        return;
    tool_ = tool;
    for (QGraphicsView *v : views())
        v->viewport()->setCursor(tool == Tool::None ? Qt::ArrowCursor : Qt::CrossCursor);
    update();
    emit toolChanged(tool);
}

void DesignerScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Without an armed tool, or for buttons other than left, the normal item selection and moving
    // apply.
    if (tool_ == Tool::None || event->button() != Qt::LeftButton) {
        QGraphicsScene::mousePressEvent(event);
        return;
    }
    event->accept(); // an armed tool: nothing under the mouse is selected or moved
    placeBand_ = bandAt(event->scenePos());
    if (placeBand_ < 0) {
        emit placeOutsideBands(tool_); // the tool stays armed for a click on a band
        return;
    }
    placing_ = true;
    // Start and end are band-relative and snapped; a click leaves them equal.
    placeFrom_ = placeTo_ = snapPoint(event->scenePos() - bandOrigin(placeBand_));
}

void DesignerScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!placing_) {
        QGraphicsScene::mouseMoveEvent(event);
        return;
    }
    placeTo_ = snapPoint(event->scenePos() - bandOrigin(placeBand_));
    // Repaints the foreground preview.
    update();
    event->accept();
}

void DesignerScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (!placing_) {
        QGraphicsScene::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    placeTo_ = snapPoint(event->scenePos() - bandOrigin(placeBand_));
    // A drag means the pointer moved at least the platform's start-drag distance (Manhattan length
    // in screen coordinates) while the button was down.
    const bool dragged = (event->screenPos() - event->buttonDownScreenPos(Qt::LeftButton)).manhattanLength()
                      >= QGuiApplication::styleHints()->startDragDistance();
    // Copied before armTool sets tool_ back to None.
    const Tool tool = tool_;
    const int band = placeBand_;
    // Not normalized: width or height is negative when the drag ran up or left.
    const QRectF rect(placeFrom_, placeTo_); // from where the mouse went down to where it came up
    armTool(Tool::None);
    // adding rebuilds the scene: not inside its own mouse event
    QTimer::singleShot(0, this, [this, tool, band, rect, dragged] { emit placeRequested(tool, band, rect, dragged); });
}

// Clears the drag snapshot, then collects each selected item whose band-relative position differs
// from its document object by more than 1e-6; all of them are written in one edit, which rebuilds
// the scene.
void DesignerScene::commitMoves()
{
    dragStart_.clear();
    QList<QPair<ObjectRef, QPointF>> moves;
    for (ObjectItem *it : objectItems_) {
        if (!it->isSelected())
            continue;
        const QPointF rel = it->pos() - bandOrigin(it->ref().band);
        const ReportObject *o = doc_->object(it->ref());
        if (o && (std::abs(rel.x() - o->left) > 1e-6 || std::abs(rel.y() - o->top) > 1e-6))
            moves.append({it->ref(), rel});
    }
    if (moves.isEmpty())
        return;
    doc_->edit(QStringLiteral("移动"), [&](Template &t) {
        const QList<Band *> bands = t.bands();
        for (const auto &m : moves) {
            // The list from t.bands() is indexed in the same way as ObjectRef::band.
            ReportObject &o = bands[m.first.band]->objects[m.first.object];
            o.left = m.second.x();
            o.top = m.second.y();
        }
    });
}

ObjectRef DesignerScene::dropField(const QString &dataset, const QString &field, const QPointF &scenePos)
{
    const int band = bandAt(scenePos);
    // Outside every band no object is made and a default ObjectRef is returned.
    if (band < 0)
        return {};
    ReportObject o;
    o.kind = ObjectKind::Memo;
    o.name = doc_->freeName(QStringLiteral("Memo"));
    // The text is a bracketed dataset.field expression; dataset D1 and field Qty give
    // `[D1."Qty"]`.
    o.text = QStringLiteral("[%1.\"%2\"]").arg(dataset, field);
    o.width = 100;
    o.height = 20;
    o.vAlign = VAlign::Center;
    const QRectF area = bandArea(band);
    QPointF rel = snapPoint(scenePos - area.topLeft());
    // The object is kept inside the band; max(0, …) stops the upper bound going negative when the
    // band is narrower than 100 or lower than 20, which pins the object at 0.
    rel.setX(std::clamp(rel.x(), 0.0, std::max(0.0, area.width() - o.width)));
    rel.setY(std::clamp(rel.y(), 0.0, std::max(0.0, area.height() - o.height)));
    o.left = rel.x();
    o.top = rel.y();
    // A lines field on a lines band also gets its caption in the column
    // header right above, at the same place and width.
    const Band *target = doc_->band(band);
    int header = -1;
    // Only when the data band uses this dataset (case-insensitive) and the band just before it in
    // design order is a Header.
    if (isDataBand(target->kind) && target->dataSet.compare(dataset, Qt::CaseInsensitive) == 0) {
        const QList<int> order = bandsInDesignOrder(doc_->tmpl());
        const qsizetype at = order.indexOf(band);
        if (at > 0 && doc_->band(order[at - 1])->kind == BandKind::Header)
            header = order[at - 1];
    }
    // Worked out before the edit: the index the appended object will get.
    const ObjectRef ref{band, int(target->objects.size())};
    doc_->edit(QStringLiteral("添加字段"), [&](Template &t) {
        const QList<Band *> bands = t.bands();
        bands[band]->objects.append(o);
        if (header >= 0) {
            // The caption copies the field object's left and width, fills the header's full height
            // from its top, is centred, and is named with a Caption suffix.
            ReportObject caption = o;
            caption.name = o.name + QStringLiteral("Caption");
            caption.text = field;
            caption.top = 0;
            caption.height = bands[header]->height;
            caption.hAlign = HAlign::Center;
            bands[header]->objects.append(caption);
        }
    });
    // The edit has rebuilt the scene, so the new object is selected on the new items.
    selectRefs({ref});
    return ref;
}

void DesignerScene::drawBackground(QPainter *p, const QRectF &rect)
{
    p->fillRect(rect, QColor(0x9A, 0xA0, 0xA8));
    // Draws a 4 px offset shadow before the white page.
    p->fillRect(pageRect_.translated(4, 4), QColor(0, 0, 0, 60));
    p->fillRect(pageRect_, Qt::white);
    const ReportPage &pg = doc_->tmpl().page;
    // The body height follows pageRect_, so the dashed margin grows with the bands.
    const QRectF body(pg.leftMargin * kPxPerMm, pg.topMargin * kPxPerMm, pg.bodyWidthPx(),
                      pageRect_.height() - (pg.topMargin + pg.bottomMargin) * kPxPerMm);
    QPen margin(QColor(0xB0, 0xB8, 0xC8), 0, Qt::DashLine);
    p->setPen(margin);
    p->drawRect(body);
    // grid dots inside the bands
    if (snap_) {
        p->setPen(QPen(QColor(0xC8, 0xCC, 0xD2), 0));
        for (int b = 0; b < doc_->bandCount(); ++b) {
            const QRectF a = bandArea(b).intersected(rect);
            if (a.isEmpty())
                continue;
            const QPointF o = bandOrigin(b);
            const double step = gridStep_ * 2; // a dot every 4 mm keeps the page calm
            // The first dot is the first grid point at or after the exposed edge, counted from the
            // band origin, so dots stay put on partial repaints. With origin 50, step 16 and an
            // edge at 60, ceil(10/16) = 1, giving 66.
            for (double x = o.x() + std::ceil((a.left() - o.x()) / step) * step; x <= a.right(); x += step)
                for (double y = o.y() + std::ceil((a.top() - o.y()) / step) * step; y <= a.bottom(); y += step)
                    p->drawPoint(QPointF(x, y));
        }
    }
}

void DesignerScene::keyPressEvent(QKeyEvent *event)
{
    // Escape only disarms an armed tool; otherwise it goes on like any other key.
    if (event->key() == Qt::Key_Escape && tool_ != Tool::None) {
        armTool(Tool::None);
        event->accept();
        return;
    }
    const QList<ObjectRef> sel = selectedRefs();
    if (sel.isEmpty()) {
        QGraphicsScene::keyPressEvent(event);
        return;
    }
    // Ctrl moves by one grid step, otherwise by 1 px; the result is not snapped.
    const double step = (event->modifiers() & Qt::ControlModifier) ? gridStep_ : 1.0;
    double dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left: dx = -step; break;
    case Qt::Key_Right: dx = step; break;
    case Qt::Key_Up: dy = -step; break;
    case Qt::Key_Down: dy = step; break;
    case Qt::Key_Delete:
        deleteSelection();
        event->accept();
        return;
    default:
        QGraphicsScene::keyPressEvent(event);
        return;
    }
    doc_->moveObjects(sel, dx, dy, kNudgeMergeId); // consecutive nudges: one undo step
    event->accept();
}

void DesignerScene::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    // Only drags carrying the field mime type are taken.
    event->setAccepted(event->mimeData()->hasFormat(kFieldMime));
}

void DesignerScene::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    // Refused outside every band, so no drop is offered there.
    event->setAccepted(event->mimeData()->hasFormat(kFieldMime) && bandAt(event->scenePos()) >= 0);
}

void DesignerScene::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    // The payload is UTF-8 `dataset<TAB>field`; any other shape is ignored.
    const QStringList parts = QString::fromUtf8(event->mimeData()->data(kFieldMime)).split(QLatin1Char('\t'));
    if (parts.size() != 2) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    dropField(parts[0], parts[1], event->scenePos());
}

// ----------------------------------------------------------------- items --

ObjectItem::ObjectItem(DesignerScene *scene, const ObjectRef &ref, const ReportObject &o, const FontSpec &font)
    : scene_(scene), ref_(ref), object_(o), font_(font)
{
    setFlags(ItemIsSelectable | ItemIsMovable | ItemIsFocusable);
    setAcceptHoverEvents(true);
    // Above the bands (z 1), so objects get clicks first.
    setZValue(10);
    // An object named Title, in any case, gets an extended tooltip.
    if (o.name.compare(QLatin1String("Title"), Qt::CaseInsensitive) == 0)
        setToolTip(QStringLiteral("%1（抬头：打印时显示公司名称 + 自定义抬头）").arg(o.name));
    else
        setToolTip(o.name);
}

QRectF ObjectItem::boundingRect() const
{
    // Normalized because a line's width or height may be negative, and padded by kHandle so
    // handles drawn past the edges are inside.
    return objectRect().normalized().adjusted(-kHandle, -kHandle, kHandle, kHandle); // lines may run backwards
}

// Handles run clockwise from top-left: 0 TL, 1 top, 2 TR, 3 right, 4 BR, 5 bottom, 6 BL, 7 left;
// hx and hy pick the column and row.
QRectF ObjectItem::handleRect(int i) const
{
    const QRectF r = objectRect();
    const double xs[] = {r.left(), r.center().x(), r.right()};
    const double ys[] = {r.top(), r.center().y(), r.bottom()};
    static const int hx[] = {0, 1, 2, 2, 2, 1, 0, 0};
    static const int hy[] = {0, 0, 0, 1, 2, 2, 2, 1};
    return QRectF(xs[hx[i]] - kHandle / 2, ys[hy[i]] - kHandle / 2, kHandle, kHandle);
}

int ObjectItem::handleAt(const QPointF &pos) const
{
    // Handles count only when this is the sole selected item, as paint draws them.
    if (!isSelected() || scene_->selectedRefs().size() != 1)
        return -1;
    for (int i = 0; i < 8; ++i)
        if (handleRect(i).adjusted(-1, -1, 1, 1).contains(pos))
            return i;
    return -1;
}

void ObjectItem::paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *)
{
    // While resizing, the pending rectangle is drawn in place of the stored one.
    const QRectF r = resizing_ >= 0 ? resizeRect_ : objectRect();
    if (object_.kind == ObjectKind::Unsupported) {
        p->fillRect(r, QColor(0xD0, 0xD0, 0xD0));
        p->setPen(Qt::darkGray);
        p->drawText(r, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("不支持的对象"));
    } else {
        TextMarks marks;
        const QString text = designText(object_, *scene_, marks);
        paintObject(*p, object_, font_, r, text, &marks);
        // A memo gets a dotted outline while designing unless its frame.typ is 15.
        if (object_.kind == ObjectKind::Memo && object_.frame.typ != 15) {
            p->setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 0, Qt::DotLine));
            p->setBrush(Qt::NoBrush);
            p->drawRect(r);
        }
    }
    if (isSelected()) {
        p->setPen(QPen(QColor(0x1E, 0x6F, 0xD9), 0, Qt::DashLine));
        p->setBrush(Qt::NoBrush);
        p->drawRect(r);
        if (scene_->selectedRefs().size() == 1) {
            p->setPen(QPen(QColor(0x1E, 0x6F, 0xD9), 0));
            p->setBrush(Qt::white);
            for (int i = 0; i < 8; ++i)
                p->drawRect(handleRect(i));
        }
    }
}

void ObjectItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    dragging_ = false;
    // Only a left press on a handle starts a resize; anything else goes to the base handler for
    // selection.
    resizing_ = event->button() == Qt::LeftButton ? handleAt(event->pos()) : -1;
    if (resizing_ >= 0) {
        resizeRect_ = objectRect();
        event->accept();
        return;
    }
    QGraphicsItem::mousePressEvent(event);
}

void ObjectItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (resizing_ < 0) {
        // a move only once the mouse has gone further than a click's jitter
        if (!(event->buttons() & Qt::LeftButton))
            return;
        if (!dragging_) {
            // Screen coordinates and the platform start-drag distance decide when a press becomes
            // a drag.
            if ((event->screenPos() - event->buttonDownScreenPos(Qt::LeftButton)).manhattanLength()
                < QGuiApplication::styleHints()->startDragDistance())
                return;
            dragging_ = true;
            scene_->beginDrag();
        }
        // The delta is measured from where the button went down, not from the last move.
        scene_->dragSelection(this, event->scenePos() - event->buttonDownScenePos(Qt::LeftButton));
        return;
    }
    prepareGeometryChange();
    const bool snap = scene_->snapToGrid() && !(event->modifiers() & Qt::AltModifier);
    // Snapping is done relative to the band origin, so edges land on the same grid the scene uses:
    // snapped(v, o) = snapValue(v - o) + o.
    const QPointF origin = scene_->bandOrigin(ref_.band) - pos(); // band origin in item coordinates
    auto snapped = [&](double v, double o) { return snap ? scene_->snapValue(v - o) + o : v; };
    const double x = snapped(event->pos().x(), origin.x());
    const double y = snapped(event->pos().y(), origin.y());
    QRectF r = objectRect();
    static const int hx[] = {0, 1, 2, 2, 2, 1, 0, 0};
    static const int hy[] = {0, 0, 0, 1, 2, 2, 2, 1};
    // Each dragged edge stays at least 2 px from the opposite edge; a middle handle leaves the
    // other axis unchanged.
    if (hx[resizing_] == 0) r.setLeft(std::min(x, r.right() - 2));
    if (hx[resizing_] == 2) r.setRight(std::max(x, r.left() + 2));
    if (hy[resizing_] == 0) r.setTop(std::min(y, r.bottom() - 2));
    if (hy[resizing_] == 2) r.setBottom(std::max(y, r.top() + 2));
    // A horizontal line (height near 0) keeps height 0 and a vertical one keeps width 0.
    if (object_.kind == ObjectKind::Line) { // a line keeps its direction
        if (object_.height <= 0.01) r.setHeight(0);
        else if (object_.width <= 0.01) r.setWidth(0);
    }
    resizeRect_ = r;
    update();
}

void ObjectItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (resizing_ >= 0) {
        // resizeRect_ is in item coordinates; adding the item position and subtracting the band
        // origin makes it band-relative.
        const QRectF r = resizeRect_.translated(pos() - scene_->bandOrigin(ref_.band));
        resizing_ = -1;
        DesignerScene *scene = scene_;
        const ObjectRef ref = ref_;
        // the document rebuilds the scene, so this item must be done first
        QTimer::singleShot(0, scene, [scene, ref, r] { scene->document()->setGeometry(ref, r); });
        event->accept();
        return;
    }
    QGraphicsItem::mouseReleaseEvent(event);
    scene_->clearGuides();
    if (!dragging_)
        return; // a click selects; it never moves anything
    dragging_ = false;
    DesignerScene *scene = scene_;
    // Deferred because the edit in commitMoves rebuilds the scene and deletes this item.
    QTimer::singleShot(0, scene, [scene] { scene->commitMoves(); });
}

void ObjectItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    // Only memos ask for text editing, but the double click is accepted for every kind.
    if (object_.kind == ObjectKind::Memo)
        emit scene_->editTextRequested(ref_);
    event->accept();
}

void ObjectItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    // Cursor for each handle index: diagonals for the corners, vertical and horizontal for the
    // edge middles.
    static const Qt::CursorShape shapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                             Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    const int h = handleAt(event->pos());
    // Anywhere else on the object shows the move cursor.
    setCursor(h >= 0 ? shapes[h] : Qt::SizeAllCursor);
}

BandItem::BandItem(DesignerScene *scene, int band, const Band &b, double width)
    : scene_(scene), band_(band), data_(b), width_(width)
{
    setAcceptHoverEvents(true);
    // Below the objects (z 10).
    setZValue(1);
}

QRectF BandItem::boundingRect() const
{
    // The extra 3 px covers the grab zone just under the bottom edge.
    return QRectF(0, 0, width_, DesignerScene::kCaptionHeight + (resizing_ ? newHeight_ : data_.height) + 3);
}

void BandItem::paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *)
{
    const double h = resizing_ ? newHeight_ : data_.height;
    const QRectF caption(0, 0, width_, DesignerScene::kCaptionHeight);
    const QColor c = bandColor(data_.kind);
    p->fillRect(caption, c);
    p->setPen(c.darker(160));
    QFont f = p->font();
    f.setPixelSize(11);
    p->setFont(f);
    // The caption shows the kind and name, then the dataset for data bands, then a hidden marker.
    QString text = bandKindCaption(data_.kind) + QStringLiteral("：") + data_.name;
    if (isDataBand(data_.kind) && !data_.dataSet.isEmpty())
        text += QStringLiteral("（") + data_.dataSet + QStringLiteral("）");
    if (!data_.visible)
        text += QStringLiteral("［隐藏］");
    p->drawText(caption.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    const QRectF area(0, DesignerScene::kCaptionHeight, width_, h);
    QColor fill = c;
    // A faint tint of the caption colour fills the band area.
    fill.setAlpha(45);
    p->fillRect(area, fill);
    p->setPen(QPen(c.darker(140), 0));
    p->drawLine(area.bottomLeft(), area.bottomRight());
}

void BandItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    const double bottom = DesignerScene::kCaptionHeight + data_.height;
    // A left press within 3 px of the bottom edge starts a height drag; any other press clears the
    // selection and reports the band.
    if (event->button() == Qt::LeftButton && std::abs(event->pos().y() - bottom) <= 3) {
        resizing_ = true;
        newHeight_ = data_.height;
        event->accept();
        return;
    }
    scene_->clearSelection();
    emit scene_->bandClicked(band_);
    event->accept();
}

void BandItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!resizing_)
        return;
    prepareGeometryChange();
    // The height is measured from the pointer to the top of the area, snapped unless snapping is
    // off or Alt is held, and kept at least 2 px.
    double h = event->pos().y() - DesignerScene::kCaptionHeight;
    if (scene_->snapToGrid() && !(event->modifiers() & Qt::AltModifier))
        h = scene_->snapValue(h);
    newHeight_ = std::max(h, 2.0);
    update();
}

void BandItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *)
{
    if (!resizing_)
        return;
    resizing_ = false;
    // A copy of the band with the new height; replaceBand is deferred because it rebuilds the
    // scene and deletes this item.
    Band b = data_;
    b.height = newHeight_;
    DesignerScene *scene = scene_;
    const int band = band_;
    QTimer::singleShot(0, scene, [scene, band, b] { scene->document()->replaceBand(band, b, QStringLiteral("带区高度")); });
}

void BandItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    const double bottom = DesignerScene::kCaptionHeight + data_.height;
    // The same 3 px zone as mousePressEvent picks the resize cursor.
    setCursor(std::abs(event->pos().y() - bottom) <= 3 ? Qt::SizeVerCursor : Qt::ArrowCursor);
}
