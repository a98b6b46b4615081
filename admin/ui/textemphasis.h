#pragma once
// Emphasis of the maker's texts (the change notes of 在线升级 and the
// upgrade log of 升级日志) and their web links.

#include <QColor>

class QTextBrowser;
class QTextDocument;
class QUrl;

// Searches `text` in the whole document from its start (whole words, case
// sensitive) and gives the `length` characters from where it was found (as
// many as there are) the weight and, when valid, the colour. False when the
// text is not found. Every search starts at the beginning, so a text that
// occurs twice is emphasised where it occurs first.
bool EmphasiseFirst(QTextDocument *document, const QString &text, int length, bool bold, const QColor &colour = {});

// The change notes: the first "增加：", "优化：", "修正：" line bold; a line
// "未知" makes the three characters from its first occurrence bold; a line
// holding "正式版发布！" makes the six characters from the first occurrence of
// the whole line bold.
void EmphasiseUpdateNotes(QTextDocument *document);

// The upgrade log: characters 171 to 253 green; a line holding "升级内容："
// makes the 13 characters from the first occurrence of the whole line red
// and bold, one holding "正式版发布！" the 14 characters maroon and bold.
void EmphasiseUpgradeLog(QTextDocument *document);

// Web addresses (http://, https://, www.) of the text become links.
void LinkWebAddresses(QTextDocument *document);
// A click on a link of the browser opens it in the web browser when it is
// an http or https address, and nothing else (set once per browser).
void OpenLinksInWebBrowser(QTextBrowser *browser);
void OpenWebLink(const QUrl &url);
