/*
 * A modal editor for a text object's text. It pairs a plain-text box, whose bracketed expression
 * parts are coloured by a syntax highlighter, with three drop-down buttons that build an operand
 * and pass it to insert. A status line is refreshed by check on every change. insert lets
 * report::insertOperand decide the new text and cursor, then replaces only the stretch that
 * differs. text() hands back the edited text with CRLF line ends.
 */
#include "receipts/ui/designer/texteditdialog.h"

#include "receipts/ui/designer/designerwidgets.h"

#include "core/util/infobox.h"
#include "shell/dialogs/memobox.h"
#include "receipts/report/expression.h"
#include "receipts/report/templatechecks.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QSyntaxHighlighter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {


// Marks the [..] parts: known ones blue, ones with unknown names red.
class BracketHighlighter : public QSyntaxHighlighter {
public:
    // Holds references to the dialog's field list and function set, so the DataSources given to
    // the dialog must outlive it.
    BracketHighlighter(QTextDocument *doc, const report::DataSources &fields, const report::ReportFunctions *functions)
        : QSyntaxHighlighter(doc), fields_(fields), functions_(functions)
    {
    }

protected:
    void highlightBlock(const QString &text) override
    {
        // Works on one block, that is one line, at a time. Each span is judged on its own: any
        // unknown name in it paints the whole span in the error colour with a wavy underline.
        for (const auto &[start, length] : expressionSpans(text)) {
            QTextCharFormat f;
            const bool bad = !report::unknownNames(text.mid(start, length), fields_, functions_).isEmpty();
            f.setForeground(expressionColor(!bad));
            if (bad)
                f.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            setFormat(int(start), int(length), f);
        }
    }

private:
    const report::DataSources &fields_;
    const report::ReportFunctions *functions_;
};

} // namespace

TextEditDialog::TextEditDialog(const QString &text, const report::DataSources &fields,
                               const report::ReportFunctions *functions, QWidget *parent)
    : QDialog(parent), fields_(fields), functions_(functions)
{
    setWindowTitle(QStringLiteral("编辑文字"));
    resize(560, 320);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *fieldButton = new QToolButton(this);
    fieldButton->setText(QStringLiteral("插入字段"));
    fieldButton->setPopupMode(QToolButton::InstantPopup);
    auto *fieldMenu = new QMenu(fieldButton);
    for (const report::ReportDataset &ds : fields.datasets) {
        QMenu *sub = fieldMenu->addMenu(datasetCaption(ds.name));
        for (const QString &f : ds.fields) {
            const QString name = ds.name;
            connect(sub->addAction(f), &QAction::triggered, this, [this, name, f] {
                // Builds a quoted field reference and inserts it in angle brackets. For example,
                // dataset lines and field qty give lines."qty" (11 characters), inserted as
                // <lines."qty"> with cursor offset 13, the whole length of that text.
                const QString field = QStringLiteral("%1.\"%2\"").arg(name, f);
                insert({QLatin1Char('<') + field + QLatin1Char('>'), field.size() + 2, field});
            });
        }
    }
    fieldButton->setMenu(fieldMenu);
    auto *funcButton = new QToolButton(this);
    funcButton->setText(QStringLiteral("插入函数"));
    funcButton->setPopupMode(QToolButton::InstantPopup);
    auto *funcMenu = new QMenu(funcButton);
    if (functions)
        for (const report::ReportFunction &f : functions->all()) {
            QMenu *cat = nullptr;
            // An existing submenu with the function's category as its title is reused, otherwise
            // one is added, so categories appear in the order first met.
            for (QAction *a : funcMenu->actions())
                if (a->menu() && a->text() == f.category)
                    cat = a->menu();
            if (!cat)
                cat = funcMenu->addMenu(f.category);
            QAction *a = cat->addAction(f.name + QStringLiteral(" — ") + f.description);
            a->setToolTip(f.declaration);
            // the cursor between the brackets, where the argument goes
            const QString name = f.name;
            connect(a, &QAction::triggered, this, [this, name] { insert({name + QStringLiteral("()"), name.size() + 1}); });
        }
    funcButton->setMenu(funcMenu);
    auto *varButton = new QToolButton(this);
    varButton->setText(QStringLiteral("插入变量"));
    varButton->setPopupMode(QToolButton::InstantPopup);
    auto *varMenu = new QMenu(varButton);
    const QList<QPair<QString, QString>> vars{{QStringLiteral("Page#"), QStringLiteral("页码")},
                                              {QStringLiteral("TotalPages#"), QStringLiteral("总页数")},
                                              {QStringLiteral("Line#"), QStringLiteral("行号")},
                                              {QStringLiteral("Date"), QStringLiteral("当天日期")}};
    for (const auto &v : vars) {
        const QString name = v.first;
        // Variables go in bare, and the cursor offset is their whole length.
        connect(varMenu->addAction(v.first + QStringLiteral(" — ") + v.second), &QAction::triggered, this,
                [this, name] { insert({name, name.size()}); });
    }
    varButton->setMenu(varMenu);
    bar->addWidget(fieldButton);
    bar->addWidget(funcButton);
    bar->addWidget(varButton);
    bar->addStretch();
    layout->addLayout(bar);
    edit_ = new PlainMemoBox(this);
    // The editor works with \n line ends. CRLF becomes \n here and goes back to CRLF in text(), so
    // "a\r\nb" comes back unchanged.
    edit_->setPlainText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    new BracketHighlighter(edit_->document(), fields_, functions_);
    layout->addWidget(edit_, 1);
    status_ = new QLabel(this);
    layout->addWidget(status_);
    addOkCancelButtons(this, layout);
    connect(edit_, &QPlainTextEdit::textChanged, this, &TextEditDialog::check);
    check();
}

QString TextEditDialog::text() const
{
    return edit_->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

void TextEditDialog::insert(const report::InsertedOperand &operand)
{
    const QString before = edit_->toPlainText();
    // insertOperand decides from the whole text and the cursor position what the new text and
    // cursor are, or why it refuses; a refusal leaves the text untouched.
    const report::TextInsertion done = report::insertOperand(before, edit_->textCursor().position(), operand);
    edit_->setFocus();
    if (!done.refusal.isEmpty()) {
        ShowInfoBox(done.refusal);
        return;
    }
    // only the changed stretch is replaced: one step of the editor's undo
    const QString &after = done.text;
    // The common start and end of the old and new text bound the replaced stretch. For example,
    // "[a]" becoming "[a+b]" gives head 2 and tail 1, so the empty range at 2 is replaced by "+b".
    qsizetype head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    // tail is bounded by what head left over, so the two ends never overlap when one text contains
    // the other.
    while (tail < before.size() - head && tail < after.size() - head
           && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    QTextCursor c(edit_->document());
    c.setPosition(int(head));
    c.setPosition(int(before.size() - tail), QTextCursor::KeepAnchor);
    c.insertText(after.mid(head, after.size() - tail - head));
    // done.cursor is a position in the new text; the caret is moved there after the replacement.
    c.setPosition(int(done.cursor));
    edit_->setTextCursor(c);
}

void TextEditDialog::check()
{
    // Runs on every change. Unknown names are listed first, then what callsMissingArguments
    // reports. Everything is HTML-escaped into one red line, or the hint shows when there is no
    // problem.
    const QString text = edit_->toPlainText();
    QStringList problems;
    const QStringList bad = report::unknownNames(text, fields_, functions_);
    if (!bad.isEmpty())
        problems.append(QStringLiteral("无法识别：%1").arg(bad.join(QStringLiteral("，"))));
    problems.append(report::callsMissingArguments(text, functions_));
    status_->setText(problems.isEmpty() ? QStringLiteral("方括号 [ ] 中的内容打印时替换为数据。")
                                        : QStringLiteral("<span style='color:#c02020'>%1</span>")
                                              .arg(problems.join(QStringLiteral("；")).toHtmlEscaped()));
}
