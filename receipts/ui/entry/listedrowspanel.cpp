/*
 * Builds and drives the strip that lists the marks of one house and of the rows its lines pay,
 * with a button to confirm them. showRows reads the marks on a worker and passes them to showMarks
 * on the UI thread. showMarks keeps them, sets the label text and shows the strip only when at
 * least one mark came back. confirm hands a copy of the current marks to a worker and clears the
 * strip once that work returns. The scroll area caps the visible text at four lines.
 */
#include "receipts/ui/entry/listedrowspanel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace {

// the strip shows this many lines of text at most, the rest by scrolling
constexpr int kShownTextLines = 4;

} // namespace

ListedRowsPanel::ListedRowsPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PL_UpgradeListed"));
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    text_ = new QLabel;
    text_->setObjectName(QStringLiteral("LB_UpgradeListed"));
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setStyleSheet(QStringLiteral("color: #a00000;"));
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("SA_UpgradeListed"));
    scroll->setWidget(text_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The cap is line spacing times four plus 4, so a spacing of 17 gives 72; the frame's own cap
    // adds 8 more, giving 80, to leave room around the scroll area.
    scroll->setMaximumHeight(QFontMetrics(text_->font()).lineSpacing() * kShownTextLines + 4);
    setMaximumHeight(scroll->maximumHeight() + 8);
    checked_ = new QPushButton(QStringLiteral("已核对"), this);
    checked_->setObjectName(QStringLiteral("BtnUpgradeChecked"));
    checked_->setToolTip(QStringLiteral("核对过这些行无误：不再提示"));
    layout->addWidget(scroll, 1);
    layout->addWidget(checked_, 0, Qt::AlignTop);
    connect(checked_, &QPushButton::clicked, this, &ListedRowsPanel::confirm);
    // The strip starts hidden; only showMarks with a non-empty list makes it visible.
    hide();
}

// While hidden the text counts as empty, even if the label still holds an older string.
QString ListedRowsPanel::text() const { return isHidden() ? QString() : text_->text(); }

QList<qint64> ListedRowsPanel::shownRows() const
{
    QList<qint64> out;
    // Marks with a row id of zero or less are left out of the returned rows.
    for (const ListedHouseRow &m : marks_)
        if (m.rowId > 0)
            out << m.rowId;
    return out;
}

void ListedRowsPanel::showRows(qint64 houseId, const QList<qint64> &rowIds)
{
    // always through a worker: a read still under way never shows after a newer one
    workers_.startLatest([this, houseId, rowIds](const WorkerLink &link) {
        const QList<ListedHouseRow> marks = ReadListedMarksWhereCharged(houseId, rowIds);
        link.ui([this, &marks] { showMarks(marks); });
    });
}

void ListedRowsPanel::showMarks(const QList<ListedHouseRow> &marks)
{
    marks_ = marks;
    text_->setText(ListedHouseRowsText(marks));
    setVisible(!marks.isEmpty());
}

void ListedRowsPanel::confirm()
{
    // The copy gives the worker a fixed list even if showMarks replaces marks_ before the worker
    // runs.
    const QList<ListedHouseRow> marks = marks_;
    workers_.run<bool>(
        QString(),
        [marks] {
            ConfirmListedMarks(marks);
            return true;
        },
        [this](const bool &) { showMarks({}); });
}
