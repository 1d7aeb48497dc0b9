#pragma once
// A list a daemon gave, shared by the hub and every copy of it: a list is taken whole from a reply
// and never changed in place, so copying a root's record costs a reference, not a copy of forty
// thousand conflicts. Read like a constant vector.
//
//     SharedList<daemon::OpenConflict> open = std::move(conflicts);
//     for (const daemon::OpenConflict& conflict : open) ...

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace murla::hub {

template <class T>
class SharedList {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::const_iterator;
    using const_iterator = typename std::vector<T>::const_iterator;
    using size_type = std::size_t;

    SharedList() : list_(empty_list()) {}
    SharedList(std::vector<T> list)  // NOLINT: a list is stored as it comes
        : list_(std::make_shared<const std::vector<T>>(std::move(list))) {}

    const std::vector<T>& list() const { return *list_; }
    operator const std::vector<T>&() const { return *list_; }  // NOLINT

    std::size_t size() const { return list_->size(); }
    bool empty() const { return list_->empty(); }
    const_iterator begin() const { return list_->begin(); }
    const_iterator end() const { return list_->end(); }
    const T& operator[](std::size_t i) const { return (*list_)[i]; }
    const T& at(std::size_t i) const { return list_->at(i); }
    const T& front() const { return list_->front(); }
    const T& back() const { return list_->back(); }

    // Whether both hold the very same list, not just equal ones.
    bool shares_with(const SharedList& other) const { return list_ == other.list_; }

    bool operator==(const SharedList& other) const { return list_ == other.list_ || *list_ == *other.list_; }
    bool operator==(const std::vector<T>& other) const { return *list_ == other; }

private:
    static const std::shared_ptr<const std::vector<T>>& empty_list() {
        static const auto empty = std::make_shared<const std::vector<T>>();
        return empty;
    }

    std::shared_ptr<const std::vector<T>> list_;
};

}  // namespace murla::hub
