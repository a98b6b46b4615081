#pragma once
// The paging of every paged list: the page state a list keeps, what each
// page button does to it, and what the buttons and the page number become
// after a load. Pure functions; the pager bar (pagerbar.h) and the list
// controller (listcontroller.h) use them.

// What started a load.
enum class PageAction {
    First = 0, // 首页, and every new search or filter
    Prior = 1, // 上一页
    Next = 2,  // 下一页
    Last = 3,  // 尾页
    All = 4,   // 全部: every row in one list
};

// The page state of a list.
struct PageState {
    bool allRows = false; // load mode: false one page per load, true every row
    int page = 1;         // current page, from 1
    PageAction action = PageAction::First;
    int pageCount = 0; // of the last load
};

// Enabled states of 首页, 上一页, 下一页, 尾页 and 全部.
struct PagerButtons {
    bool first = true;
    bool prior = true;
    bool next = true;
    bool last = true;
    bool all = true;
    friend bool operator==(const PagerButtons &, const PagerButtons &) = default;
};

// The state a page button sets before its load: 首页 page 1, 上一页 the page
// before, 下一页 the page after, 尾页 the page count (each one page per
// load; page 1 when there is none), 全部 page 1 with every row.
PageState PressPageButton(PageState state, PageAction pressed);
// A new search or filter: page 1, one page per load, action First.
PageState FirstPageState(PageState state);

struct PagerAfterLoad {
    PagerButtons buttons;
    int page = 1; // the corrected current page
};

// After a load of `page` that counted `pageCount` pages, started by
// `action`; `before` are the buttons' states until now, which a rule that
// does not name a button leaves as they are:
// - page 1: 下一页, 尾页 and 全部 enabled with two pages or more, else
//   disabled; 首页 and 上一页 disabled;
// - First: 首页, 上一页 disabled; 下一页, 尾页 enabled when there are pages
//   after this one;
// - Prior: at page 1 or below, 首页 and 上一页 disabled and a page below 1
//   becomes 1; then 下一页, 尾页 enabled when there are pages after it;
// - Next: at the last page or beyond, 下一页 and 尾页 disabled and a page
//   beyond the count becomes the count (the rows were removed meanwhile),
//   page 1 when no page is left: the current page never falls below 1;
//   then 首页, 上一页 enabled above page 1;
// - Last: 下一页, 尾页 disabled; 首页, 上一页 enabled above page 1;
// - All: all five disabled.
PagerAfterLoad PagerStateAfterLoad(int page, int pageCount, PageAction action, PagerButtons before);
