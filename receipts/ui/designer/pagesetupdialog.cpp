/*
 * A dialog that edits a copy of a report page's paper size, orientation and margins, all in mm.
 * The constructor fills the widgets before it connects any handler, so filling triggers none of
 * them. Choosing a preset writes its size into the boxes, and toggling orientation swaps width and
 * height. Any size change reselects the matching preset, or 自定义 if none matches. page() reads the
 * widgets back into the copy whenever it is asked.
 */
#include "receipts/ui/designer/pagesetupdialog.h"

#include "receipts/ui/designer/designerwidgets.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// A named paper size in mm, with the paperSize code that page() stores for it.
struct Preset {
    const char *name;
    double w, h;
    int paperSize;
};

const Preset kPresets[] = {
    {"A4（210 × 297）", 210, 297, 9},     {"A5（148 × 210）", 148, 210, 11},
    {"B5（176 × 250）", 176, 250, 13},    {"三等分（241 × 93）", 241, 93, 256},
    {"二等分（241 × 140）", 241, 140, 256}, {"整张（241 × 280）", 241, 280, 256},
};

// Makes a one-decimal " mm" spin box limited to [lo, hi].
QDoubleSpinBox *mm(const QString &name, double lo, double hi, QWidget *parent)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setDecimals(1);
    s->setSuffix(QStringLiteral(" mm"));
    return s;
}

} // namespace

PageSetupDialog::PageSetupDialog(const report::ReportPage &page, QWidget *parent) : QDialog(parent), page_(page)
{
    setWindowTitle(QStringLiteral("页面设置"));
    auto *layout = new QVBoxLayout(this);
    auto *paper = new QGroupBox(QStringLiteral("纸张"), this);
    auto *pf = new QFormLayout(paper);
    preset_ = new QComboBox(this);
    preset_->setObjectName(QStringLiteral("preset"));
    for (const Preset &p : kPresets)
        preset_->addItem(QString::fromUtf8(p.name));
    // The last item stands for any size no preset matches, and the code finds it as count() - 1.
    preset_->addItem(QStringLiteral("自定义"));
    width_ = mm(QStringLiteral("paperWidth"), 10, 2000, this);
    height_ = mm(QStringLiteral("paperHeight"), 10, 2000, this);
    pf->addRow(QStringLiteral("规格"), preset_);
    pf->addRow(QStringLiteral("宽度"), width_);
    pf->addRow(QStringLiteral("高度"), height_);
    auto *orient = new QHBoxLayout;
    portrait_ = new QRadioButton(QStringLiteral("纵向"), this);
    portrait_->setObjectName(QStringLiteral("portrait"));
    landscape_ = new QRadioButton(QStringLiteral("横向"), this);
    landscape_->setObjectName(QStringLiteral("landscape"));
    orient->addWidget(portrait_);
    orient->addWidget(landscape_);
    pf->addRow(QStringLiteral("方向"), orient);
    layout->addWidget(paper);

    auto *margins = new QGroupBox(QStringLiteral("页边距"), this);
    auto *mf = new QFormLayout(margins);
    left_ = mm(QStringLiteral("leftMargin"), 0, 500, this);
    right_ = mm(QStringLiteral("rightMargin"), 0, 500, this);
    top_ = mm(QStringLiteral("topMargin"), 0, 500, this);
    bottom_ = mm(QStringLiteral("bottomMargin"), 0, 500, this);
    mf->addRow(QStringLiteral("左"), left_);
    mf->addRow(QStringLiteral("右"), right_);
    mf->addRow(QStringLiteral("上"), top_);
    mf->addRow(QStringLiteral("下"), bottom_);
    layout->addWidget(margins);

    addOkCancelButtons(this, layout);

    width_->setValue(page.paperWidth);
    height_->setValue(page.paperHeight);
    left_->setValue(page.leftMargin);
    right_->setValue(page.rightMargin);
    top_->setValue(page.topMargin);
    bottom_->setValue(page.bottomMargin);
    (page.landscape ? landscape_ : portrait_)->setChecked(true);
    // A preset matches in either orientation, so a 297 × 210 page still selects A4. Sizes compare
    // exactly, so 210.05 × 297 falls to the custom item.
    int match = preset_->count() - 1;
    for (int i = 0; i < int(std::size(kPresets)); ++i) {
        const Preset &p = kPresets[i];
        if ((p.w == page.paperWidth && p.h == page.paperHeight) || (p.h == page.paperWidth && p.w == page.paperHeight))
            match = i;
    }
    preset_->setCurrentIndex(match);
    // activated fires only on the clerk's own choice and not on setCurrentIndex, so the lambda
    // below can reselect a preset without rewriting the sizes.
    connect(preset_, &QComboBox::activated, this, &PageSetupDialog::presetChosen);
    connect(landscape_, &QRadioButton::toggled, this, &PageSetupDialog::orientationChanged);
    // This runs on every size change, including the writes made by presetChosen and
    // orientationChanged. Choosing A4 while 148 × 210 is shown briefly passes 210 × 210, which
    // selects 自定义, then 210 × 297 selects A4 again.
    auto custom = [this] {
        for (int i = 0; i < int(std::size(kPresets)); ++i) {
            const Preset &p = kPresets[i];
            if ((p.w == width_->value() && p.h == height_->value()) || (p.h == width_->value() && p.w == height_->value())) {
                preset_->setCurrentIndex(i);
                return;
            }
        }
        preset_->setCurrentIndex(preset_->count() - 1);
    };
    connect(width_, &QDoubleSpinBox::valueChanged, this, custom);
    connect(height_, &QDoubleSpinBox::valueChanged, this, custom);
}

void PageSetupDialog::presetChosen(int index)
{
    // The custom item, and any index outside the presets, leave the sizes as they are.
    if (index < 0 || index >= int(std::size(kPresets)))
        return;
    const Preset &p = kPresets[index];
    const bool land = landscape_->isChecked();
    // With landscape checked, A5 is written 210 wide and 148 high.
    width_->setValue(land ? p.h : p.w);
    height_->setValue(land ? p.w : p.h);
}

void PageSetupDialog::orientationChanged(bool landscape)
{
    const double w = width_->value(), h = height_->value();
    // The sizes are swapped only when they disagree with the new orientation, so a square page, or
    // one already matching, stays as it is.
    if ((landscape && w < h) || (!landscape && w > h)) { // the orientation swaps width and height
        width_->setValue(h);
        height_->setValue(w);
    }
}

report::ReportPage PageSetupDialog::page() const
{
    report::ReportPage p = page_;
    p.paperWidth = width_->value();
    p.paperHeight = height_->value();
    const int idx = preset_->currentIndex();
    // Sizes with no matching preset store 256, as the last three presets do.
    p.paperSize = idx >= 0 && idx < int(std::size(kPresets)) ? kPresets[idx].paperSize : 256;
    p.landscape = landscape_->isChecked();
    // Each margin is capped at 49 % of its paper side, so opposite margins never meet: a 200 mm
    // left margin on 148 mm wide paper becomes 72.52.
    p.leftMargin = std::min(left_->value(), p.paperWidth * 0.49);
    p.rightMargin = std::min(right_->value(), p.paperWidth * 0.49);
    p.topMargin = std::min(top_->value(), p.paperHeight * 0.49);
    p.bottomMargin = std::min(bottom_->value(), p.paperHeight * 0.49);
    return p;
}
