#include "shell/dialogs/desktopopen.h"

#include "core/util/infobox.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// How long the opener may take to say that nothing opens the address.
constexpr int kOpenerAnswerMs = 5000;

const QStringList kOpenedSchemes = {QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("https")};

// How an address is named to the operator: a local path as the system
// writes it, anything else as typed.
QString ShownAs(const QUrl &url)
{
    return url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toDisplayString();
}

// The answer of the xdg-open handler to the hand-off in progress: Qt tells
// only that a handler took the address.
enum class Verdict { None, Opened, NotOpened };
Verdict gVerdict = Verdict::None;

bool OpenOrSay(const QUrl &url)
{
    gVerdict = Verdict::None;
    const bool opened = QDesktopServices::openUrl(url) && gVerdict != Verdict::NotOpened;
    gVerdict = Verdict::None;
    if (!opened)
        ShowInfoBox(kCannotOpenText + ShownAs(url));
    return opened;
}

// The handler of the opened schemes: runs xdg-open and reads its answer.
class XdgOpener : public QObject {
    Q_OBJECT
public:
    explicit XdgOpener(QString program, QObject *parent) : QObject(parent), program_(std::move(program)) {}

public slots:
    void open(const QUrl &url)
    {
        auto *process = new QProcess(this);
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(program_, {url.toString(QUrl::FullyEncoded)});
        bool opened = false;
        if (!process->waitForStarted(kOpenerAnswerMs)) {
            process->deleteLater();
        } else if (process->waitForFinished(kOpenerAnswerMs)) {
            opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
            process->deleteLater();
        } else {
            // still busy: what it opened runs in its foreground
            opened = true;
            connect(process, &QProcess::finished, process, &QObject::deleteLater);
        }
        gVerdict = opened ? Verdict::Opened : Verdict::NotOpened;
    }

private:
    QString program_;
};

QPointer<XdgOpener> gOpener;

} // namespace

bool OpenLocalPath(const QString &path)
{
    return OpenOrSay(QUrl::fromLocalFile(path));
}

bool OpenAddress(const QUrl &url)
{
    return OpenOrSay(url);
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

void InstallDesktopOpener()
{
    UninstallDesktopOpener();
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty())
        return;
    gOpener = new XdgOpener(program, QCoreApplication::instance());
    for (const QString &scheme : kOpenedSchemes)
        QDesktopServices::setUrlHandler(scheme, gOpener, "open");
}

void UninstallDesktopOpener()
{
    if (!gOpener)
        return;
    for (const QString &scheme : kOpenedSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
    delete gOpener;
}

#include "desktopopen.moc"
