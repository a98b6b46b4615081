/*
 * Runs a template's bytes through parsing, report preparation against two small fixed datasets,
 * and painting of up to three pages onto a 96×96 image; a template that fails to parse ends the
 * run before any preparation.
 */
#include "receipts/report/robustness.h"

#include "receipts/report/layout.h"
#include "receipts/report/painter.h"
#include "receipts/report/templateio.h"

#include <QImage>
#include <QPainter>

namespace report {

void exerciseTemplateBytes(const QByteArray &bytes)
{
    LoadResult r = parseTemplate(bytes);
    if (!r.ok())
        return;
    DataSources data;
    for (const char *name : {"frxDBDataset1", "frxDBDataset2"}) {
        ReportDataset ds;
        ds.name = QLatin1String(name);
        ds.fields = {QStringLiteral("单据编号"), QStringLiteral("金额")};
        ds.kinds = {FieldKind::Text, FieldKind::Real};
        ds.rows = {{Value::text(QStringLiteral("A[1]")), Value::real(12.5)}, {Value::null(), Value::real(-3)}};
        data.datasets.append(ds);
    }
    PreparedReport rep;
    prepareReport(r.tmpl, data, nullptr, rep, true);
    QImage img(96, 96, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // Scaling by 0.1 maps about 960 px of the sheet onto the 96 px image.
    p.scale(0.1, 0.1);
    for (int i = 0; i < rep.pages.size() && i < 3; ++i)
        paintPage(p, rep.pages[i]);
}

} // namespace report
