#include "receipts/ui/entry/listedrowspanel.h"


#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

ListedRowsPanel::ListedRowsPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PL_UpgradeListed"));
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("LB_UpgradeListed"));
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setStyleSheet(QStringLiteral("color: #a00000;"));
    checked_ = new QPushButton(QStringLiteral("已核对"), this);
    checked_->setObjectName(QStringLiteral("BtnUpgradeChecked"));
    checked_->setToolTip(QStringLiteral("核对过这些行无误：不再提示"));
    layout->addWidget(text_, 1);
    layout->addWidget(checked_, 0, Qt::AlignTop);
    connect(checked_, &QPushButton::clicked, this, &ListedRowsPanel::confirm);
    hide();
}

QString ListedRowsPanel::text() const { return isHidden() ? QString() : text_->text(); }

void ListedRowsPanel::showRows(const QList<qint64> &rowIds)
{
    // always through a worker: a read still under way never shows after a newer one
    workers_.startLatest([this, rowIds](const WorkerLink &link) {
        const QList<ListedHouseRow> marks = ReadListedHouseRows(rowIds);
        link.ui([this, &marks] { showMarks(marks); });
    });
}

void ListedRowsPanel::showMarks(const QList<ListedHouseRow> &marks)
{
    rows_.clear();
    for (const ListedHouseRow &m : marks)
        rows_ << m.rowId;
    text_->setText(ListedHouseRowsText(marks));
    setVisible(!marks.isEmpty());
}

void ListedRowsPanel::confirm()
{
    const QList<qint64> rows = rows_;
    workers_.run<bool>(
        QString(),
        [rows] {
            ConfirmListedHouseRows(rows);
            return true;
        },
        [this](const bool &) { showMarks({}); });
}
