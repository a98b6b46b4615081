/*
 * Helpers that drive Qt widgets in tests. MessageBoxAnswerer swaps the info and question handlers
 * for recorders that answer with a fixed choice, and polls every 10 ms to click a modal
 * QMessageBox. WaitFor pumps the event loop until a condition holds or time runs out, and
 * CellEditor and the answerer's waitUntil build on it. Each recording appends to texts_ and
 * titles_ together, so infoTexts can filter by title and run can return what one step added. The
 * file-dialog helpers set the folder and the file, clearing the dialog's focus first, then accept.
 */
#include "testsupport/guisupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QToolBar>


MessageBoxAnswerer::MessageBoxAnswerer(Answer answer) : answer_(answer)
{
    // Both handlers run on the UI thread (ShowInfoBox hands its text over).
    previousInfo_ = SetInfoBoxHandler([this](const QString &text) {
        texts_ << text;
        titles_ << kInfoBoxTitle;
        if (previousInfo_) // an answerer around this one sees the box as well
            previousInfo_(text);
    });
    // Questions are answered without showing a box: Ok and Yes both give Yes, and Cancel becomes
    // No when the question offers no cancel.
    previousQuestion_ = SetQuestionHandler([this](const QString &question, bool withCancel) {
        texts_ << question;
        titles_ << kAskBoxTitle;
        questions_ << question;
        withCancel_ << withCancel;
        switch (answer_) {
        case Answer::No:
            return QuestionAnswer::No;
        case Answer::Cancel:
            return withCancel ? QuestionAnswer::Cancel : QuestionAnswer::No;
        default:
            return QuestionAnswer::Yes;
        }
    });
    poll_.setInterval(10);
    // Boxes shown as real QMessageBox windows, rather than through the handlers, are caught by
    // this timer.
    QObject::connect(&poll_, &QTimer::timeout, [this] { answerOpenBox(); });
    poll_.start();
}

void MessageBoxAnswerer::answerOpenBox()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    // answered_ stops the same box from being recorded and clicked twice while it is still
    // closing.
    if (!box || !box->isVisible() || box == answered_)
        return;
    answered_ = box;
    texts_ << box->text();
    titles_ << box->windowTitle();
    QMessageBox::StandardButton wanted = QMessageBox::Ok;
    switch (answer_) {
    case Answer::Yes:
        wanted = QMessageBox::Yes;
        break;
    case Answer::No:
        wanted = QMessageBox::No;
        break;
    case Answer::Cancel:
        wanted = QMessageBox::Cancel;
        break;
    case Answer::Ok:
        // Ok falls back to Yes for boxes that only ask yes or no.
        wanted = box->button(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Yes;
        break;
    }
    QAbstractButton *b = box->button(wanted);
    // When the box lacks the wanted button, its first button is clicked instead; a box with no
    // buttons is left open.
    if (!b)
        b = box->buttons().value(0);
    if (b)
        b->click();
}

MessageBoxAnswerer::~MessageBoxAnswerer()
{
    // Restores the handlers that were in place at construction, so an answerer made inside another
    // hands the boxes back to the outer one.
    SetInfoBoxHandler(previousInfo_);
    SetQuestionHandler(previousQuestion_);
}

QStringList MessageBoxAnswerer::run(const std::function<void()> &step)
{
    // Counting before the step returns only the step's texts: with 3 recorded before and 5 after,
    // the last 2 come back.
    const qsizetype before = texts_.size();
    step();
    return texts_.mid(before);
}

bool MessageBoxAnswerer::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    return WaitFor(done, timeoutMs);
}

QStringList MessageBoxAnswerer::infoTexts() const
{
    QStringList out;
    for (qsizetype i = 0; i < texts_.size(); ++i)
        if (titles_.at(i) == kInfoBoxTitle)
            out << texts_.at(i);
    return out;
}

void MessageBoxAnswerer::clear()
{
    // All four lists are cleared together, so texts_ and titles_ stay aligned by index.
    texts_.clear();
    titles_.clear();
    questions_.clear();
    withCancel_.clear();
}

bool WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // Events run for up to 5 ms, then the loop sleeps 1 ms. A condition already true returns
        // at once, even with a zero timeout.
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

QWidget *CellEditor(QAbstractItemView *view, const QModelIndex &cell, QString *seen, int timeoutMs)
{
    QWidget *editor = nullptr;
    // The lambda stores each lookup, so after a timeout editor is null and the message below is
    // built.
    WaitFor([&] { return (editor = view->indexWidget(cell)) != nullptr; }, timeoutMs);
    if (!editor) {
        if (seen)
            *seen = QStringLiteral("no editor on row %1, column %2 (current row %3, column %4)")
                        .arg(cell.row())
                        .arg(cell.column())
                        .arg(view->currentIndex().row())
                        .arg(view->currentIndex().column());
        return nullptr;
    }
    if (qobject_cast<QLineEdit *>(editor))
        return editor;
    // A composite editor that holds a line edit yields that inner edit for typing; otherwise the
    // editor itself is returned.
    if (auto *line = editor->findChild<QLineEdit *>())
        return line;
    return editor;
}

bool HasFocusIn(const QWidget *widget, QWidget **focused)
{
    QWidget *now = QApplication::focusWidget();
    if (focused)
        *focused = now;
    // Also true when the focus is on any descendant of widget.
    return now && (now == widget || widget->isAncestorOf(now));
}

std::string NameOf(const QWidget *widget)
{
    return widget ? widget->objectName().toStdString() : std::string("none");
}

void TypeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

bool ClickToolBarAction(QWidget *window, const QString &action)
{
    auto *a = window->findChild<QAction *>(action);
    if (!a)
        return false;
    // The action is clicked through its tool-bar button, as a person would click it; an action on
    // no tool bar returns false.
    for (QToolBar *bar : window->findChildren<QToolBar *>()) {
        if (QWidget *button = bar->widgetForAction(a)) {
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

namespace {

void ChooseInFileDialog(QFileDialog *dialog, const QString &folder, const QString &name, const QString &nameFilter)
{
    if (!nameFilter.isEmpty())
        dialog->selectNameFilter(nameFilter);
    dialog->setDirectory(folder);
    SelectInFileDialog(dialog, name);
    // accept closes the dialog with the folder and name set above as its choice.
    static_cast<QDialog *>(dialog)->accept();
}

} // namespace

void SelectInFileDialog(QFileDialog *dialog, const QString &name)
{
    // selectFile() leaves the file-name box alone while that box has the
    // keyboard focus, which it takes when the dialog's window becomes
    // active: before or after this answer, as the machine's timing falls.
    // Without the focus taken off it, the dialog would at times keep the
    // name it proposed.
    if (QWidget *focus = QApplication::focusWidget(); focus && dialog->isAncestorOf(focus))
        focus->clearFocus();
    dialog->selectFile(name);
}

std::unique_ptr<QTimer> AnswerFileDialog(const QString &folder, const QString &name, const QString &nameFilter,
                                         QString *proposed)
{
    // The captures are copies because the callback runs later, when the dialog opens. The proposed
    // name is read before ChooseInFileDialog changes the selection.
    return WhenModalOpens<QFileDialog>([folder, name, nameFilter, proposed](QFileDialog *d) {
        if (proposed)
            *proposed = QFileInfo(d->selectedFiles().value(0)).fileName();
        ChooseInFileDialog(d, folder, name, nameFilter);
    });
}

QMessageBox *OpenPasteCutMessage(QWidget *window)
{
    // Only a visible box counts, so a hidden one left from an earlier paste does not match.
    for (QMessageBox *m : window->findChildren<QMessageBox *>(QStringLiteral("pasteCut")))
        if (m->isVisible())
            return m;
    return nullptr;
}
