/*
 * Tests the paging rules as plain functions with no window. PressPageButton turns a pressed button
 * into the next page state, and FirstPageState starts a new search. PagerStateAfterLoad takes the
 * page asked for, the page count the load found, the action and the buttons before the load, and
 * gives the buttons to enable and the page to show. The tests chain these calls as a list window
 * would, with each load's buttons feeding the next call.
 */
#include "shell/window/pager.h"

#include <gtest/gtest.h>

namespace {

// These are starting sets for the before argument. In the tables, Prior, Next and Last carry the
// fifth (全部) flag over from before, while First and All set it themselves.
constexpr PagerButtons kAllOn{true, true, true, true, true};
constexpr PagerButtons kAllOff{false, false, false, false, false};

// Gives one digit per button in the order first, prior, next, last, all, with '1' for enabled. For
// example, "00111" is page 1 of several, with only next, last and 全部 enabled.
std::string Describe(const PagerButtons &b)
{
    std::string s;
    for (bool on : {b.first, b.prior, b.next, b.last, b.all})
        s += on ? '1' : '0';
    return s;
}

TEST(Pager, EachButtonSetsThePageState)
{
    // This is page 2 of 5, with fields read as allRows, page, action, pageCount. Prior goes to 1,
    // Next to 3 and Last to 5; All turns allRows on at page 1. Every press records its button and
    // leaves the count at 5.
    const PageState now{false, 2, PageAction::First, 5};
    const struct {
        PageAction pressed;
        bool allRows;
        int page;
    } cases[] = {
        {PageAction::First, false, 1}, {PageAction::Prior, false, 1}, {PageAction::Next, false, 3},
        {PageAction::Last, false, 5},  {PageAction::All, true, 1},
    };
    for (const auto &c : cases) {
        const PageState s = PressPageButton(now, c.pressed);
        EXPECT_EQ(s.allRows, c.allRows) << int(c.pressed);
        EXPECT_EQ(s.page, c.page) << int(c.pressed);
        EXPECT_EQ(s.action, c.pressed);
        EXPECT_EQ(s.pageCount, 5);
    }
    // Even from 全部 on page 4, starting afresh gives page 1 of the paged view with First as the
    // action.
    const PageState fresh = FirstPageState(PageState{true, 4, PageAction::All, 1});
    EXPECT_FALSE(fresh.allRows);
    EXPECT_EQ(fresh.page, 1);
    EXPECT_EQ(fresh.action, PageAction::First);
}

// Buttons as first / prior / next / last / all, 1 enabled.
TEST(Pager, ButtonsAndPageAfterALoad)
{
    const struct {
        const char *what;
        int page, pageCount;
        PageAction action;
        PagerButtons before;
        const char *buttons;
        int correctedPage;
    } cases[] = {
        {"no rows", 1, 0, PageAction::First, kAllOn, "00000", 1},
        {"one page", 1, 1, PageAction::First, kAllOn, "00000", 1},
        {"page 1 of 3", 1, 3, PageAction::First, kAllOff, "00111", 1},
        {"last of 3 keeps 全部", 3, 3, PageAction::Last, {false, false, true, true, true}, "11001", 3},
        {"next to the last of 2", 2, 2, PageAction::Next, {false, false, true, true, true}, "11001", 2},
        {"next in the middle", 2, 3, PageAction::Next, {false, false, true, true, true}, "11111", 2},
        {"prior back to page 1", 1, 3, PageAction::Prior, {true, true, false, false, true}, "00111", 1},
        {"prior in the middle", 2, 3, PageAction::Prior, {true, true, false, false, true}, "11111", 2},
        {"全部", 1, 1, PageAction::All, kAllOn, "00000", 1},
        {"刷新 after 全部", 1, 1, PageAction::All, kAllOff, "00000", 1},
        {"next beyond rows removed meanwhile", 3, 2, PageAction::Next, {true, true, true, true, true}, "11001", 2},
        {"next when every row went", 2, 0, PageAction::Next, {false, false, true, true, true}, "00001", 1},
        {"prior below page 1", 0, 0, PageAction::Prior, {false, false, false, false, true}, "00001", 1},
        {"last of none", 0, 0, PageAction::Last, {false, false, true, true, true}, "00001", 1},
        {"first of 2 after 全部", 1, 2, PageAction::First, kAllOff, "00111", 1},
    };
    // A load that found fewer pages than the page asked for corrects it down. Page 3 of 2 shows
    // page 2 with "11001". A page beyond zero pages, or below 1, shows page 1 with only the
    // carried-over 全部 enabled.
    for (const auto &c : cases) {
        const PagerAfterLoad after = PagerStateAfterLoad(c.page, c.pageCount, c.action, c.before);
        EXPECT_EQ(Describe(after.buttons), c.buttons) << c.what;
        EXPECT_EQ(after.page, c.correctedPage) << c.what;
    }
}

// Every page button pressed on page 1 of a list whose load then counts 0, 1,
// 2 or 3 pages (rows may have come or gone meanwhile): the buttons and the
// page shown afterwards, starting from the buttons page 1 left.
TEST(Pager, EveryActionAgainstZeroToThreePages)
{
    const struct {
        PageAction pressed;
        int pages;
        const char *buttons;
        int page;
    } cases[] = {
        {PageAction::First, 0, "00000", 1}, {PageAction::First, 1, "00000", 1},
        {PageAction::First, 2, "00111", 1}, {PageAction::First, 3, "00111", 1},
        {PageAction::Prior, 0, "00000", 1}, {PageAction::Prior, 1, "00000", 1},
        {PageAction::Prior, 2, "00111", 1}, {PageAction::Prior, 3, "00111", 1},
        {PageAction::Next, 0, "00000", 1},  {PageAction::Next, 1, "00000", 1},
        {PageAction::Next, 2, "11001", 2},  {PageAction::Next, 3, "11111", 2},
        {PageAction::Last, 0, "00000", 1},  {PageAction::Last, 1, "00000", 1},
        {PageAction::Last, 2, "11001", 2},  {PageAction::Last, 3, "11001", 3},
        {PageAction::All, 0, "00000", 1},   {PageAction::All, 1, "00000", 1},
        {PageAction::All, 2, "00000", 1},   {PageAction::All, 3, "00000", 1},
    };
    for (const auto &c : cases) {
        const PageState onFirst{false, 1, PageAction::First, c.pages};
        // The buttons before each press are those a First load of page 1 left, so each press
        // carries a real 全部 flag. With 1 page that flag is off, so Next finds "00000"; with 3
        // pages Next lands on page 2 with all five on.
        const PagerButtons before = PagerStateAfterLoad(1, c.pages, PageAction::First, kAllOn).buttons;
        const PageState pressed = PressPageButton(onFirst, c.pressed);
        const PagerAfterLoad after = PagerStateAfterLoad(pressed.page, c.pages, pressed.action, before);
        EXPECT_EQ(Describe(after.buttons), c.buttons) << int(c.pressed) << " of " << c.pages;
        EXPECT_EQ(after.page, c.page) << int(c.pressed) << " of " << c.pages;
    }
}

// A list of three pages walked through with the buttons, each load feeding
// the buttons of the next: 全部 stays enabled while paging and comes back
// only with page 1 of a new search.
TEST(Pager, WalkingThroughThreePages)
{
    PageState s;
    PagerButtons b = kAllOn;
    // Plays one round in a window: press, let the load report the page count, then keep the
    // returned buttons and corrected page for the next press.
    const auto load = [&](PageAction pressed, int pages) {
        s = PressPageButton(s, pressed);
        s.pageCount = pages;
        const PagerAfterLoad after = PagerStateAfterLoad(s.page, s.pageCount, s.action, b);
        b = after.buttons;
        s.page = after.page;
        return Describe(b);
    };
    EXPECT_EQ(load(PageAction::First, 3), "00111");
    EXPECT_EQ(load(PageAction::Next, 3), "11111");
    EXPECT_EQ(load(PageAction::Next, 3), "11001");
    // Two Next presses from page 1 reach the last page, where next and last go off.
    EXPECT_EQ(s.page, 3);
    EXPECT_EQ(load(PageAction::Prior, 3), "11111");
    EXPECT_EQ(load(PageAction::Prior, 3), "00111");
    EXPECT_EQ(load(PageAction::Last, 3), "11001");
    EXPECT_EQ(load(PageAction::All, 1), "00000");
    EXPECT_EQ(s.page, 1);
    s.action = PageAction::All; // 刷新 repeats it
    EXPECT_EQ(load(PageAction::All, 1), "00000");
    // A new search by First brings back "00111" after 全部, whose load had turned every button off.
    EXPECT_EQ(load(PageAction::First, 3), "00111");
}

} // namespace
