#pragma once
#include "receipts/report/template.h"

#include <QObject>
#include <QRectF>
#include <QUndoStack>
#include <functional>

// The template being designed with its undo history. Every edit replaces the
// template through one command that keeps the value before and after, so
// undoing gives back exactly what was loaded.
struct ObjectRef {
    int band = -1;   // index in Template::bands()
    int object = -1; // index in that band's objects; -1 = the band itself
    bool isValid() const { return band >= 0; }
    bool isBand() const { return band >= 0 && object < 0; }
    bool operator==(const ObjectRef &) const = default;
};

class DesignerDocument : public QObject {
    Q_OBJECT
public:
    explicit DesignerDocument(report::Template tmpl, QString path, QObject *parent = nullptr);

    const report::Template &tmpl() const { return tmpl_; }
    const QString &path() const { return path_; }
    QUndoStack *undoStack() { return &undo_; }
    bool isModified() const { return !undo_.isClean(); }

    const report::Band *band(int index) const;
    const report::ReportObject *object(const ObjectRef &ref) const;
    // The font an object is drawn with (its own, its band's or the page's).
    const report::FontSpec &fontOf(const ObjectRef &ref) const;
    int bandCount() const { return int(tmpl_.bands().size()); }

    // Applies an edit as one undo step. `mergeId` > 0 lets consecutive edits
    // of the same kind (arrow-key nudges) merge into one step.
    void edit(const QString &text, const std::function<void(report::Template &)> &change, int mergeId = -1);

    // Common edits.
    void moveObjects(const QList<ObjectRef> &refs, double dx, double dy, int mergeId = -1);
    void setGeometry(const ObjectRef &ref, const QRectF &rect);
    void replaceObject(const ObjectRef &ref, const report::ReportObject &o, const QString &what, int mergeId = -1);
    ObjectRef addObject(int band, report::ReportObject o, const QString &what);
    void removeObjects(QList<ObjectRef> refs);
    void replaceBand(int band, const report::Band &b, const QString &what);
    int addBand(report::BandKind kind);
    void removeBand(int band);
    void setPageSetup(const report::ReportPage &page);

    // A name not used by any object or band yet: prefix + number.
    QString freeName(const QString &prefix) const;

    bool save(QString *error);

signals:
    void changed();

private:
    friend class TemplateCommand;
    void setTemplate(const report::Template &t);

    report::Template tmpl_;
    QString path_;
    QUndoStack undo_;
};

// Bands of a page in the order they are laid out and drawn: their Top.
QList<int> bandsInDesignOrder(const report::Template &t);
// Puts a band kind's natural place in the order of the page.
int bandKindRank(report::BandKind k);
