#pragma once
// Helpers of window tests: one way to record and answer the program's
// messages, one way to drive a modal dialog, one way to wait.
#include "core/util/infobox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <string>
#include <memory>

// Records every message the program shows while it lives and answers the
// questions: the information boxes of ShowInfoBox (title "提示") and the
// questions of AskYesNo and AskYesNoCancel (title "询问"), in the order they
// came, from any thread. No box is shown. A real QMessageBox that some code
// still opens itself (the last-resort error box of the entry function) is
// recorded and answered as well, from its own event loop. Answerers nest:
// the innermost answers the questions; every one alive records the
// information boxes.
//
//   MessageBoxAnswerer no(MessageBoxAnswerer::Answer::No);
//   EXPECT_EQ(no.run([&] { ClickButton("B_C_Qbgb"); }), QStringList{"是否确定全部关闭当前子窗口？"});
//   EXPECT_EQ(no.titles(), QStringList{"询问"});
class MessageBoxAnswerer {
public:
    // How questions are answered (Ok answers a question with Yes).
    enum class Answer { Ok, Yes, No, Cancel };
    explicit MessageBoxAnswerer(Answer answer = Answer::Ok);
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer &) = delete;
    MessageBoxAnswerer &operator=(const MessageBoxAnswerer &) = delete;

    // The answer to the next questions.
    void setAnswer(Answer answer) { answer_ = answer; }
    // Runs the step; returns the texts of the messages it showed, in order.
    QStringList run(const std::function<void()> &step);
    // Processes events until `done` holds; false after the timeout (long
    // enough for sanitizer builds on a loaded machine: a wait that succeeds
    // returns at once).
    bool waitUntil(const std::function<bool()> &done, int timeoutMs = 30000);

    // Every message so far: its text and its title. The texts may be
    // edited (cleared between the steps of a test).
    const QStringList &texts() const { return texts_; }
    QStringList &texts() { return texts_; }
    const QStringList &titles() const { return titles_; }
    // Only the information boxes.
    QStringList infoTexts() const;
    // Only the questions, and whether each offered Cancel.
    QStringList questions() const { return questions_; }
    QList<bool> questionsWithCancel() const { return withCancel_; }
    void clear();

private:
    void answerOpenBox();

    Answer answer_;
    QStringList texts_, titles_, questions_;
    QList<bool> withCancel_;
    InfoBoxHandler previousInfo_;
    QuestionHandler previousQuestion_;
    QTimer poll_;
    QPointer<QMessageBox> answered_;
};

// Runs `action` on the next modal widget of type T once it is open, from the
// dialog's own event loop. The returned watch may be destroyed to stop
// waiting (a dialog that never came); it stops by itself once it has acted.
template <class T> std::unique_ptr<QTimer> WhenModalOpens(std::function<void(T *)> action)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(10);
    QTimer *t = timer.get();
    QObject::connect(t, &QTimer::timeout, [t, action] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            t->stop();
            action(w);
        }
    });
    t->start();
    return timer;
}

// Processes events until `done` holds; false after the timeout.
bool WaitFor(const std::function<bool()> &done, int timeoutMs = 30000);

// The editor a view opened on `cell` (by edit(), F2 or a double click),
// found from the view itself once it is there (never through the keyboard
// focus, which reaches it later on a loaded machine); the line edit inside
// it where it has one (a spin box's, an editable combo's). Null after the
// bound, with `seen` telling what the view held instead.
QWidget *CellEditor(QAbstractItemView *view, const QModelIndex &cell, QString *seen = nullptr, int timeoutMs = 30000);

// For tests of where the keyboard focus goes (poll it with WaitFor: the
// focus moves when the window system says so): whether it is on `widget` or
// inside it; `focused` receives the widget that has it.
bool HasFocusIn(const QWidget *widget, QWidget **focused = nullptr);
// A widget's object name for a failure message ("none" for null).
std::string NameOf(const QWidget *widget);

// The open message of `window` that tells the clerk a paste was cut to what
// its box holds (a box's "pasteCut" note), or none.
QMessageBox *OpenPasteCutMessage(QWidget *window);

// Types the text into the widget one key press at a time (any characters,
// not only ASCII, as an input method delivers them).
void TypeText(QWidget *widget, const QString &text);

// Clicks, as a person does, the tool-bar button of the action named
// `action` (its object name) in `window`; false when there is none.
bool ClickToolBarAction(QWidget *window, const QString &action);

// Puts `name` into an open file dialog's name box, whichever of its widgets
// has the focus (QFileDialog::selectFile alone does not while the box has it).
void SelectInFileDialog(QFileDialog *dialog, const QString &name);

// Answers the next file dialog: chooses the name filter, the folder and the
// name and accepts; `proposed` (when given) receives the file name the
// dialog proposed. Destroy the watch to stop waiting.
std::unique_ptr<QTimer> AnswerFileDialog(const QString &folder, const QString &name, const QString &nameFilter,
                                         QString *proposed = nullptr);
