/*
 * Shows the upgrade log file, and once a worker has found upgrade entries that are kept only in
 * the database, puts those entries in front of the file text. text_ holds the combined text.
 * showText renders it again on every show, and also on the worker's result while the window is
 * visible. Esc closes the window.
 */
#include "admin/ui/frm_clt_updatelog.h"

#include "ui_TFrm_Clt_UpdateLog.h"

#include "admin/ui/textemphasis.h"
#include "admin/upgradelog.h"
#include "shell/main/windowsizing.h"

#include <QShortcut>
#include <QTextCursor>

TFrm_Clt_UpdateLog::TFrm_Clt_UpdateLog(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TFrm_Clt_UpdateLog>()), text_(ReadUpgradeLog())
{
    ui->setupUi(this);
    setMinimumSize(835, 500);
    resize(gMainClientWidth, gMainClientHeight);
    OpenLinksInWebBrowser(ui->RichEdit1);
    // The shortcut context covers the text browser, which has focus, so Esc closes the window from
    // inside it as well.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    workers_.run<QString>(
        QString(), [file = text_] { return UpgradeLogEntriesOnlyInTheDatabase(file); },
        [this](const QString &kept) {
            if (kept.isEmpty())
                return;
            // The database entries come first, separated by a newline. For example, kept "A" with
            // file text "B" gives "A\nB", and with an empty file text it gives just "A".
            text_ = kept + (text_.isEmpty() ? QString() : QStringLiteral("\n") + text_);
            // If the window is hidden, the next showEvent will display the combined text.
            if (isVisible())
                showText();
        });
}

TFrm_Clt_UpdateLog::~TFrm_Clt_UpdateLog() { workers_.cancelAndWait(); }

// Each showing emphasises the text afresh.
void TFrm_Clt_UpdateLog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showText();
}

void TFrm_Clt_UpdateLog::showText()
{
    QTextDocument *document = ui->RichEdit1->document();
    // setPlainText drops all formatting, so the links and emphasis are applied again after every
    // reset.
    ui->RichEdit1->setPlainText(text_);
    LinkWebAddresses(document);
    EmphasiseUpgradeLog(document);
    ui->RichEdit1->setFocus();
    ui->RichEdit1->moveCursor(QTextCursor::Start);
}
