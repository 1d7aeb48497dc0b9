/*
 * Entry logic for the program. It captures the program file's stamp, turns SIGPIPE into EPIPE
 * errors and sets the heap to keep freed memory. It then reads the process's own arguments and
 * dispatches on the parsed command kind. Any other shape of arguments prints the usage on standard
 * error and returns 64.
 */
#include "main/tray_main.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/command_line.h"
#include "main/exit_codes.h"
#include "main/probe.h"
#include "main/run_tray.h"
#include "main/standard_output.h"
#include "murla_version.h"
#include "platform/heap.h"
#include "platform/process_start.h"
#include "settings/login_item.h"
#include "tray/restart.h"

namespace murla {

namespace {

int switch_login_item(const Command& command) {
    // A failure is printed on standard error and returns 1. Success prints the command's word on
    // standard output and returns 0.
    if (Result<void> switched = settings::set_login_item(command.login_on); !switched) {
        cli::print_error_line(fmt::format("murla-tray: {}", switched.error()));
        return exit_failure;
    }
    cli::print_line(fmt::format("start at login: {}", command.login_word));
    return exit_success;
}

}  // namespace

int tray_main() {
    // First, whatever the arguments: the stamp describes the file as it was when this process began.
    tray::capture_exe_stamp();
    // This must come before any output, so that a closed pipe reaches report_line as EPIPE instead
    // of a signal that kills the process.
    cli::ignore_broken_pipe_signal();
    platform::keep_freed_memory_for_reuse();

    const Result<std::vector<std::string>> arguments = platform::own_arguments();
    if (!arguments) {
        cli::print_error_line(fmt::format("murla-tray: cannot read the command line: {}", arguments.error()));
        // A command line that cannot be read is treated like one of no accepted shape and returns
        // 64.
        return exit_usage;
    }
    const std::vector<std::string_view> words(arguments->begin(), arguments->end());
    const Command command = parse_command_line(words);

    switch (command.kind) {
        case Command::Kind::Run:
            // An empty tab means that no tab was asked for.
            return run_tray(command.tab.empty() ? std::nullopt : std::optional<std::string>(command.tab));
        case Command::Kind::Probe:
            return print_probe(command.conflicts);
        case Command::Kind::Login:
            return switch_login_item(command);
        case Command::Kind::Version:
            cli::print_line(fmt::format("murla-tray {}", tray_version));
            return exit_success;
        case Command::Kind::Help:
            cli::print_line(usage_text);
            return exit_success;
        // Usage breaks out of the switch into the error path below, while Help prints the same
        // text on standard output with code 0.
        case Command::Kind::Usage:
            break;
    }
    cli::print_error_line(usage_text);
    return exit_usage;
}

}  // namespace murla
