#include "registry/atomic_write.h"

#include <cerrno>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "platform/files.h"
#include "platform/os_error.h"
#include "registry/text.h"

namespace murla::registry {
namespace {

// One mutex per target being written, kept only while someone waits for it or holds it.
class TargetLocks {
    struct Entry {
        std::mutex mutex;
        std::size_t users = 0;
    };

public:
    // Holds the target's mutex for its lifetime.
    class Hold {
    public:
        explicit Hold(std::string key) : key_(std::move(key)) {
            {
                const std::lock_guard guard(table().mutex);
                entry_ = &table().entries[key_];
                ++entry_->users;
            }
            entry_->mutex.lock();
        }
        ~Hold() {
            entry_->mutex.unlock();
            const std::lock_guard guard(table().mutex);
            if (--entry_->users == 0) table().entries.erase(key_);
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        std::string key_;
        Entry* entry_ = nullptr;
    };

private:
    struct Table {
        std::mutex mutex;
        std::map<std::string, Entry> entries;
    };
    // Never destroyed: threads that are never joined may still write while the process exits.
    static Table& table() {
        static Table* const instance = new Table;
        return *instance;
    }
};

// Spellings of one target ("a//roots.json", "./a/roots.json") share the key.
std::string target_key(const std::filesystem::path& target) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(target, error);
    return (error ? target : absolute).lexically_normal().native();
}

bool names_a_file(const std::filesystem::path& target) {
    const std::filesystem::path name = target.filename();
    return !name.empty() && name != "." && name != "..";
}

}  // namespace

std::filesystem::path temporary_path(const std::filesystem::path& target, std::uint32_t pid) {
    return target.parent_path() / fmt::format("{}.{}.new", path_text(target.filename()), pid);
}

Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
    if (!names_a_file(target)) return fail(platform::os_error_text(EINVAL));
    const std::filesystem::path folder = target.parent_path();
    const std::filesystem::path temporary = temporary_path(target, platform::current_process_id());
    const TargetLocks::Hold hold(target_key(target));

    Result<void> outcome = platform::write_new_file(temporary, bytes);
    if (outcome) outcome = platform::replace_file(temporary, target);
    if (outcome) outcome = platform::sync_folder(folder.empty() ? std::filesystem::path(".") : folder);
    if (!outcome) platform::remove_file(temporary);
    return outcome;
}

}  // namespace murla::registry
