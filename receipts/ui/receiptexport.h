#pragma once
#include "receipts/report/export.h"
#include "receipts/ui/printreceipt.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class MemTable;
class QWidget;

// The receipt picture export: the selected receipts of a receipt list, each
// on a print style's template, written as picture, PDF or spreadsheet files
// into a folder, one file per receipt or (with the setting printfixed) one
// file for all of them.

// The choices of the export dialog (TFrm_Clt_FrxExport1), read by the export.
extern bool gExportImageConfirmed; // 确定 accepted the choices
extern int gExportImageStyleId;    // printcfgid of the chosen style
extern int gExportImageFormat;     // 0 JPG, 1 PDF, 2 PNG, 3 BMP, 4 GIF, 5 TIF, 6 XLS, 7 XLSX
extern QString gExportImageDir;    // the target folder, ending with "/"

inline const QString kExportWaitText = QStringLiteral("正在导出打印图片，请稍候......");

// One selected receipt: its position in the list (from 1) and its key.
struct ExportedReceipt {
    int position = 0;
    qint64 saleId = 0;
};

struct ExportRequest {
    QList<ExportedReceipt> targets; // from the last selected to the first
    int pageNo = 0;              // the list's page, the first part of every name
    int styleId = 0;
    report::ExportFormat format = report::ExportFormat::Jpeg;
    QString dir;
    bool combined = false;       // printfixed: one file for all
    // The session values (operator, folder, settings) of the prints and
    // counts, stamped WithSession where the request is made, on the UI thread.
    ReceiptPrintRequest print;
};

struct ExportOutcome {
    QStringList files;    // written, in order
    QString failures;     // "序号" + n + "：" + reason lines; empty when all were written
};

// The name of one receipt's file without the folder: pageNo_n_ + 单据编号_
// 收款日期_门牌号_业主姓名 of its header (the time stamp when all four are
// empty, or in the combined mode), made a bare name within 255 bytes.
QString ExportFileName(int pageNo, int n, const MemTable *header, const QString &timeStamp, report::ExportFormat format);

// Hands the counted receipts to the caller's list, which raises their
// printqty on the UI thread; false once the list is gone. Empty when there
// is no list.
using RaiseCounts = std::function<bool(const QList<qint64> &saleIds)>;

// The export itself (on a worker or the UI thread): per receipt (in the
// combined mode once for all) it prepares, writes the file with
// ExportOneImage and only then counts and logs ("【导出打印图片】") and
// raises the counts. A receipt that cannot be prepared, written or counted
// is listed and not counted; the others go on, until the list is gone. The
// folder is created when missing. A receipt whose amounts the style's digit
// boxes cannot hold is asked about (`ask`; none answers 否) before its file
// is written: 否 lists it (kDigitBoxDeclinedText) and writes nothing.
ExportOutcome ExportWorker(const ExportRequest &request, const RaiseCounts &raise = {},
                           const AskBeforePrinting &ask = {});

// The export of the data module's export inputs (ExportGrid, ExportTable,
// ExportKeyField, ExportPageNo) with the dialog's choices: the selection is
// taken here, the work runs on a worker behind the busy window with the
// grid's window disabled, and the failures are listed at the end
// (TFrm_Clt_ShowBillInfo); a full success stays silent.
void ExportPrintImages();
// Exports started by ExportPrintImages that have not ended yet (UI thread).
int RunningReceiptExports();
