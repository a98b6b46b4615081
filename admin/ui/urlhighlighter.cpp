/*
 * Colours web addresses blue and underlined in each block Qt passes to highlightBlock; only the
 * display changes, never the text.
 */
#include "admin/ui/urlhighlighter.h"

#include <QRegularExpression>

void UrlHighlighter::highlightBlock(const QString &text)
{
    static const QRegularExpression url(QStringLiteral(R"((?:https?://|www\.)[^\s<>"'，。；、）]+)"),
                                        QRegularExpression::CaseInsensitiveOption);
    QTextCharFormat link;
    link.setForeground(QColor(0x1e, 0x6f, 0xd9));
    link.setFontUnderline(true);
    for (auto it = url.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Offsets are relative to the block, as setFormat expects.
        setFormat(int(m.capturedStart()), int(m.capturedLength()), link);
    }
}
