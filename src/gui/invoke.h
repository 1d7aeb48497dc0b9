#pragma once
// The one handler of the page's calls. It matches the name against the sixteen commands of
// gui/page_commands.h (exactly, with case, no trimming), starts one task per call on the page
// runtime and returns; the task reads the arguments in the command's order, runs the work (in
// the task for `snapshot` and `close_window`, as one job on the pool for blocking work for the
// others) and answers exactly once. A name that is no command is refused with
// "Command {} not found".
//
//     desktop::PageCallHandler handler = gui::invoke_handler;   // what the window's bridge calls

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/page_call.h"
#include "gui/page_commands.h"

namespace murla::gui {

// Starts the call's task and returns whether the name is a command; a call that is not is dropped.
bool dispatch_page_call(std::string name, std::string args_json, std::shared_ptr<desktop::PageResponder> responder);

// `dispatch_page_call`, refusing the call with "Command {} not found" when it is no command.
void invoke_handler(std::string name, std::string args_json, std::shared_ptr<desktop::PageResponder> responder);

}  // namespace murla::gui
