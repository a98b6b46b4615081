#pragma once
#include "core/paths.h" // PrintFolder(): gExeDir + "/Print"
#include "receipts/report/templateio.h"

#include <QList>
#include <QString>

// Print-style template files: Print/<PrintFile> per style, the factory
// samples in Print_bak. A file name from the database is accepted only as a
// bare name ending in .fr3, so a restored backup cannot point outside Print.
inline const QString kTemplateMissingText = QStringLiteral("样式文件不存在或丢失！");
inline const QString kTemplateMalformedText = QStringLiteral("样式文件格式错误！");

bool IsBarePrintFileName(const QString &name);
QString PrintBakFolder();  // gExeDir + "/Print_bak"

// A template over the report engine's limit of 16 MB: "样式文件“<name>”超过
// 16 MB，不能使用！".
QString TemplateTooLargeText(const QString &path);

struct PrintTemplateLoad {
    bool ok = false;
    // kTemplateMissingText, kTemplateMalformedText, TemplateTooLargeText or
    // the refusal of a file that is no regular file
    QString message;
    QString detail;   // the parser's reason with line and column
    report::Template tmpl;
};

// Loads Print/<printFile>: a missing, unknown or non-bare name refuses with
// "样式文件不存在或丢失！", a file over 16 MB with its limit (never read), an
// unreadable file with "样式文件格式错误！".
PrintTemplateLoad LoadPrintTemplate(const QString &printFile);
PrintTemplateLoad LoadTemplateFile(const QString &path);
// Why printing could not use the template at `path`: empty when it loads,
// otherwise LoadTemplateFile's message with the parser's reason in
// brackets ("样式文件格式错误！（文件为空）"). The check a restore applies to
// every style of a backup before it replaces one.
QString TemplateFileProblem(const QString &path);

// The factory samples, one per kind of style (flag 0 收据, 1 收押金, 2 退押金).
struct FactorySample {
    int flag;
    QString kindName;    // DefaultName and the preset MydefineName
    QString sampleFile;  // in Print_bak
    QString prefix;      // new file names: prefix + curno + ".fr3"
};
const QList<FactorySample> &FactorySamples();
// The sample of a kind; null for an unknown kind.
const FactorySample *FactorySampleOfKind(int flag);
QByteArray FactorySampleBytes(const QString &sampleFile);

// The samples earlier builds installed, by kind: a template in Print byte
// for byte one of them is a style the office never edited.
struct EarlierFactorySample {
    int flag;
    QByteArray sha256; // hex, lower case
};
const QList<EarlierFactorySample> &EarlierFactorySamples();
// The kind whose earlier sample `bytes` are, or null.
const FactorySample *EarlierFactorySampleOf(const QByteArray &bytes);

// For the creation and set-up step of a program folder: writes the three
// samples into Print_bak (the program's own copies) and, when missing, the
// default style files ss_receipt1.fr3, ss_deposit_s1.fr3 and
// ss_deposit_t1.fr3 into Print. A template in Print that is byte for byte
// an earlier build's sample is replaced by the sample of its kind (each
// file written then renamed; its names in `refreshed`); any other file there
// is the office's and is never written.
bool InstallFactoryPrintTemplates(const QString &programDir, QString *error, QStringList *refreshed = nullptr);
