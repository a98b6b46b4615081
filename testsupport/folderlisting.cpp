#include "testsupport/folderlisting.h"

#include "testsupport/guisupport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileSystemModel>
#include <QLineEdit>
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

QStringList WaysToNameAFile(QWidget *dialog)
{
    QStringList found;
    for (QLineEdit *edit : dialog->findChildren<QLineEdit *>()) {
        QWidget *owner = edit->parentWidget();
        const bool ownBox = qobject_cast<QAbstractSpinBox *>(owner)
                            || (qobject_cast<QComboBox *>(owner) && !static_cast<QComboBox *>(owner)->isEditable());
        if (!ownBox)
            found << QStringLiteral("text box ") + edit->objectName();
    }
    for (QComboBox *box : dialog->findChildren<QComboBox *>())
        if (box->isEditable())
            found << QStringLiteral("editable list ") + box->objectName();
    for (QCompleter *c : dialog->findChildren<QCompleter *>())
        found << QStringLiteral("completer ") + c->objectName();
    for (QFileSystemModel *m : dialog->findChildren<QFileSystemModel *>())
        found << QStringLiteral("file model ") + m->rootPath();
    return found;
}
