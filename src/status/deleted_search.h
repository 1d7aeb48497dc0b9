#pragma once
// The search of the Recently deleted tab: an item matches when its path or the name of the device
// that deleted it holds the text a person typed, both in lower case (the full Unicode mapping, as
// the page lowers what is typed). The search looks through every item the daemon listed; the page
// gets the rows of the matches it shows, a page at a time, and their counts.
//
//     const DeletedMatches found = find_deleted(items, "report", 200, 400);  // the 201st to the 400th

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hub/deleted_list.h"

namespace murla::status {

// The text made valid UTF-8 and in lower case.
std::string search_lowered(std::string_view text);

struct DeletedMatches {
    std::vector<std::size_t> shown;  // the positions of the matches asked for, in the list's order
    std::uint64_t after = 0;         // the matches after those asked for
};

// The matches from the `from`th up to the `to`th (counted from 0, `to` left out) of the items that
// match `query` (any text, white space at its ends left out; the empty one matches every item).
DeletedMatches find_deleted(const hub::DeletedList& items, std::string_view query, std::size_t from,
                            std::size_t to);

// Of `ids` (as the page got them: made valid UTF-8), those that name an item of the list, each
// once, in the order given: which of a person's ticked items a list still holds.
std::vector<std::string> find_listed(const hub::DeletedList& items, const std::vector<std::string>& ids);

}  // namespace murla::status
