/*
 * Builds an email as bytes for an upload callback. The setters only store fields. open assembles
 * the headers and text part (with an attachment, also the multipart headers and closing boundary)
 * and opens the file. read then hands out the message in pieces, refilling pending_ through
 * fillPending with Base64 chunks until the tail is sent. open must precede reading and resets all
 * reading state.
 */
#include "core/net/mailmessage.h"

#include "core/util/fileutil.h"
#include "core/util/systemerror.h"
#include "core/util/textutil.h"

#include <QLocale>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

namespace {

// 57 bytes give one Base64 line of 76 characters.
constexpr qint64 kBytesPerLine = 57;
// One chunk is 57 × 64 = 3648 bytes, which becomes 64 lines of 76 characters plus CRLF, 4992
// bytes.
constexpr qint64 kLinesPerChunk = 64;

// Encodes each 57-byte slice on its own CRLF-ended line: 100 bytes give a 76-character line and a
// 60-character line. Empty input gives empty output.
QByteArray Base64Lines(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size() * 4 / 3 + bytes.size() / kBytesPerLine * 2 + 4);
    for (qsizetype i = 0; i < bytes.size(); i += kBytesPerLine)
        out += bytes.mid(i, kBytesPerLine).toBase64() + "\r\n";
    return out;
}

QByteArray RandomHex(int bytes)
{
    QByteArray raw(bytes, '\0');
    // Fills the buffer four bytes at a time from the system generator, then hex-encodes it: 16
    // bytes give 32 characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return raw.toHex();
}

QByteArray RfcDate(const QDateTime &dt)
{
    // "Fri, 13 Dec 2024 09:05:00 +0800", in English whatever the locale.
    const QLocale c = QLocale::c();
    // The offset in minutes, written as sign, hours and minutes: +28800 s is 480 min, giving
    // +0800, and -330 min gives -0530.
    const int offset = dt.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(QChar(offset < 0 ? u'-' : u'+'))
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    return (c.toString(dt, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

} // namespace

bool ValidMailAddress(const QString &address)
{
    static const QString forbidden = QStringLiteral(" \t\r\n\"<>,;()[]\\");
    if (address.isEmpty() || address.size() > 254)
        return false;
    for (QChar c : address)
        if (forbidden.contains(c) || c.unicode() < 0x20)
            return false;
    const qsizetype at = address.indexOf(u'@');
    // Exactly one @, neither first nor last: a@b passes, while @b, a@ and a@b@c fail.
    return at > 0 && at == address.lastIndexOf(u'@') && at < address.size() - 1;
}

QStringList SplitMailAddresses(const QString &text)
{
    QStringList out;
    // Semicolons count as commas, and parts empty after trimming are dropped: "a@x; b@y,," gives
    // a@x and b@y.
    for (const QString &part : QString(text).replace(u';', u',').split(u','))
        if (!part.trimmed().isEmpty())
            out.append(part.trimmed());
    return out;
}

void MailMessage::setFrom(const QString &displayName, const QString &address)
{
    fromName_ = displayName;
    fromAddress_ = address;
}

void MailMessage::setTo(const QStringList &addresses)
{
    to_ = addresses;
}

void MailMessage::setSubject(const QString &subject)
{
    subject_ = subject;
}

void MailMessage::setDate(const QDateTime &date)
{
    date_ = date;
}

void MailMessage::setBodyLines(const QStringList &lines)
{
    body_ = lines;
}

void MailMessage::attachFile(const QString &path, const QString &name)
{
    attachmentPath_ = path;
    attachmentName_ = name;
}

QByteArray MailMessage::headerBlock() const
{
    QByteArray h;
    h += "Date: " + RfcDate(date_.isValid() ? date_ : QDateTime::currentDateTime()) + "\r\n";
    h += "From: ";
    if (!fromName_.isEmpty())
        h += MimeEncodedWord(fromName_).toLatin1() + " ";
    h += "<" + fromAddress_.toUtf8() + ">\r\n";
    h += "To: " + to_.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    h += "Subject: " + MimeEncodedWord(subject_).toLatin1() + "\r\n";
    h += "Message-ID: <" + RandomHex(16) + "@propfee>\r\n";
    h += "MIME-Version: 1.0\r\n";
    return h;
}

QByteArray MailMessage::textPart() const
{
    return "Content-Type: text/plain; charset=\"UTF-8\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n"
        + Base64Lines((body_.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

bool MailMessage::open(QString *error)
{
    pending_.clear();
    pendingPos_ = 0;
    tail_.clear();
    tailQueued_ = false;
    file_.reset();
    // Without an attachment the whole message is one piece, and tailQueued_ marks that nothing
    // follows, so the next refill ends reading.
    if (attachmentPath_.isEmpty()) {
        pending_ = headerBlock() + textPart();
        tailQueued_ = true;
        return true;
    }
    file_ = std::make_unique<QFile>(attachmentPath_);
    if (!file_->open(QIODevice::ReadOnly)) {
        *error = ReadFailureText(attachmentPath_, SystemErrorText(errno));
        file_.reset();
        return false;
    }
    boundary_ = "=_propfee_" + RandomHex(12);
    const QByteArray name = MimeEncodedWord(attachmentName_).toLatin1();
    pending_ = headerBlock() + "Content-Type: multipart/mixed; boundary=\"" + boundary_ + "\"\r\n\r\n"
        + "This is a multi-part message in MIME format.\r\n" + "--" + boundary_ + "\r\n" + textPart() + "--"
        + boundary_ + "\r\n" + "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n"
        + "Content-Transfer-Encoding: base64\r\n" + "Content-Disposition: attachment; filename=\"" + name
        + "\"\r\n\r\n";
    tail_ = "--" + boundary_ + "--\r\n";
    return true;
}

// Refills `pending_` with the next piece: a chunk of the attachment in Base64
// lines, or the closing boundary. False at the end or on a read failure.
bool MailMessage::fillPending()
{
    pending_.clear();
    pendingPos_ = 0;
    if (file_) {
        QByteArray chunk(kBytesPerLine * kLinesPerChunk, '\0');
        const qint64 n = file_->read(chunk.data(), chunk.size());
        // A read error leaves file_ open, which read takes as the sign to return -1.
        if (n < 0)
            return false;
        if (n > 0) {
            chunk.truncate(n);
            pending_ = Base64Lines(chunk);
            return true;
        }
        // At end of file the file is dropped and the closing boundary is queued below.
        file_.reset();
    }
    if (!tailQueued_) {
        pending_ = tail_;
        tailQueued_ = true;
        return true;
    }
    return false;
}

qint64 MailMessage::read(char *data, qint64 size)
{
    qint64 written = 0;
    while (written < size) {
        // Pieces never limit one call: the rest of the current piece is copied, then a refill
        // follows. At the end read returns what it has, and 0 on the next call.
        if (pendingPos_ >= pending_.size()) {
            if (!fillPending())
                return file_ ? -1 : written; // the attachment is still open only when reading it failed
            continue;
        }
        const qint64 n = qMin(size - written, static_cast<qint64>(pending_.size() - pendingPos_));
        std::memcpy(data + written, pending_.constData() + pendingPos_, static_cast<size_t>(n));
        pendingPos_ += n;
        written += n;
    }
    return written;
}
