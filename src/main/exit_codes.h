#pragma once
// The program's exit codes.

namespace murla {

inline constexpr int exit_success = 0;      // also when another tray of this user already runs
inline constexpr int exit_failure = 1;      // the login item or the application could not be made
inline constexpr int exit_no_registry = 2;  // "--probe" cannot read the registry of roots
inline constexpr int exit_usage = 64;       // arguments of no accepted shape

}  // namespace murla
