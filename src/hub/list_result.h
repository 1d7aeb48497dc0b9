#pragma once
// A list answer as the hub keeps it: the list, or why asking failed. Made from a plain list, a
// failure, or a daemon's result as it is read. Deleted items are kept packed (hub/deleted_list.h),
// for a root may list a hundred thousand; other lists are kept as the daemon gave them, shared.
//
//     ListResult<daemon::OpenConflict> conflicts = daemon::open_conflicts_result(outcome);
//     ListResult<daemon::DeletedItem> deleted = fail("no daemon answers");

#include <utility>
#include <vector>

#include "daemon/records.h"
#include "hub/deleted_list.h"
#include "hub/shared_list.h"
#include "platform/result.h"

namespace murla::hub {

template <class T>
struct KeptListOf {
    using type = SharedList<T>;
};
template <>
struct KeptListOf<daemon::DeletedItem> {
    using type = DeletedList;
};

// How the hub keeps a list of T.
template <class T>
using KeptList = typename KeptListOf<T>::type;

template <class T>
class ListResult : public Result<KeptList<T>> {
public:
    ListResult(KeptList<T> list) : Result<KeptList<T>>(std::move(list)) {}                      // NOLINT
    ListResult(std::vector<T> list) : Result<KeptList<T>>(KeptList<T>(std::move(list))) {}     // NOLINT
    ListResult(Error error) : Result<KeptList<T>>(std::move(error)) {}                          // NOLINT
    ListResult(Result<std::vector<T>> result)                                                   // NOLINT
        : Result<KeptList<T>>(result ? Result<KeptList<T>>(KeptList<T>(std::move(result).value()))
                                     : Result<KeptList<T>>(std::move(result).take_error())) {}
};

}  // namespace murla::hub
