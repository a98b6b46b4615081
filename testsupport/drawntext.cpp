/*
 * Collects the texts a widget paints by rendering it into an off-screen device whose paint engine
 * draws nothing and only records text calls. DrawnTexts makes a RecordingDevice the size of the
 * widget, and render() drives a QPainter that hands each text item to
 * RecordingEngine::drawTextItem. That method maps the glyph box and the clip through the painter's
 * combined transform into widget coordinates and appends one DrawnText. shownWhole and inside then
 * compare those boxes, allowing one pixel of slack on each side.
 */
#include "testsupport/drawntext.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>

bool DrawnText::shownWhole() const
{
    // The clip grows by one pixel on every side, so a text whose right edge is 100.4 against a
    // clip right of 100 still counts as whole.
    return clip.adjusted(-1, -1, 1, 1).contains(rect);
}

bool DrawnText::inside(const QRectF &area) const
{
    return area.adjusted(-1, -1, 1, 1).contains(rect);
}

namespace {

class RecordingEngine : public QPaintEngine {
public:
    explicit RecordingEngine(QSize size) : QPaintEngine(QPaintEngine::AllFeatures), size_(size) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &at, const QTextItem &item) override
    {
        QPainter *p = painter();
        const QTransform t = p->combinedTransform();
        DrawnText d;
        d.text = item.text();
        // The item's point is the start of its baseline, so the box runs from ascent above it to
        // descent below it and is as wide as the advance. For example, a text at (10,20) with
        // ascent 12, descent 3 and width 40 gives (10,8) sized 40×15 before the transform.
        d.rect = t.mapRect(QRectF(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
        // Without a clip, the whole device counts as shown, and the device has the widget's size.
        d.clip = p->hasClipping() ? t.mapRect(p->clipBoundingRect()) : QRectF(QPointF(0, 0), size_);
        texts.append(d);
    }
    Type type() const override { return QPaintEngine::User; }

    // One entry per text item, in the order the painter drew them; RecordingDevice::texts hands
    // out a copy.
    QList<DrawnText> texts;

private:
    QSize size_;
};

class RecordingDevice : public QPaintDevice {
public:
    explicit RecordingDevice(QSize size) : engine_(size), size_(size) {}
    QPaintEngine *paintEngine() const override { return &engine_; }
    QList<DrawnText> texts() const { return engine_.texts; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        // Millimetres at 96 dots per inch: 960 pixels make 254 mm, so a width of 480 gives 127.
        case PdmWidthMM: return size_.width() * 254 / 960;
        case PdmHeightMM: return size_.height() * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // mutable because paintEngine() is const yet must return a non-const engine pointer.
    mutable RecordingEngine engine_;
    QSize size_;
};

} // namespace

QList<DrawnText> DrawnTexts(QWidget &widget)
{
    RecordingDevice device(widget.size());
    // render() paints synchronously, so every text item has been recorded when it returns.
    widget.render(&device);
    return device.texts();
}
