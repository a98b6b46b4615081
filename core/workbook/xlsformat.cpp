// The .xls (BIFF8) format through freexl.
#include "core/util/numbertext.h"
#include "core/workbook/workbookformat.h"

#include <QFile>

#include <freexl.h>

namespace {

class XlsFormat final : public WorkbookReader::Format {
public:
    explicit XlsFormat(const void *handle) : handle_(handle) {}
    ~XlsFormat() override { freexl_close(handle_); }

    bool load(QString *error);
    QStringList sheetNames() const override { return names_; }
    bool readSheet(int index, WorkbookCells &cells, QString *error) override;

private:
    const void *handle_;
    QStringList names_;
};

QString FreexlError(int code)
{
    return QStringLiteral("无法读取 xls 文件（错误 %1）").arg(code);
}

bool XlsFormat::load(QString *error)
{
    unsigned int count = 0;
    if (int rc = freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count); rc != FREEXL_OK) {
        *error = FreexlError(rc);
        return false;
    }
    for (unsigned int i = 0; i < count; ++i) {
        const char *name = nullptr;
        if (int rc = freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name); rc != FREEXL_OK) {
            *error = FreexlError(rc);
            return false;
        }
        names_ << QString::fromUtf8(name ? name : "");
    }
    return true;
}

bool XlsFormat::readSheet(int index, WorkbookCells &cells, QString *error)
{
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (int rc = freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)); rc != FREEXL_OK) {
        *error = FreexlError(rc);
        return false;
    }
    if (int rc = freexl_worksheet_dimensions(handle_, &rows, &columns); rc != FREEXL_OK) {
        *error = FreexlError(rc);
        return false;
    }
    if (qint64(rows) * columns > cells.maxCells()) {
        *error = QStringLiteral("工作表太大（%1 行 × %2 列）").arg(rows).arg(columns);
        return false;
    }
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (int rc = freexl_get_cell_value(handle_, r, c, &value); rc != FREEXL_OK) {
                *error = FreexlError(rc);
                return false;
            }
            QString text;
            switch (value.type) {
            case FREEXL_CELL_INT:
                text = GeneralNumberText(value.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = GeneralNumberText(value.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_TIME:
                text = QString::fromUtf8(value.value.text_value);
                break;
            case FREEXL_CELL_DATETIME: {
                text = QString::fromUtf8(value.value.text_value);
                if (text.endsWith(QStringLiteral(" 00:00:00")))
                    text.chop(9);
                break;
            }
            default:
                break;
            }
            cells.add(int(r), c, std::move(text));
        }
    }
    return true;
}

} // namespace

std::unique_ptr<WorkbookReader::Format> OpenXlsFormat(const QString &path, QString *error)
{
    const void *handle = nullptr;
    if (int rc = freexl_open(QFile::encodeName(path).constData(), &handle); rc != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        *error = FreexlError(rc);
        return nullptr;
    }
    auto format = std::make_unique<XlsFormat>(handle);
    if (!format->load(error))
        return nullptr;
    return format;
}
