/*
 * Drives the send dialog. On first show, the phrases load on a worker into FDM_Master1 and fill
 * the phrase box. An imported text file is read and sliced on a worker, then fed into the number
 * box in timed turns on the user-interface thread. Sending checks the right and both boxes, then
 * builds and queues one message per parsed recipient on a worker and reports the returned text.
 * Import and send both return early while the dialog is busy, so the two never overlap.
 */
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

#include <QElapsedTimer>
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
    // Both indices move inward past any character up to U+0020 (space, tab, line breaks and the
    // other C0 controls); "  138\n" gives "138", and an all-blank text gives an empty string.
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

// The number list of an imported text goes into the box in slices of about
// this many characters, each ending at a line's end, as many in one
// event-loop turn as fit into kImportTurnMs: the box makes and lays out its
// lines on the user-interface thread, and the 40,000 lines of a full text
// at once take it more than half a second.
constexpr qsizetype kImportSliceChars = 2 * 1024;
constexpr int kImportTurnMs = 20;

// `text` cut after line ends into slices of about kImportSliceChars (a
// longer line is a slice of its own); "\r\n" stays in one slice.
QStringList SlicesAtLineEnds(const QString &text)
{
    // start opens the current slice and lastEnd is just past the latest line end. With
    // 1000-character lines, the end at i=2999 would make 3000 > 2048 characters, so [0,2000) is
    // cut and start becomes 2000; a single line of more than 2048 characters has lastEnd == start
    // and stays whole. A '\r' followed by '\n' is not counted as a line end, so the pair is never
    // split.
    QStringList slices;
    qsizetype start = 0, lastEnd = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool lineEnd = c == u'\n' || c == QChar::ParagraphSeparator
                             || (c == u'\r' && (i + 1 == text.size() || text.at(i + 1) != u'\n'));
        if (!lineEnd)
            continue;
        if (i + 1 - start > kImportSliceChars && lastEnd > start) {
            slices << text.mid(start, lastEnd - start);
            start = lastEnd;
        }
        lastEnd = i + 1;
    }
    // The tail past the last cut gets the same test, so a final stretch over the limit is still
    // cut at its last line end.
    if (text.size() - start > kImportSliceChars && lastEnd > start) {
        slices << text.mid(start, lastEnd - start);
        start = lastEnd;
    }
    // Whatever remains, including a last line without a line end, is the final slice; an empty
    // text gives no slices.
    if (start < text.size())
        slices << text.mid(start);
    return slices;
}

} // namespace

TFrm_Clt_SM_Send1::TFrm_Clt_SM_Send1(QWidget *parent)
    : WorkerDialog(parent, true), ui(std::make_unique<Ui::TFrm_Clt_SM_Send1>())
{
    ui->setupUi(this);
    // Reserves room for five digits so the count label does not change width while typing.
    ui->LB_CharCnt->setMinimumWidth(ui->LB_CharCnt->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
    // With autoDefault off, neither button becomes the default when it takes focus, so Enter does
    // not press it.
    ui->BitBtn4->setAutoDefault(false);
    ui->BitBtn1->setAutoDefault(false);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &TFrm_Clt_SM_Send1::onSend);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->SpeedButton2, &QAbstractButton::clicked, ui->RichEdit1, &QPlainTextEdit::clear);
    connect(ui->SpeedButton3, &QAbstractButton::clicked, ui->RichEdit2, &QPlainTextEdit::clear);
    connect(ui->SpeedButton4, &QAbstractButton::clicked, this, &TFrm_Clt_SM_Send1::onImportText);
    // Index 0 is the empty item FillPhraseList puts first, so choosing it empties the content box.
    connect(ui->BoxPhrase, &QComboBox::activated, this,
            [this](int index) { ui->RichEdit2->setPlainText(ui->BoxPhrase->itemText(index)); });
    connect(ui->RichEdit2, &QPlainTextEdit::textChanged, this, [this] {
        ui->LB_CharCnt->setText(QString::number(ui->RichEdit2->toPlainText().size()));
    });
}

TFrm_Clt_SM_Send1::~TFrm_Clt_SM_Send1() = default;

// shown_ makes the phrases load only on the first show; the later callback puts the cursor at the
// end of the number box.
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
    // If the phrase table is not active, this empty item is the only entry.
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
    // Shared so that the worker can write them and the finishing callback, a separate copy, can
    // read them.
    auto refusal = std::make_shared<QString>();
    auto filled = std::make_shared<bool>(false);
    QPlainTextEdit *box = ui->RichEdit1;
    workers().start(
        kWaitReadingText,
        [path, refusal, filled, box](const WorkerLink &link) {
            const SmsNumberFile read = ReadSmsNumberFile(path);
            if (!read.error.isEmpty()) {
                *refusal = read.error;
                return;
            }
            const QStringList slices = SlicesAtLineEnds(read.text);
            // a list of its own replaces the box's; the list of an earlier
            // import is freed here, off the user-interface thread
            QThread *const worker = QThread::currentThread();
            std::unique_ptr<QTextDocument> previous;
            // A QPointer becomes null if the box, the new document's parent, is destroyed while
            // the worker still runs.
            QPointer<QTextDocument> list;
            // When link.ui returns false, the worker stops without filling, and filled stays
            // false.
            if (!link.ui([&] {
                    list = new QTextDocument(box);
                    // A QPlainTextEdit needs a QPlainTextDocumentLayout on any document it is
                    // given.
                    list->setDocumentLayout(new QPlainTextDocumentLayout(list));
                    list->setDefaultFont(box->font());
                    // Turned off so the inserted slices are not recorded as undo steps; it is
                    // turned back on once everything is in.
                    list->setUndoRedoEnabled(false);
                    QTextDocument *old = box->document();
                    const bool ours = old->parent() == box; // else the editor frees its own
                    if (ours)
                        old->setParent(nullptr);
                    box->setDocument(list);
                    if (ours) {
                        old->moveToThread(worker);
                        previous.reset(old);
                    }
                }))
                return;
            previous.reset();
            // Each turn inserts at least one slice and keeps going until kImportTurnMs has passed;
            // next advances by reference inside the lambda.
            for (qsizetype next = 0; next < slices.size();)
                if (!link.ui([&] {
                        // If the document is gone, next jumps to the end so the loop finishes.
                        if (!list) {
                            next = slices.size();
                            return;
                        }
                        QElapsedTimer turn;
                        turn.start();
                        QTextCursor end(list);
                        end.movePosition(QTextCursor::End);
                        do
                            end.insertText(slices.at(next++));
                        while (next < slices.size() && turn.elapsed() < kImportTurnMs);
                    }))
                    return;
            link.ui([&] {
                if (list)
                    list->setUndoRedoEnabled(true);
                *filled = true;
            });
        },
        [this, refusal, filled] {
            // A refusal is shown instead of focusing; focus moves only after a complete fill.
            if (!refusal->isEmpty())
                ShowInfoBox(*refusal);
            else if (*filled)
                FocusEnd(ui->RichEdit1);
        });
}

void TFrm_Clt_SM_Send1::onSend()
{
    if (isBusy())
        return;
    // The right is checked before either box is validated.
    if (!HasRight(QStringLiteral("0101603"))) {
        ShowInfoBox(RightRefusalText(QStringLiteral("员工目录->员工资料->发送短信"), QStringLiteral("新增")));
        return;
    }
    // A box holding only blanks or control characters counts as empty, and focus goes to that box.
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
    // Everything the worker needs is copied here, so the worker never touches a widget.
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
            // If parsing finds no recipient, the worker's result is this message and nothing is
            // queued.
            if (messages.isEmpty())
                return QStringLiteral("请输入正确的接收手机号码！");
            return QueueSmsMessages(messages, op, QStringLiteral("S_10002"));
        },
        [this](const QString &result) {
            // An empty result means the queueing succeeded; any other text is shown as it is.
            if (!result.isEmpty()) {
                ShowInfoBox(result);
                return;
            }
            ShowInfoBox(kSmsQueuedText);
            ui->RichEdit2->clear();
        });
}
