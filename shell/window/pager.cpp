/*
 * Turns a page-button press into the state the next load uses, and after that load works out the
 * buttons' enabled states and the corrected page. PressPageButton only moves the page number, so
 * Prior from page 1 yields 0 and Next may pass the count. PagerStateAfterLoad takes the loaded
 * page and its page count, clamps the page and derives the buttons from their previous states.
 */
#include "shell/window/pager.h"

#include <algorithm>

PageState PressPageButton(PageState state, PageAction pressed)
{
    state.action = pressed;
    state.allRows = pressed == PageAction::All;
    switch (pressed) {
    case PageAction::First:
    case PageAction::All:
        state.page = 1;
        break;
    case PageAction::Prior:
        --state.page;
        break;
    case PageAction::Next:
        ++state.page;
        break;
    case PageAction::Last:
        // The max keeps the page at 1 or more: after an empty load the page count is 0, and Last
        // then asks for page 1.
        state.page = std::max(state.pageCount, 1);
        break;
    }
    return state;
}

PageState FirstPageState(PageState state)
{
    return PressPageButton(state, PageAction::First);
}

PagerAfterLoad PagerStateAfterLoad(int page, int pageCount, PageAction action, PagerButtons before)
{
    PagerButtons b = before;
    if (page == 1) {
        // With pageCount 1 these three are disabled, and with 3 they are enabled. The action's
        // case below may still override them.
        b.next = b.last = b.all = pageCount >= 2;
        b.first = b.prior = false;
    }
    switch (action) {
    case PageAction::First:
        b.first = b.prior = false;
        if (pageCount > page)
            b.next = b.last = true;
        break;
    case PageAction::Prior:
        if (page <= 1) {
            b.first = b.prior = false;
            if (page < 1)
                page = 1;
        }
        if (pageCount > page)
            b.next = b.last = true;
        break;
    case PageAction::Next:
        if (page >= pageCount) {
            b.next = b.last = false;
            // Example: page 5 is asked after rows were deleted and 3 pages remain, so the page
            // becomes 3. With 0 pages it becomes 1.
            if (page > pageCount)
                page = std::max(pageCount, 1); // never below 1, also when every row went
        }
        if (page > 1)
            b.first = b.prior = true;
        break;
    case PageAction::Last:
        b.next = b.last = false;
        page = std::max(page, 1);
        if (page > 1)
            b.first = b.prior = true;
        break;
    case PageAction::All:
        b = {false, false, false, false, false};
        break;
    }
    return {b, page};
}
