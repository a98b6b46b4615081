/*
 * A text browser that decodes local HTML pages as code page 936 and never follows links itself,
 * leaving every click to its owner.
 */
#include "shell/welcome/welcomebrowser.h"

#include "core/util/codepage.h"

#include <QFile>
#include <QTextDocument>

WelcomeBrowser::WelcomeBrowser(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QVariant WelcomeBrowser::loadResource(int type, const QUrl &name)
{
    if (type == QTextDocument::HtmlResource && name.isLocalFile()) {
        QFile f(name.toLocalFile());
        // An unreadable file yields an empty resource.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return FromCp936(f.readAll());
    }
    return QTextBrowser::loadResource(type, name);
}
