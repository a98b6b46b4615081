#include "shell/dialogs/desktopopen.h"

#include "core/util/infobox.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QUrl>

namespace {

bool OpenOrSay(const QUrl &url, const QString &shownAs)
{
    if (QDesktopServices::openUrl(url))
        return true;
    ShowInfoBox(kCannotOpenText + shownAs);
    return false;
}

} // namespace

bool OpenLocalPath(const QString &path)
{
    return OpenOrSay(QUrl::fromLocalFile(path), QDir::toNativeSeparators(path));
}

bool OpenAddress(const QUrl &url)
{
    return OpenOrSay(url, url.toDisplayString());
}

bool StartFirstProgram(const QStringList &programs)
{
    for (const QString &program : programs) {
        if (QProcess::startDetached(program, {}))
            return true;
    }
    ShowInfoBox(kCannotOpenText + programs.join(QStringLiteral("、")));
    return false;
}
