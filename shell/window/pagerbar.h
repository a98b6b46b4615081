#pragma once
#include "shell/window/pager.h"

#include <QWidget>

class QLabel;
class QStatusBar;
class QToolButton;

// The bar under a paged list: the status bar `StatusBar1` with the panels
// "总记录：", "总页数：" and "当前页：" (105 pixels each) and, at its right,
// the page buttons `SpBtFirst` "首页", `SpBtPrior` "上一页", `SpBtNext`
// "下一页", `SpBtLast` "尾页" and `SpBtAll` "全部". Place it in a form as a
// promoted widget (header shell/window/pagerbar.h); the list controller
// finds it and drives it.
class PagerBar : public QWidget {
    Q_OBJECT
public:
    explicit PagerBar(QWidget *parent = nullptr);

    void setButtons(const PagerButtons &buttons);
    PagerButtons buttons() const;
    // The three panels: row total, page count, current page.
    void showCounts(int recordCount, int pageCount, int page);
    QString panelText(int i) const;
    QToolButton *button(PageAction action) const;

signals:
    void pageRequested(PageAction action);

private:
    QStatusBar *status_;
    QLabel *panels_[3];
    QToolButton *buttons_[5];
    PagerButtons state_; // kept here: a disabled window disables every button it holds
};
