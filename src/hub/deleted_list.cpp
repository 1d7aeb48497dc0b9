#include "hub/deleted_list.h"

#include <limits>

namespace murla::hub {

// An id or a device's name is at most a path long (the reader refuses or cuts longer ones), far
// below what a record's size can hold.
static_assert(4 * daemon::longest_path < std::numeric_limits<std::uint32_t>::max());

struct DeletedList::Packed {
    // An item's numbers and where its texts are: the id at `texts_at`, its device's name right
    // after, then its path, which ends where the next item's texts start (the last one's at the
    // buffer's end).
    struct Record {
        std::uint64_t seq = 0;
        daemon::Time time = 0;
        std::uint64_t bytes = 0;
        std::uint64_t files = 0;
        std::uint64_t texts_at : 61 = 0;
        std::uint64_t kind : 2 = 0;
        std::uint64_t folder_gone : 1 = 0;
        std::uint32_t id_size = 0;
        std::uint32_t device_size = 0;
    };
    static_assert(sizeof(Record) == 48);

    std::vector<Record> records;
    std::string texts;
};

DeletedItemRef::DeletedItemRef(const daemon::DeletedItem& item)
    : id(item.id),
      seq(item.seq),
      time(item.time),
      device_name(item.device_name),
      path(item.path),
      kind(item.kind),
      bytes(item.bytes),
      files(item.files),
      folder_gone(item.folder_gone) {}

daemon::DeletedItem DeletedItemRef::item() const {
    return {std::string(id), seq, time, std::string(device_name), std::string(path), kind, bytes, files, folder_gone};
}

DeletedList::DeletedList() {
    static const auto empty = std::make_shared<const Packed>();
    packed_ = empty;
}

DeletedList::DeletedList(std::vector<daemon::DeletedItem> items) {
    auto packed = std::make_shared<Packed>();
    std::size_t text_bytes = 0;
    for (const daemon::DeletedItem& item : items) text_bytes += item.id.size() + item.device_name.size() + item.path.size();
    packed->records.reserve(items.size());
    packed->texts.reserve(text_bytes);
    for (const daemon::DeletedItem& item : items) {
        Packed::Record& record = packed->records.emplace_back();
        record.seq = item.seq;
        record.time = item.time;
        record.bytes = item.bytes;
        record.files = item.files;
        record.texts_at = packed->texts.size();
        record.kind = static_cast<std::uint64_t>(item.kind);
        record.folder_gone = item.folder_gone ? 1 : 0;
        record.id_size = static_cast<std::uint32_t>(item.id.size());
        record.device_size = static_cast<std::uint32_t>(item.device_name.size());
        packed->texts += item.id;
        packed->texts += item.device_name;
        packed->texts += item.path;
    }
    packed_ = std::move(packed);
}

std::size_t DeletedList::size() const { return packed_->records.size(); }

DeletedItemRef DeletedList::operator[](std::size_t i) const {
    const std::vector<Packed::Record>& records = packed_->records;
    const std::string_view texts = packed_->texts;
    const Packed::Record& record = records[i];
    const std::size_t ends_at = i + 1 < records.size() ? records[i + 1].texts_at : texts.size();
    const std::size_t device_at = record.texts_at + record.id_size;
    const std::size_t path_at = device_at + record.device_size;
    DeletedItemRef item;
    item.id = texts.substr(record.texts_at, record.id_size);
    item.seq = record.seq;
    item.time = record.time;
    item.device_name = texts.substr(device_at, record.device_size);
    item.path = texts.substr(path_at, ends_at - path_at);
    item.kind = static_cast<daemon::ItemKind>(record.kind);
    item.bytes = record.bytes;
    item.files = record.files;
    item.folder_gone = record.folder_gone != 0;
    return item;
}

std::vector<daemon::DeletedItem> DeletedList::items() const {
    std::vector<daemon::DeletedItem> items;
    items.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) items.push_back((*this)[i].item());
    return items;
}

std::size_t DeletedList::heap_bytes() const {
    return sizeof(Packed) + packed_->records.capacity() * sizeof(Packed::Record) + packed_->texts.capacity();
}

bool DeletedList::operator==(const DeletedList& other) const {
    if (shares_with(other)) return true;
    if (size() != other.size()) return false;
    for (std::size_t i = 0; i < size(); ++i) {
        if ((*this)[i] != other[i]) return false;
    }
    return true;
}

bool DeletedList::operator==(const std::vector<daemon::DeletedItem>& other) const {
    if (size() != other.size()) return false;
    for (std::size_t i = 0; i < size(); ++i) {
        if ((*this)[i] != DeletedItemRef(other[i])) return false;
    }
    return true;
}

}  // namespace murla::hub
