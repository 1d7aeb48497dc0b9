#pragma once
// A root's recently deleted items as the hub keeps them: packed, because a daemon may list a
// hundred thousand and the hub keeps every one for the page's search. Each item's numbers sit in a
// small fixed record and its three texts end to end in one buffer of the list, so an item costs
// about 48 bytes and its texts instead of a full record with three strings of its own. Like a
// shared list it is taken whole from a reply, never changed, and shared by every copy.
//
//     DeletedList list = std::move(items);  // from the reader's std::vector<daemon::DeletedItem>
//     for (std::size_t i = 0; i < list.size(); ++i) show(list[i].path);

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/records.h"

namespace murla::hub {

// One deleted item read in place: its texts are views into the list it was read from (or into the
// item it was made from) and last as long as that does.
struct DeletedItemRef {
    std::string_view id;
    std::uint64_t seq = 0;
    daemon::Time time = 0;
    std::string_view device_name;
    std::string_view path;
    daemon::ItemKind kind = daemon::ItemKind::File;
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    bool folder_gone = false;

    DeletedItemRef() = default;
    DeletedItemRef(const daemon::DeletedItem& item);  // NOLINT: a full item reads the same way

    // A copy that owns its texts.
    daemon::DeletedItem item() const;

    bool operator==(const DeletedItemRef&) const = default;
};

class DeletedList {
public:
    DeletedList();
    // Packs the items; the full records are freed once packed.
    DeletedList(std::vector<daemon::DeletedItem> items);  // NOLINT: a list is packed as it comes

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    DeletedItemRef operator[](std::size_t i) const;
    DeletedItemRef front() const { return (*this)[0]; }
    DeletedItemRef back() const { return (*this)[size() - 1]; }

    // Every item as a full record.
    std::vector<daemon::DeletedItem> items() const;

    // About what the list holds on the heap.
    std::size_t heap_bytes() const;

    // Whether both hold the very same list, not just equal ones.
    bool shares_with(const DeletedList& other) const { return packed_ == other.packed_; }

    bool operator==(const DeletedList& other) const;
    bool operator==(const std::vector<daemon::DeletedItem>& other) const;

private:
    struct Packed;
    std::shared_ptr<const Packed> packed_;
};

}  // namespace murla::hub
