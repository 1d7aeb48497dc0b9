/*
 * Each set or unset records the name's earlier value before changing it, and the destructor
 * restores each recorded value, or removes the name if it had none.
 */
#pragma once
// Environment variables set or removed for the length of a test, the old values restored after.

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

namespace murla::testing {

class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    ScopedEnv& set(const std::string& name, const std::string& value) {
        save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
        return *this;
    }
    ScopedEnv& unset(const std::string& name) {
        save(name);
        ::unsetenv(name.c_str());
        return *this;
    }

private:
    void save(const std::string& name) {
        // Only a name's first save counts, so later set or unset calls never overwrite the value
        // that was in force before this object first touched it.
        if (saved_.count(name) != 0) return;
        const char* value = ::getenv(name.c_str());
        saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace murla::testing
