#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

// A mail as it goes over SMTP: UTF-8 text in Base64, header texts as RFC 2047
// encoded words, and at most one file attached (application/octet-stream,
// Base64). The attachment is read and encoded while the mail is sent, so a
// large backup never sits in memory whole.
class MailMessage
{
public:
    // Header values must not hold line breaks; addresses are checked by
    // ValidMailAddress before they get here.
    void setFrom(const QString &displayName, const QString &address);
    void setTo(const QStringList &addresses);
    void setSubject(const QString &subject);
    void setDate(const QDateTime &date);
    void setBodyLines(const QStringList &lines);
    void attachFile(const QString &path, const QString &name);

    // Opens the attachment and prepares the text; false (with the reason)
    // when the attachment cannot be read.
    bool open(QString *error);
    // Fills at most `size` bytes of the mail; 0 at its end, -1 when reading
    // the attachment fails.
    qint64 read(char *data, qint64 size);

private:
    QByteArray headerBlock() const;
    QByteArray textPart() const;
    bool fillPending();

    QString fromName_, fromAddress_, subject_;
    QStringList to_, body_;
    QDateTime date_;
    QString attachmentPath_, attachmentName_;
    QByteArray boundary_;

    // Streaming state: what is ready to go, then the attachment, then the tail.
    QByteArray pending_;
    qsizetype pendingPos_ = 0;
    std::unique_ptr<QFile> file_;
    QByteArray tail_;
    bool tailQueued_ = false;
};

// An address usable in MAIL FROM, RCPT TO and the headers: no blanks, line
// breaks, quotes, angle brackets, commas or semicolons, and one "@" that is
// neither first nor last.
bool ValidMailAddress(const QString &address);

// The addresses of a recipient text: separated by "," or ";", trimmed, empty
// entries dropped.
QStringList SplitMailAddresses(const QString &text);
