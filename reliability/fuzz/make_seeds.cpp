// propfee-fuzz-seeds <corpus folder>
// Writes the workbook seeds that come from the program's own writers: the
// grid export's .xls (BIFF8) and .xlsx of a small owner table. The other
// seeds of the corpus are small files kept as they are.
#include "core/export/exportsource.h"
#include "core/export/exportwriters.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fputs("usage: propfee-fuzz-seeds <corpus folder>\n", stderr);
        return 2;
    }
    const QDir corpus(app.arguments()[1]);
    ExportTable t(QStringLiteral("业主"));
    t.addColumn({QStringLiteral("门牌号")});
    t.addColumn({QStringLiteral("业主姓名")});
    t.addColumn({QStringLiteral("面积"), 80, QStringLiteral("#,##0.00"), ExportAlign::Right});
    t.addColumn({QStringLiteral("入住日期"), 80, QStringLiteral("yyyy-mm-dd")});
    t.addRow(ExportRowKind::Data, {QStringLiteral("A-101"), QStringLiteral("张三"), 89.5, QDate(2024, 3, 5)});
    t.addRow(ExportRowKind::Group, {QStringLiteral("二号楼")});
    t.addRow(ExportRowKind::Data, {QStringLiteral("O'Neil"), QString(), 0.3, QVariant()});
    t.addRow(ExportRowKind::Footer, {QString(), QString(), 89.8, QVariant()});
    for (const auto &[format, name] : {std::pair{ExportFormat::Xls, "xls/export.xls"},
                                       std::pair{ExportFormat::Xlsx, "xlsx/export.xlsx"}}) {
        const QString error = WriteExportFile(format, t, corpus.filePath(QLatin1String(name)));
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", name, error.toUtf8().constData());
            return 1;
        }
    }
    return 0;
}
