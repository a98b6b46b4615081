#pragma once
#include <QString>
#include <QVariant>

class MemTable;

// What the print-style windows do with a style's template file in Print:
// create it from a source (a kind's sample or an imported template), put the
// kind's sample back over it, copy it out, delete it. A PrintFile from the
// database is used only as a bare name inside Print (IsBarePrintFileName);
// any other value counts as a missing file. Files are replaced through a
// temporary file in the same folder (fsync, rename), so a failure leaves
// the file that was there.

inline const QString kStyleSampleMissingText = QStringLiteral("模板报表文件不存在或丢失！");
inline const QString kStyleNameEmptyText = QStringLiteral("样式名称不能为空，请重新输入！");
inline const QString kStyleNameCaption = QStringLiteral("样式名称"); // "样式名称重复！"
inline const QString kStyleSaveFailedText = QStringLiteral("保存失败！");
inline const QString kStyleExportDoneText = QStringLiteral("导出成功！");
inline const QString kStyleExportFailedText = QStringLiteral("导出失败！");
inline const QString kStyleRestoreQuestion = QStringLiteral("是否确定恢复默认样式？");
inline const QString kStyleRestoreDoneText = QStringLiteral("恢复成功！");
inline const QString kStyleRestoreFailedText = QStringLiteral("恢复失败！");

// Print/<printFile> when the name is bare, else "".
QString PrintStylePath(const QString &printFile);
// The template of the style exists (a bare name of a file in Print).
bool PrintStyleFileExists(const QString &printFile);
// The kind's factory sample in Print_bak; "" for an unknown kind.
QString FactorySamplePath(int flag);

// Writes a copy of `source` as Print/<printFile> through the durable writer,
// replacing a file of that name only once the copy is complete and on disk.
// Empty when done; otherwise why not (and no change in Print): the source
// cannot be read, the name is not bare, the write or the rename fails
// ("无法写入“ss_receipt1.fr3”：磁盘空间不足").
QString CopyIntoPrintFolder(const QString &source, const QString &printFile);

// 恢复默认样式: the kind's sample over the style's template. "" when the
// name is empty ("请选择您要恢复的样式！" is the window's), otherwise
// "样式文件不存在或丢失！" (no sample, or a name that is not bare),
// "恢复成功！" or "恢复失败！" and a line with why (the old template stays).
QString RestoreFactoryTemplate(int flag, const QString &printFile);

// 导出样式: the template copied to `target` (replacing a file there) through
// the durable writer: "导出成功！", "样式文件不存在或丢失！" or "导出失败！" and
// a line with why.
QString ExportStyleTemplate(const QString &printFile, const QString &target);

// Deletes the template of a deleted style; a name that is not bare deletes
// nothing. False when a file was there and stays.
bool RemoveStyleTemplate(const QString &printFile);

// Deletes a style: its row, then (the row gone) its template file, and
// tells the open choosers. Answers "" or the reason the row stays (a file
// that stays has no row). Database work: a window calls it on a worker.
QString DeletePrintStyle(const QVariant &printCfgId, const QString &printFile);

// A new style of a kind, as the editor saves it.
struct NewPrintStyle {
    int flag = 0;
    int curno = 0;
    QString name, title, remark;
    bool isDefault = false;
    QString source; // the template to copy: the kind's sample or an imported file
};

// Saves a new style (on a worker): the name is tested for a duplicate
// within the kind first, then the source is copied to Print under the
// generated file name and the row inserted; a copy whose insert fails is
// removed again. "" on success (`saved` then holds the row, all columns),
// else the text to show: "样式名称重复！", "模板报表文件不存在或丢失！" (no source),
// "保存失败！" and a line with why (the copy failed) or the insert's failure.
QString SaveNewPrintStyle(const NewPrintStyle &style, MemTable *saved);
