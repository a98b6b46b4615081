#include "testsupport/folderlisting.h"

#include "testsupport/guisupport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTemporaryFile>

#include <memory>

bool ShowFolderInFileDialog(QFileDialog *dialog, const QString &folder, int timeoutMs)
{
    auto *model = dialog->findChild<QFileSystemModel *>();
    if (!model)
        return false;
    const QString shown = QFileInfo(folder).canonicalFilePath();
    bool loaded = false;
    // the model says so once the updates of every entry went in
    const QMetaObject::Connection c = QObject::connect(model, &QFileSystemModel::directoryLoaded,
                                                       [&](const QString &path) { loaded |= path == shown; });
    // A folder the dialog shows already may have been listed before the
    // connection above: a file put into it makes the model list it again.
    std::unique_ptr<QTemporaryFile> marker;
    if (QFileInfo(dialog->directory().absolutePath()).canonicalFilePath() == shown) {
        marker = std::make_unique<QTemporaryFile>(QDir(shown).filePath(QStringLiteral(".listed-XXXXXX")));
        marker->open();
    } else {
        dialog->setDirectory(shown);
    }
    const bool done = WaitFor([&] { return loaded; }, timeoutMs);
    QObject::disconnect(c);
    if (!done)
        return false;
    (void)dialog->grab(); // painted once, as the person sees it
    return true;
}
