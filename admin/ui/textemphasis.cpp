/*
 * Formats ranges of a QTextDocument by merging character formats. EmphasiseFirst finds where a
 * range starts and FormatRange clamps it to the text; the notes and log functions walk a snapshot
 * of the lines. Links become anchors whose clicks OpenWebLink opens only for http and https.
 */
#include "admin/ui/textemphasis.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace {

// Formats `length` characters from `position` (as many as the text holds).
void FormatRange(QTextDocument *document, int position, int length, const QTextCharFormat &format)
{
    // characterCount includes the closing paragraph separator, hence the -1. For the text "abc"
    // (count 4), position 1 with length 10 formats only "bc", from 1 to 3.
    const int end = qMin(position + length, document->characterCount() - 1);
    // A negative start, a zero length or a start past the text formats nothing.
    if (position < 0 || position >= end)
        return;
    QTextCursor c(document);
    c.setPosition(position);
    c.setPosition(end, QTextCursor::KeepAnchor);
    c.mergeCharFormat(format);
}

QTextCharFormat Emphasis(bool bold, const QColor &colour)
{
    QTextCharFormat f;
    if (bold)
        f.setFontWeight(QFont::Bold);
    if (colour.isValid())
        f.setForeground(colour);
    return f;
}

QStringList Lines(const QTextDocument *document)
{
    QStringList lines;
    // The texts are read before any formatting; formats never change the text, so the positions
    // found later still hold.
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
        lines << b.text();
    return lines;
}

} // namespace

bool EmphasiseFirst(QTextDocument *document, const QString &text, int length, bool bold, const QColor &colour)
{
    if (text.isEmpty())
        return false;
    const QTextCursor found =
        document->find(text, 0, QTextDocument::FindWholeWords | QTextDocument::FindCaseSensitively);
    if (found.isNull())
        return false;
    FormatRange(document, found.selectionStart(), length, Emphasis(bold, colour));
    return true;
}

void EmphasiseUpdateNotes(QTextDocument *document)
{
    static const QStringList headings{QStringLiteral("增加："), QStringLiteral("优化："), QStringLiteral("修正：")};
    const QString unknown = QStringLiteral("未知");
    const QString release = QStringLiteral("正式版发布！");
    for (const QString &line : Lines(document)) {
        if (headings.contains(line))
            EmphasiseFirst(document, line, int(line.size()), true);
        else if (line == unknown)
            EmphasiseFirst(document, line, 3, true); // the length of "未知："
        else if (line.contains(release))
            EmphasiseFirst(document, line, int(release.size()), true);
    }
}

void EmphasiseUpgradeLog(QTextDocument *document)
{
    // A fixed character range, shortened by FormatRange when the log is shorter.
    FormatRange(document, 171, 83, Emphasis(false, QColor(0x00, 0x80, 0x00)));
    for (const QString &line : Lines(document)) {
        // A line holding both texts is treated only as a 升级内容 line.
        if (line.contains(QStringLiteral("升级内容：")))
            EmphasiseFirst(document, line, 13, true, QColor(0xFF, 0x00, 0x00));
        else if (line.contains(QStringLiteral("正式版发布！")))
            EmphasiseFirst(document, line, 14, true, QColor(0x80, 0x00, 0x00));
    }
}

void LinkWebAddresses(QTextDocument *document)
{
    static const QRegularExpression address(QStringLiteral(R"((?:https?://|www\.)[^\s<>"'，。；）]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        auto it = address.globalMatch(b.text());
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            QString href = m.captured();
            if (href.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
                href.prepend(QStringLiteral("http://"));
            QTextCharFormat link;
            link.setAnchor(true);
            link.setAnchorHref(href);
            link.setFontUnderline(true);
            link.setForeground(QColor(0x1e, 0x6f, 0xd9));
            // Match offsets are relative to the block; adding the block's position turns them into
            // document positions.
            FormatRange(document, b.position() + int(m.capturedStart()), int(m.capturedLength()), link);
        }
    }
}

void OpenLinksInWebBrowser(QTextBrowser *browser)
{
    // The browser no longer follows links itself, which would replace its content, but it still
    // emits anchorClicked.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    QObject::connect(browser, &QTextBrowser::anchorClicked, browser, &OpenWebLink);
}

void OpenWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // Any other scheme, such as file or mailto, is ignored.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        QDesktopServices::openUrl(url);
}
