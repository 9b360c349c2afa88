#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ombrexa {

// Creates a folder that its owner alone may enter, list or change. True when
// it is made or stood there already; false with errno set otherwise.
bool makeOwnerOnlyFolder(const std::string& path);

// Shows each entry of a folder ("." and ".." aside) by name to visit, and
// removes the entry when visit answers true. The removal is of the entry seen
// in that folder, whatever the current folder. False when the folder cannot be
// read.
using EntryVisit = std::function<bool(std::string_view name)>;
bool visitFolder(const std::string& folder, const EntryVisit& visit);

} // namespace ombrexa
