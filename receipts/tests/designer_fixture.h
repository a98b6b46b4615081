#pragma once
// Helpers the designer's window tests share: a sample copied into a
// temporary folder, objects and bands found by name or kind, mouse clicks on
// the page at a scene position.
#include "receipts/testing/fixtures.h"
#include "receipts/ui/designer/designerscene.h"
#include "receipts/ui/designer/reportdesigner.h"

#include <QCoreApplication>
#include <QFile>
#include <QGraphicsView>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace designertest {

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline ObjectRef findRef(const DesignerDocument *doc, const QString &name)
{
    for (int b = 0; b < doc->bandCount(); ++b)
        for (int o = 0; o < doc->band(b)->objects.size(); ++o)
            if (doc->band(b)->objects[o].name == name)
                return {b, o};
    return {};
}

inline int bandOfKind(const DesignerDocument *doc, report::BandKind k)
{
    for (int b = 0; b < doc->bandCount(); ++b)
        if (doc->band(b)->kind == k)
            return b;
    return -1;
}

// A factory sample copied into `dir` under a style's file name, writable.
inline QString copySample(const QTemporaryDir &dir, const QString &sample = QStringLiteral("Sample_Receipt.fr3"))
{
    const QString path = dir.filePath(QStringLiteral("ss_") + sample.toLower());
    QFile::copy(fixtures::sampleFile(sample), path);
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

// The lines of the warnings panel, one text.
inline QString warningsText(const ReportDesigner &d)
{
    QStringList lines;
    for (int i = 0; i < d.warningList()->count(); ++i)
        lines.append(d.warningList()->item(i)->text());
    return lines.join(QLatin1Char('\n'));
}

inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The viewport point showing a scene position, scrolled into view first.
inline QPoint viewPoint(QGraphicsView *view, const QPointF &scenePos)
{
    view->ensureVisible(QRectF(scenePos - QPointF(20, 20), QSizeF(40, 40)), 0, 0);
    return view->mapFromScene(scenePos);
}

// A press, optional moves and a release on the page, as the mouse does.
inline void dragOnPage(QGraphicsView *view, const QPointF &from, const QPointF &to, int steps = 4)
{
    const QPoint a = viewPoint(view, from);
    const QPoint b = a + (view->mapFromScene(to) - view->mapFromScene(from));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, a);
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(view->viewport(), a + (b - a) * i / steps);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, b);
    settle();
}

inline void clickOnPage(QGraphicsView *view, const QPointF &at)
{
    const QPoint p = viewPoint(view, at);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, p);
    settle();
}

// A designer on a copy of a factory sample, shown at 100 % so that page
// pixels are screen pixels; `fields` as a fresh installation has them
// (no rows) unless given.
struct OpenDesigner {
    QTemporaryDir dir;
    QString path;
    QByteArray original;
    std::unique_ptr<ReportDesigner> d;

    explicit OpenDesigner(const QString &sample = QStringLiteral("Sample_Receipt.fr3"),
                          report::DataSources fields = fixtures::emptySources())
    {
        path = copySample(dir, sample);
        original = readAll(path);
        d = std::make_unique<ReportDesigner>(path, std::move(fields));
        if (!d->isLoaded())
            return;
        d->resize(1360, 860);
        d->show();
        (void)QTest::qWaitForWindowExposed(d.get());
        d->setZoomPercent(100);
        settle();
    }
    ~OpenDesigner()
    {
        if (d && d->isLoaded())
            d->document()->undoStack()->setClean(); // close without the save question
    }
    DesignerDocument *doc() const { return d->document(); }
    DesignerScene *scene() const { return d->scene(); }
    QGraphicsView *view() const { return d->view(); }
    // The named object, selected as the only one.
    ObjectRef select(const QString &name) const
    {
        const ObjectRef ref = findRef(doc(), name);
        scene()->selectRefs({ref});
        settle();
        return ref;
    }
    QPointF centreOf(const ObjectRef &ref) const
    {
        ObjectItem *item = scene()->itemFor(ref);
        return item ? item->mapToScene(item->objectRect().normalized().center()) : QPointF();
    }
};


} // namespace designertest
