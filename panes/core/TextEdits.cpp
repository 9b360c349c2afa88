#include "panes/core/TextEdits.h"

#include <algorithm>
#include <cassert>

namespace ombrexa {

void EditNotifier::subscribe(EditListener& listener, Stage stage) {
    assert(!announcing && "no subscription while an edit is announced");
    assert(!isSubscribed(listener) && "a listener hears each edit once");
    // After the last listener of its stage or an earlier one.
    const auto after = std::find_if(listeners.begin(), listeners.end(),
                                    [stage](const Subscriber& s) { return s.stage > stage; });
    listeners.insert(after, Subscriber{&listener, stage});
}

void EditNotifier::unsubscribe(EditListener& listener) {
    assert(!announcing && "no unsubscription while an edit is announced");
    std::erase_if(listeners, [&](const Subscriber& s) { return s.listener == &listener; });
}

bool EditNotifier::isSubscribed(const EditListener& listener) const {
    return std::any_of(listeners.begin(), listeners.end(),
                       [&](const Subscriber& s) { return s.listener == &listener; });
}

void EditNotifier::announce(const TextEdit& edit) {
    struct Announcing {
        bool& flag;
        explicit Announcing(bool& flag) : flag(flag) { flag = true; }
        ~Announcing() { flag = false; }
    } announcingNow(announcing);
    for (const Subscriber& s : listeners)
        s.listener->textEdited(edit);
}

EditSubscription::EditSubscription(EditNotifier& notifier, EditListener& listener,
                                   EditNotifier::Stage stage)
    : notifier(notifier), listener(listener) {
    notifier.subscribe(listener, stage);
}

EditSubscription::~EditSubscription() {
    notifier.unsubscribe(listener);
}

} // namespace ombrexa
