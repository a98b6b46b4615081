/*
 * Turns operator input into SMS queue rows. Hand-typed number lists and message text are parsed
 * and cleaned. Imported number files are size-checked, decoded and screened for overlong lines.
 * Rows selected in other windows become BatchSms messages by filling the kind's template from each
 * origin row. SmsSourceColumns and SmsSourceTemplate give, per kind, the columns the caller reads
 * its rows by and the template BuildBatchSms fills, and CheckBatchSms vets a list before
 * QueueSmsMessages writes it in one transaction.
 */
#include "sms/smsbatch.h"

#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/settings/systemsettings.h"
#include "core/util/codepage.h"
#include "core/db/sqlerror.h"
#include "core/util/errorlog.h"
#include "core/util/fileutil.h"
#include "core/util/personalnumbers.h"
#include "core/util/systemerror.h"
#include "core/util/textutil.h"
#include "sms/smstemplates.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <optional>
#include <utility>

QString QueueSmsMessages(const QList<NewSms> &messages, const OperatorSnapshot &op, const QString &logCode)
{
    try {
        // The connection and transaction are opened inside the try, so a failure to connect or to
        // begin is logged and reported like a failed insert.
        SqlConnection conn(gDbConnDefName);
        SqlTransaction tx(conn);
        for (const NewSms &sms : messages)
            InsertQueuedSms(conn, sms, op);
        // Commit comes only after every insert succeeded; an exception from any insert jumps past
        // it and leaves the transaction uncommitted.
        tx.commit();
        return {};
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, logCode, ExceptionText(e));
        return kSmsQueueFailedText;
    }
}

QList<SmsRecipient> ParseSmsRecipients(const QString &lines)
{
    QList<SmsRecipient> out;
    // Lines are split at LF only; the trailing CR chopped below makes CRLF text give the same
    // lines, while a CR elsewhere stays inside the line.
    for (QString line : lines.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // Only the first comma splits: "13800138000,A,B" gives the contact "A,B", blanks kept as
        // typed; a line without a comma has an empty contact.
        const qsizetype comma = line.indexOf(u',');
        const QString mobile = NormalizeMobileNumber(comma < 0 ? line : line.left(comma));
        // A number NormalizeMobileNumber returns empty for drops the whole line, its contact
        // included.
        if (mobile.isEmpty())
            continue;
        out << SmsRecipient{mobile, comma < 0 ? QString() : line.mid(comma + 1)};
    }
    return out;
}

QString ComposedSmsText(const QString &text)
{
    // Trimming comes before the removal, so a line break inside the text joins its neighbours with
    // nothing between: " a\nb " becomes "ab".
    QString out = text.trimmed();
    out.remove(u'\r');
    out.remove(u'\n');
    return out;
}

QString DecodeImportedText(const QByteArray &bytes, QString *problem)
{
    const auto fail = [problem](const QString &why) {
        if (problem)
            *problem = why;
        return QString();
    };
    // Only a byte-order mark is looked at; without one this gives nothing and the NUL and UTF-8
    // checks below decide.
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    if (marked && *marked != QStringConverter::Utf8) { // UTF-16 or UTF-32 by its byte-order mark
        // the mark itself is dropped; a character cut off at the end is an error
        QStringDecoder decode(*marked, QStringConverter::Flag::Stateless);
        const QString text = decode(bytes);
        // the decoder puts U+FFFD for what breaks the encoding (a character
        // cut off, a lone surrogate)
        if (decode.hasError() || text.contains(QChar::ReplacementCharacter) || !text.isValidUtf16())
            return fail(QStringLiteral("它标明是 %1 编码，内容却不合这种编码（文件可能不完整或已损坏）")
                            .arg(QString::fromLatin1(QStringConverter::nameForEncoding(*marked))));
        return text;
    }
    // Here the mark is UTF-8, and its three bytes are cut off before decoding.
    if (marked)
        return QString::fromUtf8(bytes.mid(3));
    // The NUL test precedes UTF-8 decoding because ASCII text in UTF-16 without a mark is also
    // valid UTF-8, with a NUL beside every character.
    if (bytes.contains('\0'))
        return fail(QStringLiteral("它含有空字符，不是普通文本（可能是没有字节顺序标记的 UTF-16 文本）"));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // Bytes that are not valid UTF-8 are taken as code page 936 with no further check.
    return FromCp936(bytes);
}

qint64 SmsNumberFileLimit(const QByteArray &head)
{
    // A UTF-8 mark or none keeps the base limit; UTF-16 doubles it and UTF-32 quadruples it.
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(head);
    if (!marked)
        return kSmsNumberFileLimit;
    switch (*marked) {
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE: return 2 * kSmsNumberFileLimit;
    case QStringConverter::Utf32LE:
    case QStringConverter::Utf32BE: return 4 * kSmsNumberFileLimit;
    default: return kSmsNumberFileLimit;
    }
}

namespace {

// The first line of `text` longer than kSmsNumberLineLimit, as the number
// box breaks it (a line ends at "\n", "\r", "\r\n" or a paragraph
// separator): its number from 1 and its length; {0, 0} when there is none.
std::pair<qsizetype, qsizetype> FirstOverlongLine(const QString &text)
{
    qsizetype number = 1, start = 0;
    // The loop runs one past the end and treats that position as a line end, so the last line is
    // measured even without a final break.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const char16_t c = i < text.size() ? text.at(i).unicode() : u'\n';
        if (c != u'\n' && c != u'\r' && c != QChar::ParagraphSeparator)
            continue;
        if (i - start > kSmsNumberLineLimit)
            return {number, i - start};
        // Only CR followed by LF counts as one break; "\n\r" is two breaks and makes an empty line
        // between them.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        ++number;
        start = i + 1;
    }
    return {0, 0};
}

} // namespace

SmsNumberFile ReadSmsNumberFile(const QString &path)
{
    SmsNumberFile out;
    ChosenFile chosen(path);
    const QString name = QuotedOutsideName(QFileInfo(path).fileName());
    // A path that is not a regular file is refused with ChosenFile's own error before anything is
    // read.
    if (chosen.status() == ChosenFile::NotRegular) {
        out.error = chosen.error();
        return out;
    }
    // the same number of characters in every encoding: a file of two or
    // four bytes a character may be as much larger
    const qint64 limit = SmsNumberFileLimit(chosen.isOpen() ? chosen.head(4) : QByteArray());
    const QString tooLarge =
        QStringLiteral("不能导入“%1”：号码文本最多 %2 MB（约 4 万个号码），这个文件更大，请分成几个文件导入！")
            .arg(name)
            .arg(limit >> 20);
    // The size is checked before reading, so a file already too large is refused without being
    // loaded.
    if (chosen.isOpen() && chosen.size() > limit) {
        out.error = tooLarge;
        return out;
    }
    QFile file;
    if (!chosen.openIn(file)) {
        out.error = ReadFailureText(path, chosen.error());
        return out;
    }
    // Asking for one byte past the limit tells a file that grew after the size check from one
    // exactly at the limit.
    const QByteArray bytes = file.read(limit + 1);
    QString undecodable;
    if (bytes.size() > limit) // it grew while it was read
        out.error = tooLarge;
    else if (file.error() != QFileDevice::NoError)
        out.error = ReadFailureText(path, SystemErrorText(EIO));
    else
        out.text = DecodeImportedText(bytes, &undecodable);
    // Only a decoding failure fills undecodable; the size and read errors above fall through with
    // empty text, which FirstOverlongLine answers with {0, 0}.
    if (!undecodable.isEmpty()) {
        out.error = QStringLiteral("不能导入“%1”：%2。请在记事本中把它另存为 UTF-8 或 ANSI 编码后再导入！").arg(name, undecodable);
        return out;
    }
    if (const auto [line, length] = FirstOverlongLine(out.text); line > 0) {
        // An overlong line discards the decoded text, so the caller gets the error and no numbers.
        out.text.clear();
        out.error = QStringLiteral("不能导入“%1”：第 %2 行有 %3 个字符，号码文本每行写一个手机号码（联系人写在号码后的逗号之后），"
                                   "一行最多 %4 个字符。请让每个号码各占一行后再导入！")
                        .arg(QuotedOutsideName(QFileInfo(path).fileName()))
                        .arg(line)
                        .arg(length)
                        .arg(kSmsNumberLineLimit);
    }
    return out;
}

bool SmsSourceColumns(int kind, QString *keyField, QString *phoneField)
{
    switch (kind) {
    case 3: *keyField = QStringLiteral("saleid"); *phoneField = QStringLiteral("phone"); return true;
    case 5: *keyField = QStringLiteral("housechargeitemid"); *phoneField = QStringLiteral("by_phone"); return true;
    case 6:
    case 7:
    case 8: *keyField = QStringLiteral("houseid"); *phoneField = QStringLiteral("phone"); return true;
    default: return false;
    }
}

int SmsSourceTemplate(int kind)
{
    switch (kind) {
    case 3: return CurrentSettings().smsDefaultTemplet;
    case 5: return 3;
    case 6: return 4;
    case 7: return 5;
    case 8: return 2;
    default: return -1;
    }
}

namespace {

// The origin columns a batch message copies, per kind.
struct CopiedColumns {
    // Members follow the order of each initializer list below; kinds 6 to 8 read tablecode for
    // both houseNo and billCode.
    const char16_t *sendQty, *sendDate, *houseNo, *houseName, *linkman, *billCode, *referId;
};

bool CopiedColumnsOf(int kind, CopiedColumns &c)
{
    switch (kind) {
    case 3: c = {u"dj_smsqty", u"dj_smsdate", u"by_houseno", u"by_housename", u"linkman", u"billcode", u"saleid"}; return true;
    case 5:
        c = {u"sf_smsqty", u"sf_smsdate", u"by_houseno", u"by_housename", u"by_linkman", u"by_chargeitemno",
             u"housechargeitemid"};
        return true;
    case 6: c = {u"ht_smsqty", u"ht_smsdate", u"tablecode", u"name", u"linkman", u"tablecode", u"houseid"}; return true;
    case 7: c = {u"sr_smsqty", u"sr_smsdate", u"tablecode", u"name", u"linkman", u"tablecode", u"houseid"}; return true;
    case 8: c = {u"yz_smsqty", u"yz_smsdate", u"tablecode", u"name", u"linkman", u"tablecode", u"houseid"}; return true;
    default: return false;
    }
}

QString TextOf(const MemTable &t, const char16_t *column)
{
    // Reads row 0 only; a column missing from the origin gives the empty text, which toLongLong
    // turns into 0 for the numeric members.
    const int col = t.fieldIndex(QString::fromUtf16(column));
    return col < 0 ? QString() : SmsValueText(t.cell(0, col), t.field(col).kind);
}

} // namespace

QList<BatchSms> BuildBatchSms(int kind, const QList<SmsSourceRow> &rows)
{
    QList<BatchSms> out;
    CopiedColumns columns{};
    // A kind without columns, or whose template is empty, yields an empty list before any row is
    // read.
    if (!CopiedColumnsOf(kind, columns))
        return out;
    const QString tmpl = SmsTemplateByKind(SmsSourceTemplate(kind));
    if (tmpl.isEmpty())
        return out;
    qint64 previous = 0;
    // Rows run from last to first and a key is skipped only when it equals the one just visited,
    // so only adjacent repeats collapse: keys [5, 5, 7] give positions 2 and 1, [5, 7, 5] give
    // three messages.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        const SmsSourceRow &row = rows.at(i);
        if (row.key == previous)
            continue;
        // previous is updated before the phone check, so a repeat that follows a row without a
        // usable phone is skipped too.
        previous = row.key;
        const QString mobile = NormalizeMobileNumber(row.phone);
        if (mobile.isEmpty())
            continue;
        // FillSmsTemplate is called once per remaining row; an empty text or an inactive or empty
        // origin table gives no message.
        const FilledSms filled = FillSmsTemplate(kind, row.key, tmpl);
        if (filled.text.isEmpty() || !filled.origin.isActive() || filled.origin.isEmpty())
            continue;
        const MemTable &o = filled.origin;
        BatchSms sms;
        // position is the row's index in the input list, not its place in the output, which runs
        // in reverse.
        sms.position = int(i);
        sms.sendQty = TextOf(o, columns.sendQty).toLongLong();
        sms.sendDate = TextOf(o, columns.sendDate);
        sms.houseNo = TextOf(o, columns.houseNo);
        sms.houseName = TextOf(o, columns.houseName);
        sms.linkman = TextOf(o, columns.linkman);
        sms.billCode = TextOf(o, columns.billCode);
        sms.referId = TextOf(o, columns.referId).toLongLong();
        sms.phone = mobile;
        sms.content = filled.text;
        out << sms;
    }
    return out;
}

QString CheckBatchSms(const QList<BatchSms> &messages)
{
    QString failures;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const BatchSms &m = messages.at(i);
        const QString prefix = QStringLiteral("序号") + QString::number(i + 1) + QStringLiteral("：");
        // The phone check comes first and else-if gives each row at most one failure line; content
        // of blanks only counts as empty.
        if (NormalizeMobileNumber(m.phone).isEmpty())
            failures += prefix + QStringLiteral("手机号码不正确！\r\n");
        else if (m.content.trimmed().isEmpty())
            failures += prefix + QStringLiteral("短信内容不能为空！\r\n");
    }
    return failures;
}
