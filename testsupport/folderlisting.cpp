#include "testsupport/folderlisting.h"

#include "testsupport/guisupport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTemporaryDir>

#include <memory>

bool ShowFolderInFileDialog(QFileDialog *dialog, const QString &folder, int timeoutMs)
{
    auto *model = dialog->findChild<QFileSystemModel *>();
    if (!model)
        return false;
    // A folder the dialog shows already has been listed, perhaps before the
    // connection below could see it end (and a model lists a folder once):
    // it is shown again through a link to it, which the model lists anew,
    // the same files under another name.
    QTemporaryDir linkFolder;
    QString shown = QFileInfo(folder).canonicalFilePath();
    if (QFileInfo(dialog->directory().absolutePath()).canonicalFilePath() == shown) {
        const QString link = linkFolder.filePath(QStringLiteral("folder"));
        if (!QFile::link(shown, link))
            return false;
        shown = link;
    }
    bool loaded = false;
    // the model says so once the updates of every entry went in
    const QMetaObject::Connection c =
        QObject::connect(model, &QFileSystemModel::directoryLoaded,
                         [&](const QString &path) { loaded |= QDir::cleanPath(path) == shown; });
    dialog->setDirectory(shown);
    const bool done = WaitFor([&] { return loaded; }, timeoutMs);
    QObject::disconnect(c);
    if (!done)
        return false;
    (void)dialog->grab(); // painted once, as the person sees it
    return true;
}
