#pragma once

#include "base/PaneTypes.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ombrexa {

// One edit of a text, as its listeners hear of it: `removed` units at
// `position` gave way to `inserted` units, which took the text from oldLength()
// to newLength units. Positions and lengths are in the text's own units.
//
// The two texts are the removed and the inserted units when the one who
// announces read them; they point at its own buffers and live only for the
// announcement (a listener that keeps them copies them). Without them: the
// whole text replaced after a control lost track of its changes, and, from the
// input pane, a large change while its undo history records nothing (a file
// read in), which nobody needs the texts of.
struct TextEdit {
    Pos position = 0;
    Pos removed = 0;
    Pos inserted = 0;
    Pos newLength = 0;
    const std::u16string* removedText = nullptr;
    const std::u16string* insertedText = nullptr;

    bool textKnown() const { return removedText && insertedText; }
    Pos removedEnd() const { return position + removed; }
    Pos insertedEnd() const { return position + inserted; }
    Pos oldLength() const { return newLength - inserted + removed; }
    bool shrank() const { return removed > inserted; }
    // How much the text grew or shrank.
    Pos lengthChange() const { return shrank() ? removed - inserted : inserted - removed; }
};

// Hears each edit of a text it subscribed to.
class EditListener {
  public:
    virtual ~EditListener() = default;
    virtual void textEdited(const TextEdit& edit) = 0;
};

// The edit announcement of one text: every edit is announced once, to each
// listener once, in a defined order. Listeners hear an edit by increasing
// stage, and within a stage in the order they subscribed; the owner of the text
// names its stages and says what each one may count on. A listener stays
// subscribed until it unsubscribes (or its EditSubscription ends); none may
// subscribe or unsubscribe while an edit is being announced.
class EditNotifier {
  public:
    using Stage = unsigned;

    EditNotifier() = default;
    EditNotifier(const EditNotifier&) = delete;
    EditNotifier& operator=(const EditNotifier&) = delete;

    // The listener hears the next edits, after every listener of its stage or
    // an earlier one subscribed before it. Subscribing twice is an error.
    void subscribe(EditListener& listener, Stage stage);
    // Does nothing for a listener not subscribed.
    void unsubscribe(EditListener& listener);
    bool isSubscribed(const EditListener& listener) const;
    std::size_t listenerCount() const { return listeners.size(); }

    void announce(const TextEdit& edit);

  private:
    struct Subscriber {
        EditListener* listener;
        Stage stage;
    };
    std::vector<Subscriber> listeners;
    bool announcing = false;
};

// A listener that hands each edit to a member function of its owner: for an
// owner that follows edits at several stages, or for things the owner keeps
// that know nothing of edit announcements.
template <class Owner, void (Owner::*follow)(const TextEdit&)>
class MemberEditListener final : public EditListener {
  public:
    explicit MemberEditListener(Owner& owner) : owner(owner) {}
    void textEdited(const TextEdit& edit) override { (owner.*follow)(edit); }

  private:
    Owner& owner;
};

// A subscription for the life of the object.
class EditSubscription {
  public:
    EditSubscription(EditNotifier& notifier, EditListener& listener, EditNotifier::Stage stage);
    ~EditSubscription();
    EditSubscription(const EditSubscription&) = delete;
    EditSubscription& operator=(const EditSubscription&) = delete;

  private:
    EditNotifier& notifier;
    EditListener& listener;
};

} // namespace ombrexa
