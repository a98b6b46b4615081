/*
 * Relabels an editor window's labels from a caption table. LabelCaptionFor finds a label's text
 * among the table's d_colcaption values and returns the matching m_colcaption. ApplyLabelCaptions
 * walks the widget tree, rewrites each qualifying label and sizes its font to the new caption's
 * length.
 */
#include "shell/grid/labelcaptions.h"

#include "core/db/memtable.h"

#include <QLabel>
#include <typeinfo>

namespace {
const QString kColon = QStringLiteral("：");
}

QString LabelCaptionFor(const MemTable &labels, const QString &text)
{
    // An inactive table, or one without either caption field, yields an empty caption.
    if (!labels.isActive())
        return {};
    const int sys = labels.fieldIndex(u"d_colcaption");
    const int own = labels.fieldIndex(u"m_colcaption");
    if (sys < 0 || own < 0)
        return {};
    // Linear scan: the first row whose caption plus kColon equals the whole label text wins.
    for (int r = 0; r < labels.rowCount(); ++r)
        if (labels.cell(r, sys).toString() + kColon == text)
            return labels.cell(r, own).toString() + kColon;
    return {};
}

void ApplyLabelCaptions(QWidget *parent, const MemTable &labels)
{
    static const QStringList fixed = {QStringLiteral("LB_UpdateLog"), QStringLiteral("LB_GoodsItem"),
                                      QStringLiteral("LB_BillTitle"), QStringLiteral("LB_RightMsg")};
    const QList<QWidget *> children = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Only direct children are listed here; the recursive call below reaches every deeper level.
    for (QWidget *child : children) {
        auto *label = qobject_cast<QLabel *>(child);
        // The typeid test admits only plain QLabel objects, not subclasses of QLabel.
        if (label && typeid(*label) == typeid(QLabel) && !label->isHidden() &&
            !fixed.contains(label->objectName()) && !label->objectName().contains(QLatin1String("LB_Fixed"))) {
            const QString caption = LabelCaptionFor(labels, label->text());
            label->setText(caption);
            QFont f = label->font();
            // The length counts the colon: a four-character caption plus the colon is 5
            // characters, which gives 9 pt; 6 gives 7 pt; 7 or more gives 6 pt.
            f.setPointSize(caption.size() <= 5 ? 9 : caption.size() == 6 ? 7 : 6);
            label->setFont(f);
        }
        ApplyLabelCaptions(child, labels);
    }
}
