#pragma once
// Starting a detached copy of a program, and ending this process at once.
//
// Contract:
// - own_arguments: the arguments this process was given after its own path, unchanged and in
//   order. Windows: the command line of the process, split as the C runtime splits it.
//   Linux: /proc/self/cmdline.
// - start_detached: starts `program` with `arguments` after its path, in this process's working
//   directory, with this process's environment plus `variable` ("NAME=value", replacing a
//   variable of that name) in the new process's environment only, with no console and a process
//   group of its own, the standard input, output and error handed on, and no other handle
//   inherited. It does not wait for the new process. Windows: CreateProcessW with
//   DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP and the standard handles in STARTUPINFO.
//   Linux: posix_spawn in a new session (setsid), every descriptor from 3 up closed in the child
//   whatever its close-on-exec flag, the signal mask emptied and every signal at its default.
//   Errors are the system's error text; a program that cannot be executed is an error here.
// - end_process_now: ends this process with `code` at once, without running exit handlers or
//   destructors. Windows: ExitProcess. Linux: _exit.
// - open_missing_standard_streams: called first thing in the process, so that no file it opens
//   later becomes its standard input, output or error by chance. Linux: each of descriptors 0,
//   1 and 2 that is closed gets /dev/null (0 for reading, 1 and 2 for writing). Windows: nothing
//   to do; a file handle never takes the place of a missing standard handle.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace murla::platform {

Result<std::vector<std::string>> own_arguments();

Result<void> start_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            std::string_view variable);

[[noreturn]] void end_process_now(int code);

void open_missing_standard_streams();

}  // namespace murla::platform
