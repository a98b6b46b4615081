#include "sms/ui/frm_clt_sm_send1.h"

#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/globals.h"
#include "core/util/datetext.h"
#include "core/util/fileutil.h"
#include "core/util/infobox.h"
#include "shell/dialogs/entermovesfocus.h"
#include "sms/smsbatch.h"
#include "sms/smstemplates.h"
#include "ui_TFrm_Clt_SM_Send1.h"
#include "shell/dialogs/filedialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <memory>
#include <utility>

namespace {

// Without blanks and control characters at both ends.
QString TrimmedOfControls(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

void FocusEnd(QPlainTextEdit *edit)
{
    edit->setFocus();
    edit->moveCursor(QTextCursor::End);
}

const QString kWaitReadingText = QStringLiteral("正在读取号码文本，请稍候......");

// The number list of an imported text, built as the list's document on the
// worker (tens of thousands of lines take the user-interface thread most of
// a second to build) and handed to the user-interface thread. Whoever drops
// it unused frees it on that thread.
class NumberListDocument {
public:
    NumberListDocument(const QString &text, const QFont &font) : doc_(new QTextDocument)
    {
        doc_->setDocumentLayout(new QPlainTextDocumentLayout(doc_));
        doc_->setDefaultFont(font);
        doc_->setPlainText(text);
        doc_->moveToThread(QCoreApplication::instance()->thread());
    }
    ~NumberListDocument()
    {
        if (doc_)
            doc_->deleteLater();
    }
    NumberListDocument(const NumberListDocument &) = delete;
    NumberListDocument &operator=(const NumberListDocument &) = delete;
    QTextDocument *take() { return std::exchange(doc_, nullptr); }

private:
    QTextDocument *doc_;
};

struct ImportedNumbers {
    QString error;
    std::shared_ptr<NumberListDocument> list;
};

} // namespace

TFrm_Clt_SM_Send1::TFrm_Clt_SM_Send1(QWidget *parent)
    : WorkerDialog(parent, true), ui(std::make_unique<Ui::TFrm_Clt_SM_Send1>())
{
    ui->setupUi(this);
    ui->LB_CharCnt->setMinimumWidth(ui->LB_CharCnt->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
    ui->BitBtn4->setAutoDefault(false);
    ui->BitBtn1->setAutoDefault(false);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &TFrm_Clt_SM_Send1::onSend);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->SpeedButton2, &QAbstractButton::clicked, ui->RichEdit1, &QPlainTextEdit::clear);
    connect(ui->SpeedButton3, &QAbstractButton::clicked, ui->RichEdit2, &QPlainTextEdit::clear);
    connect(ui->SpeedButton4, &QAbstractButton::clicked, this, &TFrm_Clt_SM_Send1::onImportText);
    connect(ui->BoxPhrase, &QComboBox::activated, this,
            [this](int index) { ui->RichEdit2->setPlainText(ui->BoxPhrase->itemText(index)); });
    connect(ui->RichEdit2, &QPlainTextEdit::textChanged, this, [this] {
        ui->LB_CharCnt->setText(QString::number(ui->RichEdit2->toPlainText().size()));
    });
}

TFrm_Clt_SM_Send1::~TFrm_Clt_SM_Send1() = default;

void TFrm_Clt_SM_Send1::showEvent(QShowEvent *event)
{
    WorkerDialog::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    workers().load<MemTable>(
        gWaitTextLoading,
        LoadPhrasesInUse,
        [this](MemTable &phrases) {
            FDM_Master1.swapContents(phrases);
            FillPhraseList();
        },
        [this] { FocusEnd(ui->RichEdit1); });
}

void TFrm_Clt_SM_Send1::FillPhraseList()
{
    ui->BoxPhrase->clear();
    ui->BoxPhrase->addItem(QString());
    if (!FDM_Master1.isActive())
        return;
    for (int r = 0; r < FDM_Master1.rowCount(); ++r)
        ui->BoxPhrase->addItem(FDM_Master1.value(r, u"name").toString());
}

void TFrm_Clt_SM_Send1::onImportText()
{
    const QString path =
        ChooseFileName(this, QFileDialog::AcceptOpen, QString(), QString(), QStringLiteral("文本文件(*.txt *.TXT)"));
    if (!path.isEmpty())
        ImportTextFile(path);
}

void TFrm_Clt_SM_Send1::ImportTextFile(const QString &path)
{
    if (isBusy())
        return;
    const QFont font = ui->RichEdit1->font();
    workers().run<ImportedNumbers>(
        kWaitReadingText,
        [path, font] {
            const SmsNumberFile read = ReadSmsNumberFile(path);
            ImportedNumbers out{read.error, nullptr};
            if (out.error.isEmpty())
                out.list = std::make_shared<NumberListDocument>(read.text, font);
            return out;
        },
        [this](const ImportedNumbers &imported) {
            if (!imported.error.isEmpty()) {
                ShowInfoBox(imported.error);
                return;
            }
            // the editor frees the document it made itself; the list of an
            // earlier import is freed here
            const QPointer<QTextDocument> previous = ui->RichEdit1->document();
            QTextDocument *list = imported.list->take();
            list->setParent(ui->RichEdit1);
            ui->RichEdit1->setDocument(list);
            if (previous && previous->parent() == ui->RichEdit1)
                previous->deleteLater();
            FocusEnd(ui->RichEdit1);
        });
}

void TFrm_Clt_SM_Send1::onSend()
{
    if (isBusy())
        return;
    if (!HasRight(QStringLiteral("0101603"))) {
        ShowInfoBox(RightRefusalText(QStringLiteral("员工目录->员工资料->发送短信"), QStringLiteral("新增")));
        return;
    }
    if (TrimmedOfControls(ui->RichEdit1->toPlainText()).isEmpty()) {
        ShowInfoBox(QStringLiteral("手机号码不能为空，请重新输入！"));
        FocusEnd(ui->RichEdit1);
        return;
    }
    if (TrimmedOfControls(ui->RichEdit2->toPlainText()).isEmpty()) {
        ShowInfoBox(QStringLiteral("发送内容不能为空，请重新输入！"));
        FocusEnd(ui->RichEdit2);
        return;
    }
    const QString numbers = ui->RichEdit1->toPlainText();
    const QString text = ComposedSmsText(ui->RichEdit2->toPlainText());
    const QString createDate = NowText();
    const OperatorSnapshot op = CurrentOperator();
    workers().run<QString>(
        gWaitTextSaving,
        [numbers, text, createDate, op] {
            QList<NewSms> messages;
            for (const SmsRecipient &r : ParseSmsRecipients(numbers))
                messages << NewSms{createDate, text, r.mobile, r.linkman, QString(), 4, 0};
            if (messages.isEmpty())
                return QStringLiteral("请输入正确的接收手机号码！");
            return QueueSmsMessages(messages, op, QStringLiteral("S_10002"));
        },
        [this](const QString &result) {
            if (!result.isEmpty()) {
                ShowInfoBox(result);
                return;
            }
            ShowInfoBox(kSmsQueuedText);
            ui->RichEdit2->clear();
        });
}
