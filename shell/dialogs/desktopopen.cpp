#include "shell/dialogs/desktopopen.h"

#include "core/util/infobox.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <memory>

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

bool OpenOrSay(const QUrl &url)
{
    const bool handedOver = QDesktopServices::openUrl(url);
    if (!handedOver)
        ShowInfoBox(kCannotOpenText + ShownAs(url));
    return handedOver;
}

// The handler of the opened schemes: runs xdg-open and reads its answer
// without holding up the windows. A generic desktop's xdg-open runs the
// program it chose in its own foreground, so the answer is awaited only
// kOpenerAnswerMs; the operator is told "无法打开：" when it comes back
// saying that nothing opened the address.
class XdgOpener : public QObject {
    Q_OBJECT
public:
    explicit XdgOpener(QString program, QObject *parent) : QObject(parent), program_(std::move(program)) {}

    int waiting() const { return waiting_; }

public slots:
    void open(const QUrl &url)
    {
        auto *process = new QProcess(this);
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        ++waiting_;
        auto answered = std::make_shared<bool>(false);
        const QString shown = ShownAs(url);
        const auto answer = [this, answered, shown](bool opened) {
            if (*answered)
                return;
            *answered = true;
            --waiting_;
            if (!opened)
                ShowInfoBox(kCannotOpenText + shown);
        };
        connect(process, &QProcess::finished, this, [process, answer](int code, QProcess::ExitStatus status) {
            answer(status == QProcess::NormalExit && code == 0);
            process->deleteLater();
        });
        connect(process, &QProcess::errorOccurred, this, [process, answer](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            answer(false);
            process->deleteLater();
        });
        // still busy: what it opened runs in its foreground
        QTimer::singleShot(kOpenerAnswerMs, process, [answer] { answer(true); });
        process->start(program_, {url.toString(QUrl::FullyEncoded)});
    }

private:
    QString program_;
    int waiting_ = 0;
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

int DesktopHandOffsAwaitingAnswer()
{
    return gOpener ? gOpener->waiting() : 0;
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
