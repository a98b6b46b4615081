#include "receipts/ui/designer/texteditdialog.h"

#include "receipts/ui/designer/designerwidgets.h"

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
    BracketHighlighter(QTextDocument *doc, const report::DataSources &fields, const report::ReportFunctions *functions)
        : QSyntaxHighlighter(doc), fields_(fields), functions_(functions)
    {
    }

protected:
    void highlightBlock(const QString &text) override
    {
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

bool insideExpression(const QString &text, int position)
{
    for (const report::ExpressionSpan &span : report::scanExpressions(text))
        if (position > span.start && (position < span.end || !span.closed))
            return true;
    return false;
}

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
                // inside an expression a field is written in the expression's form
                const bool inside = insideExpression(edit_->toPlainText(), edit_->textCursor().position());
                insert((inside ? QStringLiteral("<%1.\"%2\">") : QStringLiteral("[%1.\"%2\"]")).arg(name, f));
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
            for (QAction *a : funcMenu->actions())
                if (a->menu() && a->text() == f.category)
                    cat = a->menu();
            if (!cat)
                cat = funcMenu->addMenu(f.category);
            QAction *a = cat->addAction(f.name + QStringLiteral(" — ") + f.description);
            a->setToolTip(f.declaration);
            // the cursor between the brackets, where the argument goes
            const QString name = f.name;
            connect(a, &QAction::triggered, this, [this, name] {
                if (insideExpression(edit_->toPlainText(), edit_->textCursor().position()))
                    insert(name + QStringLiteral("()"), 1);
                else
                    insert(QStringLiteral("[%1()]").arg(name), 2);
            });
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
        connect(varMenu->addAction(v.first + QStringLiteral(" — ") + v.second), &QAction::triggered, this, [this, name] {
            const bool inside = insideExpression(edit_->toPlainText(), edit_->textCursor().position());
            insert(inside ? name : QStringLiteral("[%1]").arg(name));
        });
    }
    varButton->setMenu(varMenu);
    bar->addWidget(fieldButton);
    bar->addWidget(funcButton);
    bar->addWidget(varButton);
    bar->addStretch();
    layout->addLayout(bar);
    edit_ = new QPlainTextEdit(this);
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

void TextEditDialog::insert(const QString &s, int cursorBack)
{
    edit_->insertPlainText(s);
    QTextCursor c = edit_->textCursor();
    c.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, cursorBack);
    edit_->setTextCursor(c);
    edit_->setFocus();
}

void TextEditDialog::check()
{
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
