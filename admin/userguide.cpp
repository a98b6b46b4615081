/*
 * Builds the user guide from resources built into the program and installs it into a program
 * folder. UserGuideHtml strips the source's comments and puts each picture's bytes into its img
 * address, and InstallUserGuide writes that result only when the folder's copy differs.
 */
#include "admin/userguide.h"

#include "core/paths.h"
#include "core/util/durablewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

// (outside the namespace: the macro declares the resource's function where it stands)
static void InitGuideResource()
{
    Q_INIT_RESOURCE(userguide);
}

namespace {

QByteArray ResourceBytes(const QString &path)
{
    InitGuideResource();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString UserGuideSource()
{
    return QString::fromUtf8(ResourceBytes(QStringLiteral(":/guide/guide.html")));
}

QByteArray UserGuideHtml(QString *error)
{
    QString html = UserGuideSource();
    if (html.isEmpty()) {
        *error = QStringLiteral("the guide is not built in");
        return {};
    }
    // Non-greedy and across lines, with the newline after it, so each comment goes separately and
    // leaves no blank line.
    static const QRegularExpression comment(QStringLiteral("<!--.*?-->\\n?"),
                                            QRegularExpression::DotMatchesEverythingOption);
    html.remove(comment);
    static const QRegularExpression picture(QStringLiteral("<img src=\"([^\"]+)\""));
    QString out;
    qsizetype done = 0;
    for (QRegularExpressionMatchIterator it = picture.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Only the file name counts: src="screenshots/a.png" is looked up as
        // :/guide/pictures/a.png.
        const QString name = QFileInfo(m.captured(1)).fileName();
        const QByteArray bytes = ResourceBytes(QStringLiteral(":/guide/pictures/") + name);
        if (bytes.isEmpty()) {
            *error = QStringLiteral("the guide's picture %1 is not built in").arg(name);
            return {};
        }
        // Copies the text since the previous src value, then the data address in place of this
        // value; the quotes stay.
        out += QStringView(html).mid(done, m.capturedStart(1) - done);
        out += QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
        done = m.capturedEnd(1);
    }
    out += QStringView(html).mid(done);
    return out.toUtf8();
}

bool InstallUserGuide(const QString &programDir, QString *error, bool *written)
{
    if (written)
        *written = false;
    const QByteArray guide = UserGuideHtml(error);
    // Empty means UserGuideHtml has set error, which it dereferences unchecked, so a caller must
    // pass one.
    if (guide.isEmpty())
        return false;
    const QString path = QDir(programDir).filePath(kUserGuideFileName);
    // only a regular file is ever replaced (a folder or a FIFO of that name is left alone)
    if (const QString refusal = NonRegularTargetRefusal(path); !refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    // Reads at most the guide's size; a file already holding exactly these bytes is left alone and
    // written stays false.
    if (const BoundedFile present = ReadBoundedFile(path, guide.size());
        present.status == BoundedFile::Read && present.bytes == guide)
        return true;
    if (const QString failed = WriteFileDurably(path, guide); !failed.isEmpty()) {
        *error = WriteFileFailureText(path, failed);
        return false;
    }
    if (written)
        *written = true;
    return true;
}
