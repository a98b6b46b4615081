/*
 * Implements the report template designer dialog: it loads a template file into a
 * DesignerDocument, builds a three-pane window (field tree and object list, a ruled view of the
 * DesignerScene, property panel and reminders) with a toolbar, and applies every change as a named
 * document edit. The document's undo stack drives the undo and redo buttons and the modified mark
 * in the title, and each document change rebuilds the object list and the reminders. Selection is
 * kept in step between the scene and the object list, with syncingStructure_ stopping each side
 * from echoing back to the other. design() is the entry point: it builds the dialog, reports a
 * load failure, runs it modally and tells whether a save succeeded.
 */
#include "receipts/ui/designer/reportdesigner.h"

#include "core/util/fileutil.h"
#include "core/util/infobox.h"
#include "receipts/printtemplates.h"
#include "receipts/report/layout.h"
#include "receipts/report/templatechecks.h"
#include "receipts/reportfunctions.h"
#include "receipts/ui/designer/designerscene.h"
#include "receipts/ui/designer/designerwidgets.h"
#include "receipts/ui/designer/objectplacement.h"
#include "receipts/ui/designer/pagesetupdialog.h"
#include "receipts/ui/designer/propertypanel.h"
#include "receipts/ui/designer/ruler.h"
#include "receipts/ui/designer/texteditdialog.h"
#include "receipts/ui/reportpreview.h"
#include "shell/dialogs/askbox.h"
#include "shell/dialogs/filedialogs.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsView>
#include <QGridLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <memory>

using namespace report;

namespace {

// Caption of a placing tool for the status line; Tool::None gives an empty string.
QString toolName(DesignerScene::Tool tool)
{
    switch (tool) {
    case DesignerScene::Tool::Text: return QStringLiteral("文本");
    case DesignerScene::Tool::Line: return QStringLiteral("线条");
    case DesignerScene::Tool::Rectangle: return QStringLiteral("矩形");
    case DesignerScene::Tool::None: break;
    }
    return {};
}

// The dataset fields; dragging one gives the designer's field mime type.
class FieldTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Only field rows drag: an empty selection or a top-level dataset row gives no mime data, and
    // only the first selected row counts. The payload is the dataset name and field joined by a
    // tab in UTF-8 under the designer's field mime type; the text form is [dataset."field"], e.g.
    // dataset Orders, field Total gives [Orders."Total"]. The dataset name comes from the parent's
    // UserRole, not its shown caption.
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        if (items.isEmpty() || !items.first()->parent())
            return nullptr;
        auto *m = new QMimeData;
        const QString ds = items.first()->parent()->data(0, Qt::UserRole).toString();
        const QString field = items.first()->text(0);
        m->setData(DesignerScene::kFieldMime, (ds + QLatin1Char('\t') + field).toUtf8());
        m->setText(QStringLiteral("[%1.\"%2\"]").arg(ds, field));
        return m;
    }
};


// Row caption for the object list: name, then a kind word picked by int(o.kind), so the array's
// order follows the enum's; memos also show their first 24 characters with CRLF turned into
// spaces.
QString objectCaption(const ReportObject &o)
{
    static const char *const kinds[] = {"文本", "线条", "矩形", "图片", "不支持"};
    QString s = o.name + QStringLiteral("  ") + QString::fromUtf8(kinds[int(o.kind)]);
    if (o.kind == ObjectKind::Memo)
        s += QStringLiteral("  ") + QString(o.text).replace(QLatin1String("\r\n"), QLatin1String(" ")).left(24);
    return s;
}

} // namespace

// If any dataset arrives with rows, the whole field set is kept as lengthSample_ before rows are
// stripped from fieldData_. A failed load stores the message in loadError_ and returns before any
// document or widget is made; otherwise the document takes the loaded template and the UI is
// built.
ReportDesigner::ReportDesigner(const QString &path, DataSources fields, QWidget *parent,
                               std::function<DataSources()> sample)
    : QDialog(parent), path_(path), fieldData_(std::move(fields)), sample_(std::move(sample)),
      functions_(&ReceiptReportFunctions())
{
    // rows that come with the fields are the values the texts are measured
    // against (the longest ones lately printed); the field lists need none
    for (const ReportDataset &ds : std::as_const(fieldData_.datasets))
        if (!ds.rows.isEmpty())
            lengthSample_ = fieldData_;
    // Runs after the copy above, so lengthSample_ keeps its rows.
    for (ReportDataset &ds : fieldData_.datasets)
        ds.rows.clear();
    PrintTemplateLoad load = LoadTemplateFile(path);
    if (!load.ok) {
        // The detail, when present, goes on its own line; a malformed text also gets a hint to
        // restore the factory style.
        loadError_ = load.message + (load.detail.isEmpty() ? QString() : QStringLiteral("\n") + load.detail)
                   + (load.message == kTemplateMalformedText ? QStringLiteral("\n可用“恢复默认样式”换回出厂样式。") : QString());
        return;
    }
    doc_ = new DesignerDocument(std::move(load.tmpl), path, this);
    buildUi();
}

ReportDesigner::~ReportDesigner()
{
    // the children go after this body: nothing of theirs may call back here
    if (scene_)
        scene_->disconnect(this);
    if (doc_) {
        doc_->disconnect(this);
        doc_->undoStack()->disconnect(this);
    }
    if (structure_)
        structure_->disconnect(this);
}

// Runs the dialog modally on the stack. A template that fails to load is shown in an info box and
// gives false without opening the dialog; otherwise the result is savedOnce() after it closes, and
// save() sets saved_ on each success, so a save followed by discarded changes still counts.
bool ReportDesigner::design(QWidget *parent, const QString &path, const DataSources &fields,
                            std::function<DataSources()> sample)
{
    ReportDesigner d(path, fields, parent, std::move(sample));
    if (!d.isLoaded()) {
        ShowInfoBox(d.loadError());
        return false;
    }
    d.exec();
    return d.savedOnce();
}

// Finds a toolbar action by the object name buildToolBar gave it, e.g. actUndo.
QAction *ReportDesigner::action(const QString &objectName) const
{
    return findChild<QAction *>(objectName);
}

// Lays out toolbar, script notice, a horizontal splitter of left tabs, centre and right panes, and
// the status line, then wires scene, object list, property panel and document together and fills
// the list, reminders and title. doc_ must already exist, as every step reads it.
void ReportDesigner::buildUi()
{
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1360, 860);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QToolBar(this);
    bar->setIconSize(QSize(18, 18));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    outer->addWidget(bar);
    scriptBar_ = new QLabel(QStringLiteral("  此样式包含脚本，脚本不会执行"), this);
    scriptBar_->setStyleSheet(QStringLiteral("background:#FFF4C2; color:#6B5500; padding:4px; border-bottom:1px solid #E5D48A;"));
    // Shown only while the template has a script; refreshWarnings keeps it current after each
    // change.
    scriptBar_->setVisible(doc_->tmpl().hasScript());
    outer->addWidget(scriptBar_);

    auto *split = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(split, 1);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLine"));
    status_->setStyleSheet(QStringLiteral("padding:2px 6px; border-top:1px solid #C8CCD2;"));
    outer->addWidget(status_);

    // left: fields and structure
    auto *leftTabs = new QTabWidget(split);
    fields_ = new FieldTree(leftTabs);
    fields_->setObjectName(QStringLiteral("fieldTree"));
    fields_->setHeaderHidden(true);
    fields_->setDragEnabled(true);
    fields_->setDragDropMode(QAbstractItemView::DragOnly);
    for (const ReportDataset &ds : fieldData_.datasets) {
        // Shows the dataset caption but keeps the raw name in UserRole, which FieldTree's drag
        // data reads.
        auto *top = new QTreeWidgetItem(fields_, {datasetCaption(ds.name)});
        top->setData(0, Qt::UserRole, ds.name);
        // Dataset rows are not draggable; only their field children are.
        top->setFlags(top->flags() & ~Qt::ItemIsDragEnabled);
        for (const QString &f : ds.fields)
            new QTreeWidgetItem(top, {f});
        top->setExpanded(true);
    }
    fields_->setToolTip(QStringLiteral("把字段拖到带区上即可添加"));
    leftTabs->addTab(fields_, QStringLiteral("数据字段"));
    structure_ = new QTreeWidget(leftTabs);
    structure_->setObjectName(QStringLiteral("structureTree"));
    structure_->setHeaderHidden(true);
    structure_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    leftTabs->addTab(structure_, QStringLiteral("对象列表"));

    // centre: rulers and the page
    auto *centre = new QWidget(split);
    auto *grid = new QGridLayout(centre);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    scene_ = new DesignerScene(doc_, this);
    // the fields and functions never change while designing: each part is checked once
    scene_->setNameCheck([this, known = std::make_shared<QHash<QString, bool>>()](const QString &part) {
        auto it = known->constFind(part);
        if (it == known->constEnd())
            it = known->insert(part, unknownNames(part, fieldData_, functions_).isEmpty());
        return it.value();
    });
    view_ = new QGraphicsView(scene_, centre);
    view_->setObjectName(QStringLiteral("designView"));
    view_->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    view_->setDragMode(QGraphicsView::RubberBandDrag);
    view_->setAcceptDrops(true);
    view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Lets eventFilter catch Ctrl+wheel for zooming.
    view_->viewport()->installEventFilter(this);
    auto *corner = new QWidget(centre);
    corner->setFixedSize(24, 20);
    grid->addWidget(corner, 0, 0);
    // Both rulers follow view_, so they track its scroll and zoom.
    auto *hr = new Ruler(Qt::Horizontal, view_, centre);
    hr->setFixedHeight(20);
    auto *vr = new Ruler(Qt::Vertical, view_, centre);
    vr->setFixedWidth(24);
    grid->addWidget(hr, 0, 1);
    grid->addWidget(vr, 1, 0);
    grid->addWidget(view_, 1, 1);

    // right: properties, warnings below
    auto *right = new QSplitter(Qt::Vertical, split);
    auto *propScroll = new QScrollArea(right);
    propScroll->setWidgetResizable(true);
    properties_ = new PropertyPanel(doc_, propScroll);
    propScroll->setWidget(properties_);
    auto *warnBox = new QWidget(right);
    auto *wl = new QVBoxLayout(warnBox);
    wl->setContentsMargins(4, 4, 4, 4);
    auto *wt = new QLabel(QStringLiteral("提醒"), warnBox);
    wt->setStyleSheet(QStringLiteral("font-weight:bold;"));
    wl->addWidget(wt);
    warnings_ = new QListWidget(warnBox);
    warnings_->setObjectName(QStringLiteral("warnings"));
    wl->addWidget(warnings_);
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 1);
    right->setSizes({640, 180}); // the properties need the room; the list of reminders is short

    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 0);
    // Only the centre grows with the window; the side panes keep their width.
    split->setSizes({230, 820, 300});

    buildToolBar(bar);

    // Scene selection: remembers the first object's band, shows a single object in the panel or
    // clears it for none or several, then mirrors the selection into the object list.
    // syncingStructure_ stops the list's own handler from selecting back into the scene, and skips
    // the mirroring when the list started the change.
    connect(scene_, &DesignerScene::selectionRefsChanged, this, [this] {
        const QList<ObjectRef> sel = scene_->selectedRefs();
        if (!sel.isEmpty())
            lastBand_ = sel.first().band;
        properties_->showObject(sel.size() == 1 ? sel.first() : ObjectRef{});
        if (syncingStructure_)
            return;
        syncingStructure_ = true;
        // Wildcard * with MatchRecursive visits every row; band rows hold -1 as object index and
        // so are always deselected.
        for (QTreeWidgetItem *it : structure_->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive)) {
            const QPoint r = it->data(0, Qt::UserRole).toPoint();
            it->setSelected(r.y() >= 0 && sel.contains(ObjectRef{r.x(), r.y()}));
        }
        syncingStructure_ = false;
    });
    connect(scene_, &DesignerScene::bandClicked, this, [this](int band) {
        lastBand_ = band;
        properties_->showBand(band);
    });
    connect(scene_, &DesignerScene::editTextRequested, this, &ReportDesigner::editText);
    connect(properties_, &PropertyPanel::editTextRequested, this, &ReportDesigner::editText);
    structure_->installEventFilter(this); // Delete on an object selected in the list
    // List selection: object rows become the scene selection and the view scrolls to the first of
    // them. With no object rows, a selected band row (the last met) becomes the current band and
    // fills the panel.
    connect(structure_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (syncingStructure_)
            return;
        QList<ObjectRef> refs;
        int band = -1;
        for (QTreeWidgetItem *it : structure_->selectedItems()) {
            const QPoint r = it->data(0, Qt::UserRole).toPoint();
            if (r.y() >= 0)
                refs.append(ObjectRef{r.x(), r.y()});
            else
                band = r.x();
        }
        // Set while selecting so the scene's handler does not write back into the list.
        syncingStructure_ = true;
        scene_->selectRefs(refs);
        syncingStructure_ = false;
        if (!refs.isEmpty()) {
            if (QGraphicsItem *item = scene_->itemFor(refs.first()))
                view_->ensureVisible(item);
        } else if (band >= 0) {
            lastBand_ = band;
            properties_->showBand(band);
        }
    });
    // Every document change rebuilds the whole list and the reminders.
    connect(doc_, &DesignerDocument::changed, this, [this] {
        refreshStructure();
        refreshWarnings();
    });
    connect(doc_->undoStack(), &QUndoStack::cleanChanged, this, &ReportDesigner::refreshTitle);
    refreshStructure();
    refreshWarnings();
    refreshTitle();
    // A starting scale; showEvent replaces it with a fitted one on first show.
    setZoomPercent(100);
}

// Each button is made by add, which sets its object name for action(), appends the shortcut to its
// tooltip and connects its slot.
void ReportDesigner::buildToolBar(QToolBar *bar)
{
    QStyle *st = style();
    auto add = [&](const QString &name, const QString &text, const QString &tip, QStyle::StandardPixmap icon,
                   const QKeySequence &key, auto slot) {
        QAction *a = bar->addAction(st->standardIcon(icon), text);
        a->setObjectName(name);
        a->setToolTip(tip + (key.isEmpty() ? QString() : QStringLiteral("（%1）").arg(key.toString(QKeySequence::NativeText))));
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(QStringLiteral("actSave"), QStringLiteral("保存"), QStringLiteral("保存样式"), QStyle::SP_DialogSaveButton,
        QKeySequence::Save, [this] { save(); });
    // Undo and redo keep their short captions; the step they would take is
    // in the tooltip, so the buttons never change width under the mouse.
    QUndoStack *stack = doc_->undoStack();
    // Undo and redo start disabled and follow the stack's can-step signals; the tooltip follows
    // the stack's step text, e.g. 撤销 对齐 plus the key when an alignment is next to undo, and the
    // bare caption when the text is empty.
    auto history = [&](const QString &name, const QString &text, QStyle::StandardPixmap icon, const QKeySequence &key,
                       void (QUndoStack::*step)(), void (QUndoStack::*can)(bool),
                       void (QUndoStack::*named)(const QString &)) {
        // Calls the given member function on the stack when triggered.
        QAction *a = add(name, text, text, icon, key, [stack, step] { (stack->*step)(); });
        a->setEnabled(false);
        connect(stack, can, a, &QAction::setEnabled);
        const QString keyText = QStringLiteral("（%1）").arg(key.toString(QKeySequence::NativeText));
        connect(stack, named, a, [a, text, keyText](const QString &what) {
            a->setToolTip((what.isEmpty() ? text : text + QLatin1Char(' ') + what) + keyText);
        });
    };
    history(QStringLiteral("actUndo"), QStringLiteral("撤销"), QStyle::SP_ArrowBack, QKeySequence::Undo, &QUndoStack::undo,
            &QUndoStack::canUndoChanged, &QUndoStack::undoTextChanged);
    history(QStringLiteral("actRedo"), QStringLiteral("重做"), QStyle::SP_ArrowForward, QKeySequence::Redo, &QUndoStack::redo,
            &QUndoStack::canRedoChanged, &QUndoStack::redoTextChanged);
    bar->addSeparator();
    // The tools wait for a click (usual size) or a drag (the dragged size)
    // on a band; clicking the tool again or Esc puts it away.
    const QList<std::tuple<QString, QString, QString, QStyle::StandardPixmap, DesignerScene::Tool>> tools{
        {QStringLiteral("actAddText"), QStringLiteral("文本"), QStringLiteral("添加文本：在带区上单击或拖出位置"),
         QStyle::SP_FileDialogDetailedView, DesignerScene::Tool::Text},
        {QStringLiteral("actAddLine"), QStringLiteral("线条"), QStringLiteral("添加线条：在带区上单击（横线）或拖出线条"),
         QStyle::SP_ToolBarHorizontalExtensionButton, DesignerScene::Tool::Line},
        {QStringLiteral("actAddRect"), QStringLiteral("矩形"), QStringLiteral("添加矩形：在带区上单击或拖出位置"),
         QStyle::SP_TitleBarNormalButton, DesignerScene::Tool::Rectangle}};
    QList<QPair<QAction *, DesignerScene::Tool>> toolActions;
    // Checkable: turning one on arms its tool in the scene, turning it off disarms.
    for (const auto &[name, text, tip, icon, tool] : tools) {
        QAction *a = add(name, text, tip, icon, {}, [this, tool](bool on) { scene_->armTool(on ? tool : DesignerScene::Tool::None); });
        a->setCheckable(true);
        toolActions.append({a, tool});
    }
    // When the scene reports the armed tool, only that tool's button stays checked and the status
    // line goes back to its normal style, showing a placing hint, or nothing when no tool is
    // armed.
    connect(scene_, &DesignerScene::toolChanged, this, [this, toolActions](DesignerScene::Tool armed) {
        for (const auto &[a, tool] : toolActions)
            a->setChecked(tool == armed);
        status_->setStyleSheet(QStringLiteral("padding:2px 6px; border-top:1px solid #C8CCD2;"));
        status_->setText(armed == DesignerScene::Tool::None
                             ? QString()
                             : QStringLiteral("%1：在带区（页眉、主数据等有颜色的区域）内单击放置，或拖出大小；Esc 取消")
                                   .arg(toolName(armed)));
    });
    // A placement outside every band shows a hint on the status line in a warning colour, until
    // the next tool change resets it.
    connect(scene_, &DesignerScene::placeOutsideBands, this, [this](DesignerScene::Tool tool) {
        status_->setStyleSheet(QStringLiteral("padding:2px 6px; border-top:1px solid #C8CCD2; color:#A04000;"));
        status_->setText(QStringLiteral("此处不在带区内，%1只能放在带区里：请在页眉、主数据等带区（标题条下有颜色的区域）内单击或拖动")
                             .arg(toolName(tool)));
    });
    connect(scene_, &DesignerScene::placeRequested, this, &ReportDesigner::place);
    // Nothing is added if the file dialog is cancelled.
    add(QStringLiteral("actAddPicture"), QStringLiteral("图片"), QStringLiteral("添加图片（标志、印章）"), QStyle::SP_DirIcon, {}, [this] {
        const QString f = ChooseFileName(this, QFileDialog::AcceptOpen, QStringLiteral("选择图片"), QString(),
                                         QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
        if (!f.isEmpty())
            addPicture(f);
    });
    auto *bandButton = new QToolButton(bar);
    bandButton->setText(QStringLiteral("带区"));
    bandButton->setToolTip(QStringLiteral("添加或删除带区"));
    bandButton->setPopupMode(QToolButton::InstantPopup);
    auto *bandMenu = new QMenu(bandButton);
    for (BandKind k : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::Header, BandKind::MasterData,
                       BandKind::DetailData, BandKind::Footer, BandKind::ReportSummary, BandKind::PageFooter}) {
        QAction *a = bandMenu->addAction(QStringLiteral("添加") + bandKindCaption(k));
        connect(a, &QAction::triggered, this, [this, k] { addBand(k); });
    }
    bandMenu->addSeparator();
    // Deletes the current band only when one exists and the user confirms.
    connect(bandMenu->addAction(QStringLiteral("删除当前带区")), &QAction::triggered, this, [this] {
        const int b = currentBand();
        const Band *band = doc_->band(b);
        if (band && AskYesNo(this, QStringLiteral("是否删除带区“%1”及其中的全部对象？").arg(band->name)))
            doc_->removeBand(b);
    });
    bandButton->setMenu(bandMenu);
    bar->addWidget(bandButton);
    add(QStringLiteral("actDelete"), QStringLiteral("删除"), QStringLiteral("删除所选对象"), QStyle::SP_TrashIcon, {},
        [this] { scene_->deleteSelection(); });
    QAction *copy = add(QStringLiteral("actCopy"), QStringLiteral("复制"), QStringLiteral("复制所选对象"), QStyle::SP_FileIcon, QKeySequence::Copy, [this] { copySelection(); });
    copy->setIconText(QStringLiteral("复制"));
    add(QStringLiteral("actPaste"), QStringLiteral("粘贴"), QStringLiteral("粘贴到当前带区"), QStyle::SP_FileLinkIcon, QKeySequence::Paste, [this] { paste(); });
    // Duplicate is copy then paste, so it also replaces the clipboard.
    add(QStringLiteral("actDuplicate"), QStringLiteral("再制"), QStringLiteral("复制并粘贴一份"), QStyle::SP_FileDialogNewFolder, QKeySequence(Qt::CTRL | Qt::Key_D), [this] {
        copySelection();
        paste();
    });
    bar->addSeparator();
    auto *alignButton = new QToolButton(bar);
    alignButton->setText(QStringLiteral("对齐"));
    alignButton->setToolTip(QStringLiteral("对齐所选的多个对象"));
    alignButton->setPopupMode(QToolButton::InstantPopup);
    auto *alignMenu = new QMenu(alignButton);
    const QList<QPair<QString, Align>> aligns{{QStringLiteral("左对齐"), Align::Left}, {QStringLiteral("右对齐"), Align::Right},
                                              {QStringLiteral("顶端对齐"), Align::Top}, {QStringLiteral("底端对齐"), Align::Bottom},
                                              {QStringLiteral("水平居中"), Align::HCenter}, {QStringLiteral("垂直居中"), Align::VCenter},
                                              {QStringLiteral("同宽"), Align::SameWidth}, {QStringLiteral("同高"), Align::SameHeight},
                                              {QStringLiteral("横向等距"), Align::DistributeH}, {QStringLiteral("纵向等距"), Align::DistributeV}};
    for (const auto &a : aligns)
        connect(alignMenu->addAction(a.first), &QAction::triggered, this, [this, how = a.second] { align(how); });
    alignButton->setMenu(alignMenu);
    bar->addWidget(alignButton);
    // Snapping starts on, matching the checked state set below.
    QAction *snap = add(QStringLiteral("actSnap"), QStringLiteral("网格"), QStringLiteral("对齐网格和相邻对象（按住 Alt 临时关闭）"),
                        QStyle::SP_DialogApplyButton, {}, [this](bool on) { scene_->setSnapToGrid(on); scene_->update(); });
    snap->setCheckable(true);
    snap->setChecked(true);
    add(QStringLiteral("actPageSetup"), QStringLiteral("页面设置"), QStringLiteral("纸张大小、方向和页边距"), QStyle::SP_FileDialogInfoView, {}, [this] { openPageSetup(); });
    zoom_ = new QComboBox(bar);
    zoom_->setObjectName(QStringLiteral("zoom"));
    // Ascending order matters: showEvent keeps the last step not above its fit.
    for (int z : {50, 75, 100, 125, 150, 200, 300, 400})
        zoom_->addItem(QStringLiteral("%1%").arg(z), z);
    zoom_->setToolTip(QStringLiteral("显示比例（Ctrl + 滚轮）"));
    connect(zoom_, &QComboBox::activated, this, [this](int i) { setZoomPercent(zoom_->itemData(i).toInt()); });
    bar->addWidget(zoom_);
    add(QStringLiteral("actPreview"), QStringLiteral("预览"), QStringLiteral("用最近一张收据预览"), QStyle::SP_FileDialogContentsView, {}, [this] { preview(); });
    for (QAction *a : bar->actions()) // every button keeps its place, whatever happens beside it
        if (QWidget *w = bar->widgetForAction(a))
            w->setFixedWidth(w->sizeHint().width());
}

// Band that new objects and pastes go to: the first selected object's band, else the last band
// touched if still in range, else the first data band, else band 0, or -1 when there are no bands.
int ReportDesigner::currentBand() const
{
    const QList<ObjectRef> sel = scene_->selectedRefs();
    if (!sel.isEmpty())
        return sel.first().band;
    if (lastBand_ >= 0 && lastBand_ < doc_->bandCount())
        return lastBand_;
    for (int i = 0; i < doc_->bandCount(); ++i)
        if (isDataBand(doc_->band(i)->kind))
            return i;
    return doc_->bandCount() > 0 ? 0 : -1;
}

// Places the object two grid steps from the left and one down, pulled up so it fits in the band;
// heights below 1 count as 1. E.g. grid 5, band height 20, object height 18: left 10, top = min(5,
// max(0, 20 - 18)) = 2. With no band it only shows a message and returns an empty ref.
ObjectRef ReportDesigner::addNew(ReportObject o, const QString &what)
{
    const int band = currentBand();
    if (band < 0) {
        ShowInfoBox(QStringLiteral("请先添加一个带区。"));
        return {};
    }
    const double g = scene_->gridStep();
    o.left = g * 2;
    o.top = std::min(g, std::max(0.0, doc_->band(band)->height - std::max(o.height, 1.0)));
    const ObjectRef ref = doc_->addObject(band, o, what);
    scene_->selectRefs({ref});
    return ref;
}

// placedObject turns the tool and rectangle into an object bounded by the page body width and the
// band height; it gets a free name with the returned prefix, is added under the returned step text
// and selected. An unknown band or no tool adds nothing.
ObjectRef ReportDesigner::place(DesignerScene::Tool tool, int band, const QRectF &rect, bool dragged)
{
    const Band *b = doc_->band(band);
    if (!b || tool == DesignerScene::Tool::None)
        return {};
    const PlacedObject p = placedObject(tool, rect, dragged, QSizeF(doc_->tmpl().page.bodyWidthPx(), b->height));
    ReportObject o = p.object;
    o.name = doc_->freeName(p.namePrefix);
    const ObjectRef ref = doc_->addObject(band, o, p.undoText);
    scene_->selectRefs({ref});
    return ref;
}

// Rejects a file that is not regular, decodes with a 64 MB allocation limit and refuses images
// over 8000 pixels on a side. JPEG sources are stored as JPEG at quality 92, every other format as
// PNG; the size is scaled to fit 120 by 120 keeping aspect, e.g. 600×300 becomes 120×60, and
// addNew places it.
ObjectRef ReportDesigner::addPicture(const QString &file)
{
    ChosenFile chosen(file);
    if (chosen.status() == ChosenFile::NotRegular) {
        ShowInfoBox(chosen.error());
        return {};
    }
    QFile source;
    chosen.openIn(source);
    QImageReader reader(&source);
    reader.setAllocationLimit(64);
    const QImage img = reader.read();
    if (img.isNull() || img.width() > 8000 || img.height() > 8000) {
        ShowInfoBox(QStringLiteral("无法读取这张图片。"));
        return {};
    }
    ReportObject o;
    o.kind = ObjectKind::Picture;
    o.name = doc_->freeName(QStringLiteral("Picture"));
    const bool jpeg = QByteArray(reader.format()) == "jpeg";
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, jpeg ? "JPEG" : "PNG", jpeg ? 92 : -1);
    o.pictureData = bytes;
    o.pictureType = jpeg ? QStringLiteral("jpeg") : QStringLiteral("png");
    const QSizeF s = QSizeF(img.size()).scaled(QSizeF(120, 120), Qt::KeepAspectRatio);
    o.width = s.width();
    o.height = s.height();
    return addNew(o, QStringLiteral("添加图片"));
}

// The new band becomes current, so the next object or paste goes there.
void ReportDesigner::addBand(BandKind kind)
{
    lastBand_ = doc_->addBand(kind);
}

void ReportDesigner::applyPageSetup(const ReportPage &page)
{
    doc_->setPageSetup(page);
}

// The page changes only when the dialog is accepted.
void ReportDesigner::openPageSetup()
{
    PageSetupDialog dlg(doc_->tmpl().page, this);
    if (dlg.exec() == QDialog::Accepted)
        applyPageSetup(dlg.page());
}

// Only memos are edited; on accept the object is replaced by a copy holding the new text, as one
// step.
void ReportDesigner::editText(const ObjectRef &ref)
{
    const ReportObject *o = doc_->object(ref);
    if (!o || o->kind != ObjectKind::Memo)
        return;
    TextEditDialog dlg(o->text, fieldData_, functions_, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    ReportObject copy = *o;
    copy.text = dlg.text();
    copy.dataField.clear(); // the text is what prints from now on
    doc_->replaceObject(ref, copy, QStringLiteral("编辑文字"));
}

// Clamps to 50–400, scales the view evenly and shows the nearest list entry, ties keeping the
// earlier one. E.g. 137 picks 125 (12 off) over 150 (13 off), and a wheel zoom to 250 shows 200%.
void ReportDesigner::setZoomPercent(int percent)
{
    percent = std::clamp(percent, 50, 400);
    view_->setTransform(QTransform::fromScale(percent / 100.0, percent / 100.0));
    int best = 0; // the nearest step of the list
    for (int i = 0; i < zoom_->count(); ++i)
        if (std::abs(zoom_->itemData(i).toInt() - percent) < std::abs(zoom_->itemData(best).toInt() - percent))
            best = i;
    zoom_->setCurrentIndex(best);
}

// Fits once, on first show: fit = (viewport width - 8) / (page width + 24), capped at 1, and the
// largest listed step at or below it wins, 50 at least. E.g. viewport 808, page 776: fit = 800 /
// 800 = 1, giving 100%. Then the page's top-left corner is scrolled into view.
void ReportDesigner::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (fitted_)
        return;
    fitted_ = true;
    // the whole width of the page in view, from its top-left corner
    const double fit = (view_->viewport()->width() - 8) / (scene_->pageRect().width() + 24);
    int percent = 50;
    for (int i = 0; i < zoom_->count(); ++i)
        if (zoom_->itemData(i).toInt() <= std::min(fit, 1.0) * 100)
            percent = zoom_->itemData(i).toInt();
    setZoomPercent(percent);
    view_->ensureVisible(QRectF(scene_->pageRect().topLeft(), QSizeF(1, 1)), 12, 12);
}

// Delete in the object list deletes the scene selection and is consumed only when something is
// selected. Ctrl+wheel on the view moves the zoom by 25 from the current scale rounded to a
// percent; other wheel events scroll as usual.
bool ReportDesigner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == structure_ && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete && !scene_->selectedRefs().isEmpty()) {
        scene_->deleteSelection();
        return true;
    }
    if (watched == view_->viewport() && event->type() == QEvent::Wheel) {
        auto *w = static_cast<QWheelEvent *>(event);
        if (w->modifiers() & Qt::ControlModifier) {
            const int current = int(std::lround(view_->transform().m11() * 100));
            setZoomPercent(current + (w->angleDelta().y() > 0 ? 25 : -25));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Needs two or more selected objects and makes one edit. Extremes come from all of them; centring
// and same size follow the first selected. Distributing sorts by position and spreads equal gaps
// from the leftmost (topmost) edge: e.g. widths 10, 10, 10 over left 0 to right 50 give gap (50 -
// 30) / 2 = 10, so lefts 0, 20, 40.
void ReportDesigner::align(Align how)
{
    const QList<ObjectRef> sel = scene_->selectedRefs();
    if (sel.size() < 2)
        return;
    doc_->edit(QStringLiteral("对齐"), [&](Template &t) {
        const QList<Band *> bands = t.bands();
        QList<ReportObject *> objs;
        for (const ObjectRef &r : sel)
            objs.append(&bands[r.band]->objects[r.object]);
        // A copy, since the loop below may move the first object as well.
        const ReportObject ref = *objs.first();
        double minLeft = ref.left, maxRight = ref.left + ref.width, minTop = ref.top, maxBottom = ref.top + ref.height;
        for (ReportObject *o : objs) {
            minLeft = std::min(minLeft, o->left);
            maxRight = std::max(maxRight, o->left + o->width);
            minTop = std::min(minTop, o->top);
            maxBottom = std::max(maxBottom, o->top + o->height);
        }
        if (how == Align::DistributeH || how == Align::DistributeV) {
            const bool h = how == Align::DistributeH;
            std::sort(objs.begin(), objs.end(), [h](const ReportObject *a, const ReportObject *b) { return h ? a->left < b->left : a->top < b->top; });
            double total = 0;
            for (ReportObject *o : objs)
                total += h ? o->width : o->height;
            const double gap = ((h ? maxRight - minLeft : maxBottom - minTop) - total) / (objs.size() - 1);
            double pos = h ? minLeft : minTop;
            for (ReportObject *o : objs) {
                (h ? o->left : o->top) = pos;
                pos += (h ? o->width : o->height) + gap;
            }
            return;
        }
        for (ReportObject *o : objs) {
            switch (how) {
            case Align::Left: o->left = minLeft; break;
            case Align::Right: o->left = maxRight - o->width; break;
            case Align::Top: o->top = minTop; break;
            case Align::Bottom: o->top = maxBottom - o->height; break;
            case Align::HCenter: o->left = ref.left + (ref.width - o->width) / 2; break;
            case Align::VCenter: o->top = ref.top + (ref.height - o->height) / 2; break;
            case Align::SameWidth: o->width = ref.width; break;
            case Align::SameHeight: o->height = ref.height; break;
            default: break;
            }
        }
    });
}

// Fills the designer's own clipboard, not the system one, with copies of the selected objects;
// refs that no longer resolve are skipped.
void ReportDesigner::copySelection()
{
    clipboard_.clear();
    for (const ObjectRef &r : scene_->selectedRefs())
        if (const ReportObject *o = doc_->object(r))
            clipboard_.append(*o);
}

// Pastes into the current band as one edit. Trailing digits are cut from each name and the lowest
// free number added, compared case-insensitively over all bands: Memo3 pasted where memo1 to memo3
// exist becomes Memo4, and an all-digit name takes the base Memo. Each copy moves one grid step
// right and down, kept within the band height, and the pasted objects end up selected.
void ReportDesigner::paste()
{
    const int band = currentBand();
    if (clipboard_.isEmpty() || band < 0)
        return;
    QList<ObjectRef> added;
    doc_->edit(QStringLiteral("粘贴"), [&](Template &t) {
        Band *b = t.bands()[band];
        QStringList used;
        for (const Band *x : t.bands())
            for (const ReportObject &o : x->objects)
                used.append(o.name.toLower());
        for (ReportObject o : clipboard_) {
            QString base = o.name;
            while (!base.isEmpty() && base.back().isDigit())
                base.chop(1);
            if (base.isEmpty())
                base = QStringLiteral("Memo");
            int n = 1;
            while (used.contains((base + QString::number(n)).toLower()))
                ++n;
            o.name = base + QString::number(n);
            // Recorded at once so two pasted copies of one name get different numbers.
            used.append(o.name.toLower());
            o.left += scene_->gridStep();
            o.top = std::min(o.top + scene_->gridStep(), std::max(0.0, b->height - o.height));
            // Taken before the append, so it is the new object's index.
            added.append({band, int(b->objects.size())});
            b->objects.append(o);
        }
    });
    scene_->selectRefs(added);
}

// Uses the sample callback's data when one is given, else the field lists, whose rows the
// constructor cleared; previews a copy of the current template.
void ReportDesigner::preview()
{
    DataSources data = sample_ ? sample_() : fieldData_;
    Template t = doc_->tmpl();
    PreparedReport rep;
    prepareReport(t, data, functions_, rep, true);
    ReportPreviewDialog dlg(rep, this);
    dlg.exec();
}

// On failure the error text goes on its own line under the message and the saved flag and title
// stay as they were.
bool ReportDesigner::save()
{
    QString error;
    if (!doc_->save(&error)) {
        ShowInfoBox(QStringLiteral("保存失败！") + QStringLiteral("\n") + error);
        return false;
    }
    saved_ = true;
    refreshTitle();
    return true;
}

// Closing with changes asks: Cancel, or Yes with a failed save, keeps the dialog open, and No
// discards. With no document it closes at once.
void ReportDesigner::reject()
{
    if (doc_ && doc_->isModified()) {
        const QuestionAnswer answer = AskYesNoCancel(this, QStringLiteral("是否保存修改？"));
        if (answer == QuestionAnswer::Cancel || (answer == QuestionAnswer::Yes && !save()))
            return;
    }
    QDialog::reject();
}

// Adds " *" to the file name while the undo stack is not clean.
void ReportDesigner::refreshTitle()
{
    setWindowTitle(QStringLiteral("样式设计 - %1%2").arg(QFileInfo(path_).fileName(),
                                                       doc_->isModified() ? QStringLiteral(" *") : QString()));
}

// Rebuilds the list in bandsInDesignOrder; each row stores QPoint(band, object) in UserRole, with
// -1 as object for band rows, which both selection handlers read. The guard keeps clear() and the
// rebuild from pushing an empty selection into the scene.
void ReportDesigner::refreshStructure()
{
    syncingStructure_ = true;
    structure_->clear();
    const Template &t = doc_->tmpl();
    for (int bi : bandsInDesignOrder(t)) {
        const Band *b = doc_->band(bi);
        auto *bandItem = new QTreeWidgetItem(structure_, {bandKindCaption(b->kind) + QStringLiteral("：") + b->name});
        bandItem->setData(0, Qt::UserRole, QPoint(bi, -1));
        QFont f = bandItem->font(0);
        f.setBold(true);
        bandItem->setFont(0, f);
        for (int oi = 0; oi < b->objects.size(); ++oi) {
            const ReportObject &o = b->objects[oi];
            auto *it = new QTreeWidgetItem(bandItem, {objectCaption(o)});
            it->setData(0, Qt::UserRole, QPoint(bi, oi));
            // The object named Title, in any case, is marked with a star and its own colour.
            if (o.name.compare(QLatin1String("Title"), Qt::CaseInsensitive) == 0) {
                it->setText(0, QStringLiteral("★ ") + it->text(0) + QStringLiteral("（抬头）"));
                it->setToolTip(0, QStringLiteral("打印时显示：公司名称 + 自定义抬头"));
                it->setForeground(0, QColor(0xB0, 0x50, 0x00));
            }
            // Hidden objects are grey, which overrides the Title colour.
            if (!o.visible)
                it->setForeground(0, Qt::gray);
        }
        bandItem->setExpanded(true);
    }
    syncingStructure_ = false;
}

void ReportDesigner::refreshWarnings()
{
    warnings_->clear();
    scriptBar_->setVisible(doc_->tmpl().hasScript());
    // Texts are measured against the values the preview shows (the sample,
    // else the longest values lately printed, else the empty datasets): a
    // memo never stretches, so a text that does not fit, even wrapped, is
    // cut in print and is listed here.
    const DataSources sample = sample_                           ? sample_()
                               : !lengthSample_.datasets.isEmpty() ? lengthSample_
                                                                   : fieldData_;
    // One row per issue, prefixed by the object name when it has one; with no issues a single row
    // says nothing was found.
    const QList<TemplateIssue> issues = checkTemplate(doc_->tmpl(), fieldData_, functions_, &sample);
    for (const TemplateIssue &i : issues)
        warnings_->addItem(i.object.isEmpty() ? i.text : i.object + QStringLiteral("：") + i.text);
    if (issues.isEmpty())
        warnings_->addItem(QStringLiteral("没有发现问题"));
}
