#pragma once
#include <QSyntaxHighlighter>

// Shows web addresses (http://, https://, www.) of a plain-text editor blue
// and underlined.
class UrlHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString &text) override;
};
