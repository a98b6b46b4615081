/*
 * Writes one template workbook per import category that the program folder lacks. Its header row
 * holds the category's mapping labels in bold, so a filled copy matches each mapping row by name.
 */
#include "registry/importtemplates.h"

#include "core/export/biff8writer.h"
#include "registry/importrows.h"

#include <QDir>
#include <QFileInfo>

bool InstallImportTemplates(const QString &programDir, QString *error)
{
    for (const ImportCategory &category : ImportCategories()) {
        const QString path = QDir(programDir).filePath(category.templatePath);
        if (QFileInfo::exists(path))
            continue;
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            *error = QStringLiteral("cannot create the folder of ") + path;
            return false;
        }
        xls::Workbook book;
        xls::CellFormat header;
        header.font.bold = true;
        const int headerXf = book.addFormat(header);
        xls::Sheet &sheet = book.addSheet(QStringLiteral("Sheet1"));
        for (int c = 0; c < category.mapping.size(); ++c) {
            sheet.setText(0, c, category.mapping[c].label, headerXf);
            // Column widths are given in 1/256 of a character, so each column is 14 characters
            // wide.
            sheet.setColumnWidth(c, 14 * 256);
        }
        if (!book.save(path, error))
            return false;
    }
    return true;
}
