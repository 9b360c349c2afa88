/*
 * Tests edit notification. EditNotifier calls listeners by ascending stage, and within a stage in
 * subscription order, handing each the same TextEdit by reference. EditSubscription holds a
 * subscription only while it exists, and MemberEditListener forwards to an owner's member
 * function. Listeners log their name and the edit's address to a shared vector, so both order and
 * identity can be checked.
 */
#include "panes/core/TextEdits.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace ombrexa;

namespace {

// Notes its name and what it heard in a shared log.
struct Named : EditListener {
    // log is held by reference, so it must outlive every Named that writes to it.
    Named(std::string name, std::vector<std::pair<std::string, const TextEdit*>>& log)
        : name(std::move(name)), log(log) {}
    void textEdited(const TextEdit& edit) override { log.emplace_back(name, &edit); }
    std::string name;
    std::vector<std::pair<std::string, const TextEdit*>>& log;
};

// Drops the edit pointers and keeps only the order of calls.
std::vector<std::string> names(const std::vector<std::pair<std::string, const TextEdit*>>& log) {
    std::vector<std::string> result;
    for (const auto& [name, edit] : log)
        result.push_back(name);
    return result;
}

TEST(EditNotifier, AnnouncesEachEditOnceByStageThenBySubscription) {
    std::vector<std::pair<std::string, const TextEdit*>> log;
    Named late("late", log), first("first", log), second("second", log), middle("middle", log);
    EditNotifier notifier;
    // Subscribed out of stage order, with first and second sharing stage 0, so the expected order
    // checks both the sort by stage and the tie broken by subscription time.
    notifier.subscribe(late, 5);
    notifier.subscribe(first, 0);
    notifier.subscribe(middle, 2);
    notifier.subscribe(second, 0);
    EXPECT_EQ(notifier.listenerCount(), 4u);

    const std::u16string removed = u"ab";
    const std::u16string inserted = u"xyz";
    TextEdit edit{4, 2, 3, 11, &removed, &inserted};
    notifier.announce(edit);
    EXPECT_EQ(names(log), (std::vector<std::string>{"first", "second", "middle", "late"}));
    for (const auto& [name, heard] : log)
        EXPECT_EQ(heard, &edit) << name << " heard the edit itself, not a copy";

    log.clear();
    notifier.unsubscribe(second);
    notifier.unsubscribe(second); // not subscribed any more: nothing
    EXPECT_FALSE(notifier.isSubscribed(second));
    EXPECT_TRUE(notifier.isSubscribed(first));
    notifier.announce(edit);
    EXPECT_EQ(names(log), (std::vector<std::string>{"first", "middle", "late"}));
}

TEST(EditNotifier, ASubscriptionLastsAsLongAsItsObject) {
    std::vector<std::pair<std::string, const TextEdit*>> log;
    Named own("own", log), passing("passing", log);
    EditNotifier notifier;
    notifier.subscribe(own, 1);
    {
        // Stage 0 puts passing ahead of own at stage 1, and the destructor at the end of the block
        // must remove it.
        EditSubscription subscription(notifier, passing, 0);
        EXPECT_TRUE(notifier.isSubscribed(passing));
        notifier.announce(TextEdit{});
        EXPECT_EQ(names(log), (std::vector<std::string>{"passing", "own"}));
    }
    EXPECT_FALSE(notifier.isSubscribed(passing));
    log.clear();
    notifier.announce(TextEdit{});
    EXPECT_EQ(names(log), (std::vector<std::string>{"own"}));
}

struct Follower {
    void follow(const TextEdit& edit) { heard.push_back(edit.position); }
    std::vector<Pos> heard;
};

TEST(EditNotifier, AMemberListenerHandsTheEditToItsOwner) {
    Follower owner;
    MemberEditListener<Follower, &Follower::follow> listener(owner);
    EditNotifier notifier;
    notifier.subscribe(listener, 0);
    notifier.announce(TextEdit{7, 0, 1, 10});
    EXPECT_EQ(owner.heard, std::vector<Pos>{7});
}

TEST(TextEdit, LengthsAndTexts) {
    const std::u16string text = u"abc";
    // Read as position 2, one unit removed, four inserted and length 13 after: change 4-1 = 3, old
    // length 13-3 = 10, removed end 2+1 = 3, inserted end 2+4 = 6.
    const TextEdit grew{2, 1, 4, 13, &text, &text};
    EXPECT_TRUE(grew.textKnown());
    EXPECT_FALSE(grew.shrank());
    EXPECT_EQ(grew.lengthChange(), 3u);
    EXPECT_EQ(grew.oldLength(), 10u);
    EXPECT_EQ(grew.removedEnd(), 3u);
    EXPECT_EQ(grew.insertedEnd(), 6u);
    // Removing 13 and inserting 2 leaves length 2. lengthChange gives the size 11 without a sign,
    // and shrank gives the direction.
    const TextEdit reset{0, 13, 2, 2};
    EXPECT_FALSE(reset.textKnown()) << "a reset after a lost track has no texts";
    EXPECT_TRUE(reset.shrank());
    EXPECT_EQ(reset.lengthChange(), 11u);
    EXPECT_EQ(reset.oldLength(), 13u);
}

} // namespace
