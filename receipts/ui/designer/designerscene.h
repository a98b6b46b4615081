#pragma once
#include "receipts/ui/designer/designerdocument.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QHash>
#include <functional>

class ObjectItem;
class BandItem;

// The page as the clerk designs it: paper and margins, the bands stacked with
// their captions, the objects drawn by the engine's painter. Selecting never
// changes geometry; what is dragged snaps to a 2 mm grid (the 网格 toggle
// switches it off, Alt bypasses it) with guide lines where edges meet the
// edges of neighbouring objects. An armed tool (text, line, rectangle)
// takes the next click or drag on a band as the place of a new object.
// Every finished move, resize or drop becomes one undo step.
class DesignerScene : public QGraphicsScene {
    Q_OBJECT
public:
    static constexpr double kCaptionHeight = 18;
    static constexpr double kBandGap = 6;
    static constexpr double kGuideTolerance = 0.5;
    static inline const QString kFieldMime = QStringLiteral("application/x-propfee-report-field");

    explicit DesignerScene(DesignerDocument *doc, QObject *parent = nullptr);
    ~DesignerScene() override;

    DesignerDocument *document() const { return doc_; }
    double gridStep() const { return gridStep_; }
    void setSnapToGrid(bool on) { snap_ = on; }
    bool snapToGrid() const { return snap_; }

    // Whether every name in a [...] part of a text is known; the parts are
    // drawn blue when they are, red when not. Unset: all known.
    void setNameCheck(std::function<bool(const QString &part)> known) { nameCheck_ = std::move(known); }
    bool namesKnown(const QString &part) const { return !nameCheck_ || nameCheck_(part); }

    void rebuild();
    QList<ObjectRef> selectedRefs() const;
    void selectRefs(const QList<ObjectRef> &refs);
    ObjectItem *itemFor(const ObjectRef &ref) const;

    QPointF bandOrigin(int band) const;  // scene position of a band's top-left
    QRectF bandArea(int band) const;     // the band's area (without caption)
    int bandAt(const QPointF &scenePos) const;
    QRectF pageRect() const { return pageRect_; }

    // A band-relative point on the grid while snapping is on (and Alt is
    // not held); unchanged otherwise.
    QPointF snapPoint(const QPointF &pos) const;
    double snapValue(double v) const;
    // Guide lines where an edge of the moving rectangle meets an edge of a
    // neighbour, shown while dragging.
    void showGuides(int band, const QRectF &rect, const QList<ObjectRef> &moving);
    void clearGuides();

    // Dragging the selection: the grabbed item's top-left snaps, the other
    // selected items follow by the same distance, so their offsets stay.
    void beginDrag();
    void dragSelection(const ObjectItem *grabbed, const QPointF &delta);
    // Commits the positions the selected items were dragged to.
    void commitMoves();
    // Deletes the selected objects; nothing is selected afterwards.
    void deleteSelection();

    // The tool the next click or drag on a band places.
    enum class Tool { None, Text, Line, Rectangle };
    void armTool(Tool tool);
    Tool armedTool() const { return tool_; }
    // A field dropped at a scene position: a new text object showing it.
    ObjectRef dropField(const QString &dataset, const QString &field, const QPointF &scenePos);

signals:
    void selectionRefsChanged();
    // An armed tool was used: `rect` is band-relative, snapped; `dragged`
    // is false for a click (the object takes its usual size there).
    void placeRequested(Tool tool, int band, const QRectF &rect, bool dragged);
    void toolChanged(Tool tool);
    // An armed tool was used outside every band, where nothing can be put.
    void placeOutsideBands(Tool tool);
    void bandClicked(int band);
    void editTextRequested(const ObjectRef &ref);

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;

private:
    DesignerDocument *doc_;
    std::function<bool(const QString &)> nameCheck_;
    double gridStep_ = 2 * report::kPxPerMm;
    bool snap_ = true;
    QRectF pageRect_;
    QList<QPointF> bandOrigins_; // by band index
    QList<ObjectItem *> objectItems_;
    QList<BandItem *> bandItems_;
    bool rebuilding_ = false;
    QList<QLineF> guides_;
    QHash<const ObjectItem *, QPointF> dragStart_; // scene positions when the drag began
    Tool tool_ = Tool::None;
    int placeBand_ = -1;
    QPointF placeFrom_, placeTo_; // band-relative, snapped
    bool placing_ = false;
};

// One template object on the page.
class ObjectItem : public QGraphicsItem {
public:
    ObjectItem(DesignerScene *scene, const ObjectRef &ref, const report::ReportObject &o, const report::FontSpec &font);
    const ObjectRef &ref() const { return ref_; }
    QRectF boundingRect() const override;
    void paint(QPainter *p, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    QRectF objectRect() const { return QRectF(0, 0, object_.width, object_.height); }
    const report::ReportObject &object() const { return object_; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    int handleAt(const QPointF &pos) const;
    QRectF handleRect(int i) const;

    DesignerScene *scene_;
    ObjectRef ref_;
    report::ReportObject object_;
    report::FontSpec font_;
    int resizing_ = -1;
    QRectF resizeRect_;
    bool dragging_ = false;
};

// A band: its caption strip and area; the bottom edge drags its height.
class BandItem : public QGraphicsItem {
public:
    BandItem(DesignerScene *scene, int band, const report::Band &b, double width);
    QRectF boundingRect() const override;
    void paint(QPainter *p, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int band() const { return band_; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    DesignerScene *scene_;
    int band_;
    report::Band data_;
    double width_;
    bool resizing_ = false;
    double newHeight_ = 0;
};

