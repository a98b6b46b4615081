/*
 * Builds the bar under a list: a status bar with three fixed-width count labels, followed by five
 * tool buttons stored in PageAction order. Each click becomes pageRequested with that button's
 * action, and the bar never changes a page state itself. setButtons applies the enabled states and
 * also stores them. buttons() returns that stored copy rather than reading the widgets, whose
 * enabled state also reflects the enclosing window.
 */
#include "shell/window/pagerbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>

PagerBar::PagerBar(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(2);
    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("StatusBar1"));
    status_->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(status_);
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panels_[i]->setFixedWidth(105);
        status_->addWidget(panels_[i]);
    }
    row->addWidget(status_, 1);
    // Entries must stay in the order of PageAction's values 0 to 4, because button() indexes
    // buttons_ by int(action).
    static const struct {
        const char *name;
        const char16_t *text;
        PageAction action;
    } kButtons[5] = {
        {"SpBtFirst", u"首页", PageAction::First}, {"SpBtPrior", u"上一页", PageAction::Prior},
        {"SpBtNext", u"下一页", PageAction::Next},   {"SpBtLast", u"尾页", PageAction::Last},
        {"SpBtAll", u"全部", PageAction::All},
    };
    for (int i = 0; i < 5; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kButtons[i].name));
        b->setText(QString::fromUtf16(kButtons[i].text));
        b->setAutoRaise(true);
        b->setMinimumWidth(56);
        // The action is copied into each lambda, so every button emits its own action rather than
        // the loop's last one.
        const PageAction action = kButtons[i].action;
        connect(b, &QToolButton::clicked, this, [this, action] { emit pageRequested(action); });
        row->addWidget(b);
        buttons_[i] = b;
    }
    // Before any load the panels read 0 rows, 0 pages and page 1.
    showCounts(0, 0, 1);
}

void PagerBar::setButtons(const PagerButtons &b)
{
    state_ = b;
    const bool states[5] = {b.first, b.prior, b.next, b.last, b.all};
    for (int i = 0; i < 5; ++i)
        buttons_[i]->setEnabled(states[i]);
}

PagerButtons PagerBar::buttons() const
{
    // The stored copy survives while the window is disabled, so the states to restore are not
    // lost.
    return state_;
}

void PagerBar::showCounts(int recordCount, int pageCount, int page)
{
    panels_[0]->setText(QStringLiteral("总记录：%1").arg(recordCount));
    panels_[1]->setText(QStringLiteral("总页数：%1").arg(pageCount));
    panels_[2]->setText(QStringLiteral("当前页：%1").arg(page));
}

QString PagerBar::panelText(int i) const
{
    // An index outside 0 to 2 yields an empty string instead of reading past panels_.
    return i >= 0 && i < 3 ? panels_[i]->text() : QString();
}

QToolButton *PagerBar::button(PageAction action) const
{
    return buttons_[int(action)];
}
