/*
 * Helpers shared by the designer's windows: captions for the two known dataset names, a localized
 * OK/Cancel row, the colour for bracketed expressions, and the spans those expressions cover. Each
 * function stands alone, and none keeps state.
 */
#include "receipts/ui/designer/designerwidgets.h"

#include "receipts/report/expression.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

QString datasetCaption(const QString &name)
{
    // The names match case-insensitively, so "FRXDBDATASET1" gets the same caption. Any other
    // name, including an empty one, comes back unchanged.
    if (name.compare(QLatin1String("frxDBDataset1"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("收据主表 (%1)").arg(name);
    if (name.compare(QLatin1String("frxDBDataset2"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("收据明细 (%1)").arg(name);
    return name;
}

void addOkCancelButtons(QDialog *dialog, QBoxLayout *layout)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

QColor expressionColor(bool known)
{
    return known ? QColor(0x1E, 0x5F, 0xB0) : QColor(0xD0, 0x20, 0x20);
}

QList<QPair<qsizetype, qsizetype>> expressionSpans(const QString &text)
{
    QList<QPair<qsizetype, qsizetype>> out;
    // Spans the scanner reports as unclosed are dropped. Each closed span becomes (start, length):
    // start 4 and end 10 give (4, 6).
    for (const report::ExpressionSpan &span : report::scanExpressions(text))
        if (span.closed)
            out.append({span.start, span.end - span.start});
    return out;
}
