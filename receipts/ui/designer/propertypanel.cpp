/*
 * A side panel that shows and edits one selected report object or band of a DesignerDocument.
 * showObject and showBand set the selection, and refresh fills the widgets from the document while
 * updating_ is set, so the edit handlers connected in build ignore those changes. Each edit
 * handler copies the current object or band, applies one change, and hands the copy to
 * replaceObject or replaceBand with an undo caption. The document's changed signal then calls
 * refresh again. An event filter passes Ctrl+Z and redo to the designer unless the focused box
 * still holds typing it has not yet taken.
 */
#include "receipts/ui/designer/propertypanel.h"

#include "receipts/report/fonts.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace report;

namespace {

// Ctrl+Z and the redo keys pressed in a box of the panel take back the
// designer's last change, as on the page: the box holds no history of its
// own once its value is taken. Only typing not yet taken (a size typed
// without Enter) is taken back in the box first, as in any text box.
class HistoryKeys : public QObject {
public:
    using QObject::QObject;

protected:
    // The filter acts on ShortcutOverride, before any shortcut fires. Returning false lets the box
    // keep the key, while ignoring the event and returning true leaves the key to the window's
    // shortcut.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const bool undo = key->matches(QKeySequence::Undo);
        if (!undo && !key->matches(QKeySequence::Redo))
            return false;
        // The filter also sees the spin box or combo itself, so the line edit inside is looked up
        // to ask about its own history. A non-editable combo has no line edit, so it always passes
        // the key on.
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (auto *combo = qobject_cast<QComboBox *>(watched))
            edit = combo->lineEdit();
        else if (auto *spin = qobject_cast<QAbstractSpinBox *>(watched))
            edit = spin->findChild<QLineEdit *>();
        // Unconfirmed typing leaves undo or redo available inside the box, so the box keeps the
        // key. A QLineEdit that refresh rewrites with setText has no history left.
        if (edit && (undo ? edit->isUndoAvailable() : edit->isRedoAvailable()))
            return false;
        event->ignore(); // not the box's: the designer's shortcut takes it
        return true;
    }
};

// A length box in mm that also allows negatives, from -max to max. With keyboard tracking off, a
// typed value is taken only at Enter or on leaving the box, so one typed number gives one change
// instead of one per key.
QDoubleSpinBox *mmSpin(const QString &name, QWidget *parent, double max = 2000)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setDecimals(1);
    s->setRange(-max, max);
    s->setSuffix(QStringLiteral(" mm"));
    s->setKeyboardTracking(false);
    return s;
}

QToolButton *toggle(const QString &name, const QString &text, const QString &tip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setCheckable(true);
    b->setMinimumWidth(28);
    return b;
}

} // namespace

// refresh is connected before the first call, so every later document change, including this
// panel's own edits and any undo, redraws the panel.
PropertyPanel::PropertyPanel(DesignerDocument *doc, QWidget *parent) : QWidget(parent), doc_(doc)
{
    build();
    connect(doc_, &DesignerDocument::changed, this, &PropertyPanel::refresh);
    refresh();
}

QPushButton *PropertyPanel::colorButton(const QString &name)
{
    auto *b = new QPushButton(this);
    b->setObjectName(name);
    b->setMinimumWidth(70);
    // the panel sits in a dialog: Enter in a field must not press a colour button
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// Text turns white on dark colours (lightness below 128) so the hex name stays readable. An
// invalid colour shows 无 only where allowNone is set.
void PropertyPanel::setButtonColor(QPushButton *b, qint64 tcolor, bool allowNone)
{
    const QColor c = tcolorToQColor(tcolor, QColor());
    if (!c.isValid() && allowNone) {
        b->setText(QStringLiteral("无"));
        b->setStyleSheet(QString());
    } else {
        b->setText(c.name().toUpper());
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                             .arg(c.name(), c.lightness() < 128 ? QStringLiteral("white") : QStringLiteral("black")));
    }
}

// Every group is created once. refresh only hides groups and refills their values, so each widget
// and its connection lives as long as the panel.
void PropertyPanel::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    title_ = new QLabel(this);
    title_->setStyleSheet(QStringLiteral("font-weight: bold; padding: 2px;"));
    outer->addWidget(title_);

    geometryBox_ = new QGroupBox(QStringLiteral("位置和大小"), this);
    auto *g = new QFormLayout(geometryBox_);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("objectName"));
    left_ = mmSpin(QStringLiteral("left"), this);
    top_ = mmSpin(QStringLiteral("top"), this);
    width_ = mmSpin(QStringLiteral("width"), this);
    height_ = mmSpin(QStringLiteral("height"), this);
    visible_ = new QCheckBox(QStringLiteral("显示"), this);
    g->addRow(QStringLiteral("名称"), name_);
    g->addRow(QStringLiteral("左"), left_);
    g->addRow(QStringLiteral("上"), top_);
    g->addRow(QStringLiteral("宽"), width_);
    g->addRow(QStringLiteral("高"), height_);
    g->addRow(QString(), visible_);
    outer->addWidget(geometryBox_);

    textBox_ = new QGroupBox(QStringLiteral("文字"), this);
    auto *t = new QHBoxLayout(textBox_);
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("text"));
    textEdit_ = new QToolButton(this);
    textEdit_->setText(QStringLiteral("编辑…"));
    t->addWidget(text_, 1);
    t->addWidget(textEdit_);
    outer->addWidget(textBox_);

    fontBox_ = new QGroupBox(QStringLiteral("字体"), this);
    auto *f = new QFormLayout(fontBox_);
    fontName_ = new QComboBox(this);
    fontName_->setObjectName(QStringLiteral("fontName"));
    fontName_->setEditable(true);
    fontName_->setInsertPolicy(QComboBox::NoInsert);
    fontName_->setToolTip(QStringLiteral("只能选用本机装有的字体（宋体、黑体等按本机的对应字体打印）"));
    // the families templates name, each printed with an installed face, then
    // the installed Chinese families themselves
    QStringList families;
    // A candidate is listed once, and only if familyAvailable accepts it. The seven names
    // templates use come first, then installed Simplified Chinese families not already listed.
    for (const QString &fam : QStringList{QStringLiteral("宋体"), QStringLiteral("黑体"), QStringLiteral("楷体"),
                                          QStringLiteral("仿宋"), QStringLiteral("微软雅黑"), QStringLiteral("Arial"),
                                          QStringLiteral("Tahoma")}
                                  + QFontDatabase::families(QFontDatabase::SimplifiedChinese))
        if (!families.contains(fam) && familyAvailable(fam))
            families.append(fam);
    fontName_->addItems(families);
    fontSize_ = new QDoubleSpinBox(this);
    fontSize_->setObjectName(QStringLiteral("fontSize"));
    fontSize_->setRange(4, 144);
    fontSize_->setDecimals(1);
    fontSize_->setSuffix(QStringLiteral(" 磅"));
    fontSize_->setKeyboardTracking(false);
    auto *styleRow = new QHBoxLayout;
    bold_ = toggle(QStringLiteral("fontBold"), QStringLiteral("B"), QStringLiteral("粗体"), this);
    italic_ = toggle(QStringLiteral("fontItalic"), QStringLiteral("I"), QStringLiteral("斜体"), this);
    underline_ = toggle(QStringLiteral("fontUnderline"), QStringLiteral("U"), QStringLiteral("下划线"), this);
    QFont bf = bold_->font();
    bf.setBold(true);
    bold_->setFont(bf);
    fontColor_ = colorButton(QStringLiteral("fontColor"));
    styleRow->addWidget(bold_);
    styleRow->addWidget(italic_);
    styleRow->addWidget(underline_);
    styleRow->addWidget(fontColor_);
    styleRow->addStretch();
    f->addRow(QStringLiteral("字体"), fontName_);
    f->addRow(QStringLiteral("字号"), fontSize_);
    f->addRow(QStringLiteral("样式"), styleRow);
    outer->addWidget(fontBox_);

    cellBox_ = new QGroupBox(QStringLiteral("对齐和格式"), this);
    auto *c = new QFormLayout(cellBox_);
    hAlign_ = new QComboBox(this);
    hAlign_->setObjectName(QStringLiteral("hAlign"));
    // The items follow HAlign's order, because index i is cast to HAlign(i) and refresh sets the
    // index from int(o->hAlign). Reordering the list changes which alignment gets stored.
    hAlign_->addItems({QStringLiteral("左对齐"), QStringLiteral("右对齐"), QStringLiteral("居中"), QStringLiteral("两端对齐")});
    vAlign_ = new QComboBox(this);
    vAlign_->setObjectName(QStringLiteral("vAlign"));
    vAlign_->addItems({QStringLiteral("顶端"), QStringLiteral("居中"), QStringLiteral("底端")});
    wordWrap_ = new QCheckBox(QStringLiteral("自动换行"), this);
    hideZeros_ = new QCheckBox(QStringLiteral("零值不显示"), this);
    formatKind_ = new QComboBox(this);
    formatKind_->setObjectName(QStringLiteral("formatKind"));
    // The index maps straight to FormatKind, as with the alignment boxes.
    formatKind_->addItems({QStringLiteral("无"), QStringLiteral("文本"), QStringLiteral("数值"), QStringLiteral("日期时间")});
    formatStr_ = new QComboBox(this);
    formatStr_->setObjectName(QStringLiteral("formatStr"));
    formatStr_->setEditable(true);
    formatStr_->addItems({QStringLiteral("%2.2n"), QStringLiteral("#,##0.00"), QStringLiteral("0.00"), QStringLiteral("0.##"),
                          QStringLiteral("yyyy-mm-dd"), QStringLiteral("yyyy年mm月dd日")});
    formatStr_->setToolTip(QStringLiteral("%2.2n 显示为 1,234.50；0.## 显示为 89.5；yyyy年mm月dd日 显示为 2023年08月18日"));
    c->addRow(QStringLiteral("水平"), hAlign_);
    c->addRow(QStringLiteral("垂直"), vAlign_);
    c->addRow(QString(), wordWrap_);
    c->addRow(QStringLiteral("显示格式"), formatKind_);
    c->addRow(QStringLiteral("格式"), formatStr_);
    c->addRow(QString(), hideZeros_);
    outer->addWidget(cellBox_);

    frameBox_ = new QGroupBox(QStringLiteral("边框和填充"), this);
    auto *fr = new QFormLayout(frameBox_);
    auto *sides = new QHBoxLayout;
    frameLeft_ = new QCheckBox(QStringLiteral("左"), this);
    frameRight_ = new QCheckBox(QStringLiteral("右"), this);
    frameTop_ = new QCheckBox(QStringLiteral("上"), this);
    frameBottom_ = new QCheckBox(QStringLiteral("下"), this);
    for (QCheckBox *b : {frameLeft_, frameRight_, frameTop_, frameBottom_})
        sides->addWidget(b);
    frameWidth_ = new QDoubleSpinBox(this);
    frameWidth_->setObjectName(QStringLiteral("frameWidth"));
    frameWidth_->setRange(0, 20);
    frameWidth_->setDecimals(1);
    frameWidth_->setSuffix(QStringLiteral(" 像素"));
    frameWidth_->setKeyboardTracking(false);
    frameColor_ = colorButton(QStringLiteral("frameColor"));
    fill_ = colorButton(QStringLiteral("fill"));
    fr->addRow(QStringLiteral("边框"), sides);
    fr->addRow(QStringLiteral("线宽"), frameWidth_);
    fr->addRow(QStringLiteral("线色"), frameColor_);
    fr->addRow(QStringLiteral("填充"), fill_);
    outer->addWidget(frameBox_);

    bandBox_ = new QGroupBox(QStringLiteral("带区"), this);
    auto *bb = new QFormLayout(bandBox_);
    bandHeight_ = mmSpin(QStringLiteral("bandHeight"), this);
    // A band's height starts at 1 mm, while object lengths may go negative.
    bandHeight_->setMinimum(1);
    bandDataSet_ = new QComboBox(this);
    // Only these two dataset names are offered, and refresh's setCurrentText picks one of them
    // only when the band's dataset matches it.
    bandDataSet_->addItems({QStringLiteral("frxDBDataset1"), QStringLiteral("frxDBDataset2")});
    bandReprint_ = new QCheckBox(QStringLiteral("换页时重复打印"), this);
    bandVisible_ = new QCheckBox(QStringLiteral("显示"), this);
    bb->addRow(QStringLiteral("高度"), bandHeight_);
    bb->addRow(QStringLiteral("数据集"), bandDataSet_);
    bb->addRow(QString(), bandReprint_);
    bb->addRow(QString(), bandVisible_);
    outer->addWidget(bandBox_);
    outer->addStretch();

    // edits
    connect(name_, &QLineEdit::editingFinished, this, [this] {
        // A blank name is ignored and the document keeps the old one. The box keeps showing the
        // blank text until the next refresh.
        const QString n = name_->text().trimmed();
        if (!n.isEmpty())
            applyObject([&](ReportObject &o) { o.name = n; }, QStringLiteral("名称"));
    });
    // A pointer to member lets one helper wire all four geometry boxes. The box shows mm, the
    // object stores pixels through kPxPerMm, and refresh divides back.
    auto geo = [this](QDoubleSpinBox *s, double ReportObject::*field, const QString &what) {
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, field, what](double mm) {
            applyObject([&](ReportObject &o) { o.*field = mm * kPxPerMm; }, what);
        });
    };
    geo(left_, &ReportObject::left, QStringLiteral("位置"));
    geo(top_, &ReportObject::top, QStringLiteral("位置"));
    geo(width_, &ReportObject::width, QStringLiteral("大小"));
    geo(height_, &ReportObject::height, QStringLiteral("大小"));
    connect(visible_, &QCheckBox::toggled, this, [this](bool on) { applyObject([&](ReportObject &o) { o.visible = on; }, QStringLiteral("显示")); });
    connect(text_, &QLineEdit::editingFinished, this, [this] {
        const QString t = text_->text();
        applyObject([&](ReportObject &o) { o.text = t; }, QStringLiteral("文字"));
    });
    // The panel only emits a signal with the current object reference, and opening an editor is
    // left to whatever receives it.
    connect(textEdit_, &QToolButton::clicked, this, [this] { emit editTextRequested(ref_); });
    // Each deliberate change of a font is its own undo step (黑体, then B:
    // two steps; 14 Enter, then 12 Enter: two steps; each click on an arrow
    // of the size box, each a size the clerk sees on the page, one step; a
    // size typed in the box is taken once, at Enter or on leaving the box).
    auto fontEdit = [this](const std::function<void(FontSpec &)> &change) {
        // The effective font is read first. An object still using its parent's font gets a full
        // copy of that font before the change, so turning on bold for an inherited 宋体 12 keeps 宋体
        // 12.
        const FontSpec inherited = doc_->fontOf(ref_);
        applyObject([&](ReportObject &o) {
            if (o.parentFont) {
                o.font = inherited; // from now on its own font
                o.parentFont = false;
            }
            change(o.font);
        }, QStringLiteral("字体"));
    };
    // a family is taken when it is chosen or typed and confirmed; a name no
    // installed face answers ("16") is refused and the box shows the font again
    auto family = [this, fontEdit](const QString &typed) {
        // These checks come before the availability test, so a signal raised during refresh, or
        // one with no object selected, never rewrites the box.
        if (updating_ || !doc_->object(ref_))
            return;
        const QString n = typed.trimmed();
        if (!familyAvailable(n)) {
            // updating_ stays set while the box is reset, so any handler reached through that
            // reset does nothing.
            updating_ = true;
            fontName_->setCurrentText(doc_->fontOf(ref_).name);
            updating_ = false;
            return;
        }
        fontEdit([&](FontSpec &f) { f.name = n; });
    };
    connect(fontName_, &QComboBox::textActivated, this, family);
    // Typed text reaches the handler only at editingFinished, while textActivated covers picks
    // from the list.
    connect(fontName_->lineEdit(), &QLineEdit::editingFinished, this, [this, family] { family(fontName_->currentText()); });
    connect(fontSize_, &QDoubleSpinBox::valueChanged, this, [fontEdit](double pt) {
        // Points become pixels at 96 px per 72 pt and are stored negated: 12 pt gives 16 px,
        // stored as −16. refresh takes the absolute value back to 12.
        fontEdit([&](FontSpec &f) { f.height = -int(std::lround(pt * 96.0 / 72.0)); });
    });
    // Only one style bit is set or cleared, so turning bold on over italic keeps italic.
    auto styleBit = [fontEdit](int bit, bool on) { fontEdit([&](FontSpec &f) { f.style = on ? (f.style | bit) : (f.style & ~bit); }); };
    connect(bold_, &QToolButton::toggled, this, [styleBit](bool on) { styleBit(FontBold, on); });
    connect(italic_, &QToolButton::toggled, this, [styleBit](bool on) { styleBit(FontItalic, on); });
    connect(underline_, &QToolButton::toggled, this, [styleBit](bool on) { styleBit(FontUnderline, on); });
    connect(fontColor_, &QPushButton::clicked, this, [this, fontEdit] {
        const ReportObject *o = doc_->object(ref_);
        if (!o)
            return;
        // The dialog opens on the effective font colour. Cancelling gives an invalid colour, which
        // changes nothing.
        const QColor c = QColorDialog::getColor(tcolorToQColor(doc_->fontOf(ref_).color), this);
        if (c.isValid())
            fontEdit([&](FontSpec &f) { f.color = qcolorToTColor(c); });
    });
    connect(hAlign_, &QComboBox::currentIndexChanged, this, [this](int i) { applyObject([&](ReportObject &o) { o.hAlign = HAlign(i); }, QStringLiteral("对齐")); });
    connect(vAlign_, &QComboBox::currentIndexChanged, this, [this](int i) { applyObject([&](ReportObject &o) { o.vAlign = VAlign(i); }, QStringLiteral("对齐")); });
    connect(wordWrap_, &QCheckBox::toggled, this, [this](bool on) { applyObject([&](ReportObject &o) { o.wordWrap = on; }, QStringLiteral("换行")); });
    connect(hideZeros_, &QCheckBox::toggled, this, [this](bool on) { applyObject([&](ReportObject &o) { o.hideZeros = on; }, QStringLiteral("零值")); });
    connect(formatKind_, &QComboBox::currentIndexChanged, this, [this](int i) { applyObject([&](ReportObject &o) { o.format.kind = FormatKind(i); }, QStringLiteral("显示格式")); });
    // currentTextChanged fires on each keystroke in the editable box, so typing a format makes one
    // document change per character.
    connect(formatStr_, &QComboBox::currentTextChanged, this, [this](const QString &s) {
        applyObject([&](ReportObject &o) {
            o.format.formatStr = s;
            // A format entered while the kind is 无 also picks the kind: any 'y' means a date, as
            // in yyyy-mm-dd, and anything else means numeric, as in #,##0.00.
            if (o.format.kind == FormatKind::None && !s.isEmpty())
                o.format.kind = s.contains(QLatin1Char('y')) ? FormatKind::DateTime : FormatKind::Numeric;
        }, QStringLiteral("显示格式"));
    });
    auto side = [this](QCheckBox *b, int bit) {
        connect(b, &QCheckBox::toggled, this, [this, bit](bool on) {
            // Each side box flips only its own bit in frame.typ, so the four sides combine freely.
            applyObject([&](ReportObject &o) { o.frame.typ = on ? (o.frame.typ | bit) : (o.frame.typ & ~bit); }, QStringLiteral("边框"));
        });
    };
    side(frameLeft_, FrameLeft);
    side(frameRight_, FrameRight);
    side(frameTop_, FrameTop);
    side(frameBottom_, FrameBottom);
    connect(frameWidth_, &QDoubleSpinBox::valueChanged, this, [this](double w) { applyObject([&](ReportObject &o) { o.frame.width = w; }, QStringLiteral("线宽")); });
    connect(frameColor_, &QPushButton::clicked, this, [this] {
        const ReportObject *o = doc_->object(ref_);
        // Unlike the fill button, cancelling here keeps the old frame colour.
        const QColor c = o ? QColorDialog::getColor(tcolorToQColor(o->frame.color), this) : QColor();
        if (c.isValid())
            applyObject([&](ReportObject &x) { x.frame.color = qcolorToTColor(c); }, QStringLiteral("线色"));
    });
    connect(fill_, &QPushButton::clicked, this, [this] {
        const ReportObject *o = doc_->object(ref_);
        if (!o)
            return;
        // Cancelling is how the clerk removes a fill: an invalid colour stores kColorNone, as the
        // dialog title says.
        const QColor c = QColorDialog::getColor(tcolorToQColor(o->fill, Qt::white), this, QStringLiteral("填充颜色（取消 = 无）"));
        applyObject([&](ReportObject &x) { x.fill = c.isValid() ? qcolorToTColor(c) : kColorNone; }, QStringLiteral("填充"));
    });
    // Band edits go through applyBand, which works on band_ instead of ref_.
    connect(bandHeight_, &QDoubleSpinBox::valueChanged, this, [this](double mm) { applyBand([&](Band &b) { b.height = mm * kPxPerMm; }, QStringLiteral("带区高度")); });
    connect(bandDataSet_, &QComboBox::currentTextChanged, this, [this](const QString &ds) { applyBand([&](Band &b) { b.dataSet = ds; }, QStringLiteral("数据集")); });
    connect(bandReprint_, &QCheckBox::toggled, this, [this](bool on) { applyBand([&](Band &b) { b.reprintOnNewPage = on; }, QStringLiteral("重复打印")); });
    connect(bandVisible_, &QCheckBox::toggled, this, [this](bool on) { applyBand([&](Band &b) { b.visible = on; }, QStringLiteral("显示")); });
    auto *historyKeys = new HistoryKeys(this);
    // This runs last, so every box built above gets the filter, including the line edits inside
    // spin boxes and combos. A box added later needs its own installEventFilter.
    for (QWidget *w : findChildren<QWidget *>())
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w))
            w->installEventFilter(historyKeys);
}

// Nothing happens while refresh fills the widgets or when ref_ finds no object, so a signal from a
// hidden box cannot write anything. The change is made on a copy, and the whole object goes to
// replaceObject with what as its caption.
void PropertyPanel::applyObject(const std::function<void(ReportObject &)> &change, const QString &what)
{
    if (updating_)
        return;
    const ReportObject *o = doc_->object(ref_);
    if (!o)
        return;
    ReportObject copy = *o;
    change(copy);
    doc_->replaceObject(ref_, copy, what);
}

// Follows the same pattern for the band at index band_. The call does nothing for -1 or any index
// for which doc_->band returns null.
void PropertyPanel::applyBand(const std::function<void(Band &)> &change, const QString &what)
{
    if (updating_)
        return;
    const Band *b = doc_->band(band_);
    if (!b)
        return;
    Band copy = *b;
    change(copy);
    doc_->replaceBand(band_, copy, what);
}

// Selecting an object clears the band selection, and showBand clears ref_, so refresh shows at
// most one of the two.
void PropertyPanel::showObject(const ObjectRef &ref)
{
    ref_ = ref;
    band_ = -1;
    refresh();
}

void PropertyPanel::showBand(int band)
{
    ref_ = {};
    band_ = band;
    refresh();
}

void PropertyPanel::refresh()
{
    // Without this flag, every widget change below would fire its edit handler and write the shown
    // values back as new changes.
    updating_ = true;
    const ReportObject *o = doc_->object(ref_);
    // A found object takes precedence over the band.
    const Band *b = o ? nullptr : doc_->band(band_);
    geometryBox_->setVisible(o);
    const bool memo = o && o->kind == ObjectKind::Memo;
    textBox_->setVisible(memo);
    fontBox_->setVisible(memo);
    cellBox_->setVisible(memo);
    // Lines and rectangles show the frame group but not the text, font or format groups.
    // Unsupported objects show only position and size.
    frameBox_->setVisible(o && o->kind != ObjectKind::Unsupported);
    bandBox_->setVisible(b);
    if (o) {
        // The list is indexed by int(o->kind), so it must follow ObjectKind's order.
        static const char *const kinds[] = {"文本", "线条", "矩形", "图片", "不支持的对象"};
        title_->setText(QString::fromUtf8(kinds[int(o->kind)]) + QStringLiteral("：") + o->name);
        name_->setText(o->name);
        left_->setValue(o->left / kPxPerMm);
        top_->setValue(o->top / kPxPerMm);
        width_->setValue(o->width / kPxPerMm);
        height_->setValue(o->height / kPxPerMm);
        visible_->setChecked(o->visible);
        const FontSpec &f = doc_->fontOf(ref_);
        // An object bound to a field shows as [dataset."field"] instead of its text.
        text_->setText(o->dataField.isEmpty() ? o->text : QStringLiteral("[%1.\"%2\"]").arg(o->dataSet, o->dataField));
        fontName_->setCurrentText(f.name);
        // This reverses the size handler: |−16| × 72 / 96 = 12 pt.
        fontSize_->setValue(std::abs(f.height) * 72.0 / 96.0);
        bold_->setChecked(f.style & FontBold);
        italic_->setChecked(f.style & FontItalic);
        underline_->setChecked(f.style & FontUnderline);
        setButtonColor(fontColor_, f.color, false);
        hAlign_->setCurrentIndex(int(o->hAlign));
        vAlign_->setCurrentIndex(int(o->vAlign));
        wordWrap_->setChecked(o->wordWrap);
        hideZeros_->setChecked(o->hideZeros);
        formatKind_->setCurrentIndex(int(o->format.kind));
        formatStr_->setCurrentText(o->format.formatStr);
        frameLeft_->setChecked(o->frame.typ & FrameLeft);
        frameRight_->setChecked(o->frame.typ & FrameRight);
        frameTop_->setChecked(o->frame.typ & FrameTop);
        frameBottom_->setChecked(o->frame.typ & FrameBottom);
        // Lines and rectangles keep their side boxes visible but disabled, so only the other kinds
        // shown here can pick sides.
        for (QCheckBox *s : {frameLeft_, frameRight_, frameTop_, frameBottom_})
            s->setEnabled(o->kind != ObjectKind::Line && o->kind != ObjectKind::Shape);
        frameWidth_->setValue(o->frame.width);
        setButtonColor(frameColor_, o->frame.color, false);
        setButtonColor(fill_, o->fill, true);
    } else if (b) {
        title_->setText(bandKindCaption(b->kind) + QStringLiteral("：") + b->name);
        bandHeight_->setValue(b->height / kPxPerMm);
        // The dataset box is enabled only for data bands, and reprint only for Header bands. Both
        // still show the stored value.
        bandDataSet_->setEnabled(isDataBand(b->kind));
        bandDataSet_->setCurrentText(b->dataSet);
        bandReprint_->setEnabled(b->kind == BandKind::Header);
        bandReprint_->setChecked(b->reprintOnNewPage);
        bandVisible_->setChecked(b->visible);
    } else {
        // With nothing selected, every group is hidden and only this prompt shows.
        title_->setText(QStringLiteral("请选择一个对象或带区"));
    }
    updating_ = false;
}
