// A paste never ends the program: on a real desktop (Xvfb, openbox, the xcb
// platform) every multi-line box of the program, found by walking its
// windows, is pasted into from a clipboard it cannot read:
//   - a clipboard whose owner has gone (X11 without a clipboard manager: a
//     program copied a line and was closed; `xclip -loops 1` serves one
//     request and ends), pasted with Ctrl+V;
//   - the X selection likewise, pasted with a middle click;
//   - an owner offering an empty text;
//   - an owner offering only a picture.
// The program stays up and each box keeps its text; a text from an owner
// that serves it still goes into every editable box. 10 MB of text with no
// line break goes in cut to what the box holds, the clerk is told, and the
// window thread keeps turning (a watch ends the test program when it stops
// for a minute: before the bound, one such paste froze the program for a
// quarter of an hour). A paste that comes back empty from an owner offering
// a text is told (an empty text always; the 10 MB on a loaded machine, where
// Qt's wait for the owner's next part can run out: copied and pasted again
// then, as a clerk would, and where it still comes back empty the box keeps
// its text, told; at least one box of the walk shows the cut). Every box a form
// declares editable is reached by the walk, so a new form's box is pasted
// into as soon as a button opens it.
#include "programwindow.h"
#include "testsupport/hostiletext.h"
#include "testsupport/realdesktop.h"

#include "shell/dialogs/memobox.h"
#include "shell/main/frm_main.h"
#include "testsupport/turningthread.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QXmlStreamReader>

#include <iostream>
#include <memory>

namespace {

// How long an xclip may take to take or serve a selection.
constexpr int kSelectionMs = 5000;

struct ClipboardCase {
    const char *what;
    const char *selection; // "clipboard" or "primary"
    const char *type;      // the one format the owner offers
    bool ownerGone;        // served once here, then without an owner
    bool middleClick;      // pasted with the middle button (the selection) instead of Ctrl+V
    bool readable = false; // a text an editable box takes (the boxes still paste)
    bool huge = false;     // 10 MB with no line break
};

const ClipboardCase kCases[] = {
    {"a clipboard whose owner has gone", "clipboard", "UTF8_STRING", true, false},
    {"a selection whose owner has gone", "primary", "UTF8_STRING", true, true},
    {"an owner offering an empty text", "clipboard", "UTF8_STRING", false, false},
    {"an owner offering only a picture", "clipboard", "image/png", false, false},
    {"an owner offering a text", "clipboard", "UTF8_STRING", false, false, true},
    {"an owner offering 10 MB with no line break", "clipboard", "UTF8_STRING", false, false, true, true},
};

// How often a paste of 10 MB that came back empty (and was told) is copied
// and made again. Qt's X11 clipboard gives up on a large copy when the
// program that offers it leaves one of its parts unanswered for 5 s; on a
// loaded machine that happens to some pastes in a row, and a box whose paste
// still comes back empty counts as told, not cut.
constexpr int kHugePasteTries = 2;

// Closes the open messages of `window` that tell a paste came back empty;
// true when there was one.
bool CloseUnreadMessages(QWidget *window)
{
    bool told = false;
    for (QMessageBox *m : window->findChildren<QMessageBox *>(QStringLiteral("pasteUnread")))
        if (m->isVisible()) {
            told = told || m->text() == PasteUnreadText();
            m->close();
        }
    return told;
}

// The most a box takes from a paste: its bound (MemoBox, PlainMemoBox).
int LongestOf(const QWidget *box)
{
    if (auto *memo = qobject_cast<const MemoBox *>(box))
        return memo->maxLength();
    if (auto *plain = qobject_cast<const PlainMemoBox *>(box))
        return plain->maxLength();
    return -1; // not one of the program's boxes
}

bool IsReadOnly(const QWidget *box)
{
    if (auto *rich = qobject_cast<const QTextEdit *>(box))
        return rich->isReadOnly();
    return static_cast<const QPlainTextEdit *>(box)->isReadOnly();
}

void SetBoxText(QWidget *box, const QString &text)
{
    if (auto *rich = qobject_cast<QTextEdit *>(box))
        rich->setPlainText(text);
    else
        static_cast<QPlainTextEdit *>(box)->setPlainText(text);
}

// An X selection held by xclip for one case (ended, by its own process, at
// the end of the case).
class SelectionOwner {
public:
    SelectionOwner(const ClipboardCase &c, const QString &dataFile) : c_(c)
    {
        QStringList args{QStringLiteral("-quiet"), QStringLiteral("-selection"), QString::fromLatin1(c.selection),
                         QStringLiteral("-t"), QString::fromLatin1(c.type), QStringLiteral("-i"), dataFile};
        if (c.ownerGone)
            args << QStringLiteral("-loops") << QStringLiteral("1");
        owner_.setStandardOutputFile(QProcess::nullDevice());
        owner_.setStandardErrorFile(QProcess::nullDevice());
        owner_.start(QStandardPaths::findExecutable(QStringLiteral("xclip")), args);
        if (!owner_.waitForStarted(kSelectionMs)) {
            error_ = QStringLiteral("xclip did not start: ") + owner_.errorString();
            return;
        }
        // the owner has taken the selection once a reader gets what it offers
        QDeadlineTimer deadline(kSelectionMs);
        while (!read(c.ownerGone ? QString::fromLatin1(c.type) : QStringLiteral("TARGETS"))) {
            if (deadline.hasExpired() || owner_.state() == QProcess::NotRunning) {
                error_ = QStringLiteral("xclip did not take the %1 selection").arg(QString::fromLatin1(c.selection));
                return;
            }
            QTest::qWait(20);
        }
        // served once: it ends, and the selection has no owner
        if (c.ownerGone && !owner_.waitForFinished(kSelectionMs)) {
            error_ = QStringLiteral("xclip still owns the selection after serving it once");
            return;
        }
        // as a clerk pastes: once the program has seen the new owner (or
        // that there is none: a source without any format, what Qt's own
        // paste cannot take)
        const QClipboard::Mode mode = c.middleClick ? QClipboard::Selection : QClipboard::Clipboard;
        const QString offered = QByteArrayView(c.type) == "image/png" ? QStringLiteral("image/png")
                                                                      : QStringLiteral("text/plain");
        QDeadlineTimer seen(kSelectionMs);
        for (;;) {
            QApplication::processEvents();
            const QMimeData *source = QGuiApplication::clipboard()->mimeData(mode);
            const QStringList formats = source ? source->formats() : QStringList();
            if (c.ownerGone ? source && formats.isEmpty() : formats.contains(offered))
                break;
            if (seen.hasExpired()) {
                error_ = QStringLiteral("the program does not see the owner's formats: ") + formats.join(u' ');
                break;
            }
            QTest::qWait(20);
        }
    }
    ~SelectionOwner()
    {
        if (owner_.state() != QProcess::NotRunning) {
            owner_.kill();
            owner_.waitForFinished(kSelectionMs);
        }
    }
    QString error() const { return error_; }

private:
    // One request to the owner: true when it answered.
    bool read(const QString &target) const
    {
        QProcess reader;
        reader.setStandardOutputFile(QProcess::nullDevice());
        reader.setStandardErrorFile(QProcess::nullDevice());
        reader.start(QStandardPaths::findExecutable(QStringLiteral("xclip")),
                     {QStringLiteral("-selection"), QString::fromLatin1(c_.selection), QStringLiteral("-o"),
                      QStringLiteral("-t"), target});
        if (!reader.waitForFinished(kSelectionMs)) {
            reader.kill();
            reader.waitForFinished(kSelectionMs);
            return false;
        }
        return reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0;
    }

    const ClipboardCase &c_;
    QProcess owner_;
    QString error_;
};

// Brings the page of every tab widget the box lies on to the front.
void BringIntoView(QWidget *box)
{
    for (QWidget *w = box; w && !w->isWindow(); w = w->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
            if (tabs->indexOf(w) >= 0)
                tabs->setCurrentWidget(w);
}

// "<form>.<box>": the box by its form (the nearest of its parents whose
// name is a form's) or, for a box no form declares, by its window's class.
QString BoxName(const QWidget *box, const QSet<QString> &forms)
{
    for (const QWidget *w = box->parentWidget(); w; w = w->parentWidget())
        if (forms.contains(w->objectName()))
            return w->objectName() + u'.' + box->objectName();
    return QString::fromLatin1(box->window()->metaObject()->className()) + u'.' + box->objectName();
}

// The editable multi-line boxes the forms declare, as "<form>.<box>".
QSet<QString> DeclaredEditableBoxes(QSet<QString> *forms)
{
    QSet<QString> boxes;
    const QDir dir(QStringLiteral(PROPFEE_SOURCE_DIR "/forms"));
    for (const QString &name : dir.entryList({QStringLiteral("*.ui")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QXmlStreamReader xml(&file);
        QString form, box;
        int depth = 0, boxDepth = -1;
        bool readOnlyProperty = false, readOnly = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                ++depth;
                const auto cls = xml.attributes().value(QStringLiteral("class"));
                if (depth == 2 && xml.name() == u"class") {
                    form = xml.readElementText(); // at its end now
                    --depth;
                } else if (boxDepth < 0 && xml.name() == u"widget" && (cls == u"MemoBox" || cls == u"PlainMemoBox")) {
                    box = xml.attributes().value(QStringLiteral("name")).toString();
                    boxDepth = depth;
                    readOnly = false;
                } else if (boxDepth >= 0 && depth == boxDepth + 1 && xml.name() == u"property") {
                    readOnlyProperty = xml.attributes().value(QStringLiteral("name")) == u"readOnly";
                } else if (readOnlyProperty && xml.name() == u"bool") {
                    readOnly = xml.readElementText() == u"true";
                    --depth;
                }
            } else if (xml.isEndElement()) {
                if (xml.name() == u"property")
                    readOnlyProperty = false;
                if (depth == boxDepth) {
                    if (!readOnly)
                        boxes.insert(form + u'.' + box);
                    boxDepth = -1;
                }
                --depth;
            }
        }
        forms->insert(form);
    }
    return boxes;
}

class OwnerlessPaste : public ProgramWindowTest {};

TEST_F(OwnerlessPaste, EveryMultiLineBoxKeepsItsTextAndTheProgramStaysUp)
{
    QString report;
    switch (RunCurrentTestOnRealDesktop(RealDesktop::WindowManager::Openbox, &report, 900000)) {
    case RealDesktopRun::InChild:
        break;
    case RealDesktopRun::Missing:
        GTEST_SKIP() << report.toStdString();
    case RealDesktopRun::Passed:
        return;
    case RealDesktopRun::Failed:
        FAIL() << "on the real desktop:\n" << report.toStdString();
    }
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        << "xclip is not installed (scripts/install-deps.sh)";
    QTemporaryDir data;
    const QString copied = QStringLiteral("另一个程序里复制的一行");
    const QString text = data.filePath(QStringLiteral("text"));
    const QString empty = data.filePath(QStringLiteral("empty"));
    const QString picture = data.filePath(QStringLiteral("picture.png"));
    const QString huge = data.filePath(QStringLiteral("huge"));
    {
        QFile h(huge);
        ASSERT_TRUE(h.open(QIODevice::WriteOnly));
        ASSERT_EQ(h.write(QByteArray(10 * 1024 * 1024, 'x')), 10 * 1024 * 1024);
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(copied.toUtf8());
        QFile e(empty);
        ASSERT_TRUE(e.open(QIODevice::WriteOnly));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(picture));
    }
    const auto dataFor = [&](const ClipboardCase &c) {
        if (QByteArrayView(c.type) == "image/png")
            return picture;
        if (c.huge)
            return huge;
        return c.ownerGone || c.readable ? text : empty;
    };

    QSet<QString> forms;
    const QSet<QString> declared = DeclaredEditableBoxes(&forms);
    addOneRowOfEach();
    QSet<QString> reached;
    QStringList changed, problems;
    int pastes = 0, hugeCut = 0;
    QStringList emptyHuge; // the pastes of 10 MB that came back empty, and how long each took
    walkWindows([&](QWidget *window) {
        QList<QAbstractScrollArea *> boxes;
        for (QAbstractScrollArea *w : window->findChildren<QAbstractScrollArea *>())
            if ((qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)) && w->window() == window->window())
                boxes << w;
        for (QAbstractScrollArea *box : boxes) {
            const QString name = BoxName(box, forms);
            if (reached.contains(name))
                continue;
            reached.insert(name);
            BringIntoView(box);
            box->setFocus();
            for (const ClipboardCase &c : kCases) {
                auto owner = std::make_unique<SelectionOwner>(c, dataFor(c));
                if (!owner->error().isEmpty()) {
                    problems << name + QStringLiteral(", ") + QString::fromLatin1(c.what) + QStringLiteral(": ")
                                    + owner->error();
                    continue;
                }
                const QString before = FieldText(box);
                std::unique_ptr<TurningThreadWatch> watch;
                if (c.huge)
                    watch = std::make_unique<TurningThreadWatch>(name + QStringLiteral(", a paste of 10 MB"));
                QElapsedTimer pasting;
                const auto paste = [&] {
                    pasting.start();
                    if (c.middleClick)
                        QTest::mouseClick(box->viewport(), Qt::MiddleButton, {}, box->viewport()->rect().center());
                    else
                        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
                    QApplication::processEvents();
                    ++pastes;
                };
                paste();
                // a paste that came back empty from an owner offering a text
                // is told; the copy of 10 MB may come back so on a loaded
                // machine (the desktop's wait for the owner's next part ran
                // out), and is copied and pasted again as a clerk would, a
                // few times
                const bool toldUnread = CloseUnreadMessages(box->window());
                if (!IsReadOnly(box) && QByteArrayView(c.type) == "UTF8_STRING" && !c.ownerGone && !c.readable
                    && !toldUnread)
                    problems << name + QStringLiteral(": a paste of an empty text was not told");
                // the 10 MB that still came back empty (told): the box keeps
                // its text, and the cut is shown by the other boxes
                bool hugeUnread = false;
                if (c.huge && !IsReadOnly(box)) {
                    hugeUnread = toldUnread && FieldText(box) == before;
                    for (int again = 0; hugeUnread && again < kHugePasteTries; ++again) {
                        emptyHuge << QStringLiteral("%1 (%2 ms)").arg(name).arg(pasting.elapsed());
                        // xclip stays inside the transfer the program gave
                        // up on and serves nobody after it: copied again
                        owner.reset();
                        owner = std::make_unique<SelectionOwner>(c, dataFor(c));
                        if (!owner->error().isEmpty())
                            break;
                        paste();
                        hugeUnread = CloseUnreadMessages(box->window()) && FieldText(box) == before;
                    }
                    if (hugeUnread)
                        emptyHuge << QStringLiteral("%1 (%2 ms, left)").arg(name).arg(pasting.elapsed());
                }
                if (c.huge) {
                    if (!watch->turns())
                        problems << name + QStringLiteral(": the window thread did not turn after a paste of 10 MB");
                    const int longest = LongestOf(box);
                    if (!IsReadOnly(box) && !hugeUnread) {
                        // cut to the bound, and said in a message that does not wait
                        const qsizetype held = FieldText(box).size();
                        if (longest < 0 || held > longest || held <= before.size())
                            problems << name + QStringLiteral(": %1 characters after a paste of 10 MB (bound %2)")
                                                   .arg(held)
                                                   .arg(longest);
                        QMessageBox *told = OpenPasteCutMessage(box->window());
                        if (!told)
                            problems << name + QStringLiteral(": a paste of 10 MB was cut without a word");
                        else
                            told->close();
                        ++hugeCut;
                        SetBoxText(box, before);
                    } else if (FieldText(box) != before) {
                        changed << name + QStringLiteral(", a paste of 10 MB into a read-only box");
                    }
                } else if (c.readable && !IsReadOnly(box)) {
                    // a text goes in as it was copied; the box gets its own back
                    if (!FieldText(box).contains(copied))
                        problems << name + QStringLiteral(": a copied text did not go in: \"") + FieldText(box) + u'"';
                    SetBoxText(box, before);
                } else if (FieldText(box) != before) {
                    changed << name + QStringLiteral(", ") + QString::fromLatin1(c.what) + QStringLiteral(": \"")
                                   + FieldText(box) + u'"';
                }
            }
        }
    });
    // the program is still up here: every paste came back
    EXPECT_EQ(problems.join(u'\n').toStdString(), "");
    // the cut of a paste of 10 MB, seen on the real desktop
    EXPECT_GT(hugeCut, 0) << "every paste of 10 MB came back empty: " << emptyHuge.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(changed.join(u'\n').toStdString(), "");
    QStringList unreached;
    for (const QString &box : declared)
        if (!reached.contains(box))
            unreached << box;
    unreached.sort();
    EXPECT_EQ(unreached.join(u' ').toStdString(), "") << "editable boxes of the forms the walk did not reach";
    QStringList all = reached.values();
    all.sort();
    std::cout << "pasted " << pastes << " times into " << reached.size() << " boxes (pastes of 10 MB that came back "
              << "empty and were told: " << (emptyHuge.isEmpty() ? QStringLiteral("none") : emptyHuge.join(QStringLiteral(", "))).toStdString()
              << "): " << all.join(u' ').toStdString() << std::endl;
    EXPECT_GT(pastes, 0);
}

} // namespace
