#pragma once
#include "receipts/report/functions.h"
#include "receipts/report/value.h"
#include "receipts/ui/designer/designerscene.h"

#include <QDialog>
#include <functional>

class PropertyPanel;
class QAction;
class QComboBox;
class QGraphicsView;
class QLabel;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The report designer: opens one template file modally, lets the clerk move
// and size objects on the page as printed, edit texts, fonts, frames and
// formats, drag fields from the two datasets onto bands, add texts, lines,
// rectangles, pictures and bands, set up the page, and saves atomically to
// the same file (unknown parts kept). It never touches the database.
class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    // `fields`: the two datasets with their columns; rows, when given, are
    // the values the warnings measure the texts against (e.g. the longest
    // ones lately printed). `sample`: data for the preview and the clipping
    // check (may be empty; it takes the place of those rows).
    ReportDesigner(const QString &path, report::DataSources fields, QWidget *parent = nullptr,
                   std::function<report::DataSources()> sample = {});
    ~ReportDesigner() override;

    // Opens the designer modally; false when the file cannot be read (the
    // reason is shown) or nothing was saved.
    static bool design(QWidget *parent, const QString &path, const report::DataSources &fields,
                       std::function<report::DataSources()> sample = {});

    bool isLoaded() const { return doc_ != nullptr; }
    const QString &loadError() const { return loadError_; }

    DesignerDocument *document() const { return doc_; }
    DesignerScene *scene() const { return scene_; }
    QGraphicsView *view() const { return view_; }
    QTreeWidget *fieldTree() const { return fields_; }
    QTreeWidget *structureTree() const { return structure_; }
    QListWidget *warningList() const { return warnings_; }
    // The line under the page that says what an armed tool waits for.
    QLabel *statusLine() const { return status_; }
    PropertyPanel *propertyPanel() const { return properties_; }
    QAction *action(const QString &objectName) const;
    bool savedOnce() const { return saved_; }

    bool save();
    // A new text, line or rectangle where an armed tool was used on a band.
    ObjectRef place(DesignerScene::Tool tool, int band, const QRectF &rect, bool dragged);
    ObjectRef addPicture(const QString &file);
    void addBand(report::BandKind kind);
    void applyPageSetup(const report::ReportPage &page);
    void openPageSetup();
    void editText(const ObjectRef &ref);
    void setZoomPercent(int percent);
    enum class Align { Left, Right, Top, Bottom, HCenter, VCenter, SameWidth, SameHeight, DistributeH, DistributeV };
    void align(Align how);
    void copySelection();
    void paste();
    void preview();

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void buildToolBar(class QToolBar *bar);
    void refreshStructure();
    void refreshWarnings();
    void refreshTitle();
    int currentBand() const;
    ObjectRef addNew(report::ReportObject o, const QString &what);

    QString path_;
    report::DataSources fieldData_;
    report::DataSources lengthSample_; // the texts are measured against it; empty: not known
    std::function<report::DataSources()> sample_;
    const report::ReportFunctions *functions_;
    DesignerDocument *doc_ = nullptr;
    QString loadError_;
    DesignerScene *scene_ = nullptr;
    QGraphicsView *view_ = nullptr;
    PropertyPanel *properties_ = nullptr;
    QTreeWidget *fields_ = nullptr;
    QTreeWidget *structure_ = nullptr;
    QListWidget *warnings_ = nullptr;
    QLabel *scriptBar_ = nullptr;
    QLabel *status_ = nullptr;
    QComboBox *zoom_ = nullptr;
    int lastBand_ = -1;
    bool saved_ = false;
    bool fitted_ = false;
    bool syncingStructure_ = false;
    QList<report::ReportObject> clipboard_;
};
