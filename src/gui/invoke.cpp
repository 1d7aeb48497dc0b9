#include "gui/invoke.h"

#include <fmt/format.h>

#include <array>
#include <exception>
#include <functional>
#include <utility>

#include "gui/arguments.h"
#include "gui/commands.h"
#include "gui/job_stop.h"
#include "gui/page_asks.h"
#include "gui/page_notice.h"
#include "gui/page_state.h"
#include "gui/task_runtime.h"
#include "gui/window_shell.h"
#include "hub/hub_cell.h"
#include "json/json_document.h"
#include "settings/login_item.h"
#include "settings/settings.h"
#include "update/update_files.h"
#include "status/page_json.h"

namespace murla::gui {

namespace {

using Responder = std::shared_ptr<desktop::PageResponder>;
// A command's answer as JSON text, or its failure text.
using Answer = Result<std::string>;

constexpr std::array<std::string_view, 3> policy_names{"auto", "notify", "off"};
constexpr std::array<update::Policy, 3> policies{update::Policy::Auto, update::Policy::Notify, update::Policy::Off};
constexpr std::array<std::string_view, 2> clock_names{"24h", "12h"};
constexpr std::array<settings::Clock, 2> clocks{settings::Clock::H24, settings::Clock::H12};

void deliver(const Responder& responder, Answer answer) {
    if (answer) {
        responder->answer(std::move(answer).value());
    } else {
        responder->refuse(std::move(answer).take_error().message);
    }
}

// Runs work that may stop (JobStopped) and turns a stop into the failure that describes it.
Answer run_stoppable(std::string_view what, std::string_view command, const std::function<Answer()>& work) {
    PageJobScope scope;
    try {
        return work();
    } catch (const JobStopped& stopped) {
        return fail(fmt::format("the {} of `{}` stopped: {}", what, command, stopped.message));
    } catch (const std::exception& stopped) {
        return fail(fmt::format("the {} of `{}` stopped: {}", what, command, stopped.what()));
    }
}

// What the page shows of an answer in its notice bar: a refusal's text, or the text a command
// answered; nothing for any other answer.
std::string words_of(const Answer& answer) {
    if (!answer) return answer.error();
    json::ReadError error;
    const std::optional<json::Document> document = json::Document::parse(*answer, error);
    if (!document || document->root().type() != json::Type::String) return {};
    return std::string(document->root().text());
}

// An outcome whose page was gone when it came: the hub's notice in the page's words, which the
// next window shows; a refusal also brings the window up at the tab where it is seen, as a failed
// menu action does.
void show_unseen_outcome(std::string words, bool refused, std::string_view tab) {
    std::shared_ptr<hub::Hub> hub = HUB.get();
    if (hub && !words.empty()) hub::hub_post_notice(*hub, std::move(words));
    if (!refused) return;
    if (std::shared_ptr<WindowShell> shell = window_shell()) shell->open_window_at_tab(std::string(tab));
}

// Answers the page; the outcome of a command that acts is not lost when its page is gone by then.
void deliver_outcome(const PageCommand& row, const Responder& responder, Answer answer) {
    if (!row.seen_at.empty()) {
        // Both steps are brief (a hub write, a window request handed on), so the main thread, where
        // the bridge reports, may take them.
        responder->report_delivery([kept = answer, tab = row.seen_at](bool handed) {
            if (!handed) show_unseen_outcome(words_of(kept), !kept.ok(), tab);
        });
    }
    deliver(responder, std::move(answer));
}

// Hands the work to the pool for blocking work; its end posts the answer back as a new task.
void run_job(Command command, Responder responder, std::function<Answer()> work) {
    const PageCommand& row = page_command(command);
    page_runtime().blocking.submit([&row, responder = std::move(responder), work = std::move(work)]() mutable {
        Answer answer = run_stoppable("job", row.name, work);
        work = nullptr;  // the job's own values go with the job
        page_runtime().tasks.post([&row, responder = std::move(responder), answer = std::move(answer)]() mutable {
            deliver_outcome(row, responder, std::move(answer));
        });
    });
}

std::string json_string(std::string_view text) {
    std::string out;
    status::serialize_string(out, text);
    return out;
}

Answer null_answer(Result<void> done) {
    if (!done) return std::move(done).take_error();
    return std::string("null");
}

Answer text_answer(Result<std::string> text) {
    if (!text) return std::move(text).take_error();
    return json_string(*text);
}

// An unsigned 64-bit number that may be left out.
Result<std::optional<std::uint64_t>> read_some_u64(json::Value value) {
    Result<std::uint64_t> number = read_u64(value);
    if (!number) return std::move(number).take_error();
    return std::optional<std::uint64_t>(*number);
}

// A text, or null.
Result<std::optional<std::string>> read_text_or_null(json::Value value) {
    if (value.is_null()) return std::optional<std::string>();
    Result<std::string> text = read_text(value);
    if (!text) return std::move(text).take_error();
    return std::optional<std::string>(std::move(text).value());
}

// Reads the arguments of the call; the first failing one answers the call at once.
#define MURLA_READ(variable, key, reader)                                             \
    auto variable = read_argument(args, command_name, key, reader);                   \
    if (!variable) {                                                                  \
        deliver(responder, std::move(variable).take_error());                         \
        return;                                                                       \
    }

// The same for an argument that may be left out, which then reads as `absent`.
#define MURLA_READ_OPTIONAL(variable, key, reader, absent)                            \
    auto variable = read_optional_argument(args, command_name, key, reader, absent);  \
    if (!variable) {                                                                  \
        deliver(responder, std::move(variable).take_error());                         \
        return;                                                                       \
    }

// `ask`: for "deleted" and "refresh_conflicts", the number the call's ask takes (see gui/page_asks.h).
void run_command(Command command, std::string_view command_name, const CallArgs& args, Responder responder,
                 std::uint64_t ask) {
    switch (command) {
        case Command::Snapshot: {
            std::uint64_t notice = 0;  // the notice whose text the answer carries
            Answer answer = run_stoppable("task", command_name, [&notice] {
                const PageState state = snapshot(*required_hub());
                if (!state.notice.second.empty()) notice = state.notice.first;
                return Answer(serialize_page_state(state));
            });
            if (notice != 0) {
                responder->report_delivery([notice](bool handed) {
                    if (handed) page_drew_notice(notice);
                });
            }
            deliver(responder, std::move(answer));
            return;
        }
        case Command::CloseWindow:
            deliver(responder, run_stoppable("task", command_name, [] { return null_answer(close_window()); }));
            return;
        case Command::SetUpdatePolicy: {
            MURLA_READ(policy, "policy", [](json::Value v) { return read_choice(v, policy_names); });
            run_job(command, std::move(responder), [policy = policies[*policy]] {
                return null_answer(update::write_update_settings_blocking(policy));
            });
            return;
        }
        case Command::SetClock: {
            MURLA_READ(clock, "clock", [](json::Value v) { return read_choice(v, clock_names); });
            run_job(command, std::move(responder),
                    [clock = clocks[*clock]] { return null_answer(settings::write_settings_blocking(clock)); });
            return;
        }
        case Command::SetLogin: {
            MURLA_READ(on, "on", read_bool);
            run_job(command, std::move(responder), [on = *on] { return null_answer(settings::set_login_blocking(on)); });
            return;
        }
        case Command::UpdateNow:
            run_job(command, std::move(responder), [] {
                Result<void> done = update_now_page_blocking();
                if (!done) return Answer(std::move(done).take_error());
                return Answer(json_string(""));
            });
            return;
        case Command::Act: {
            MURLA_READ(root_id, "rootId", read_text);
            MURLA_READ(what, "what", read_text);
            run_job(command, std::move(responder),
                    [root_id = std::move(*root_id), what = std::move(*what)]() mutable {
                        return null_answer(act_blocking(std::move(root_id), std::move(what)));
                    });
            return;
        }
        case Command::OpenFolder: {
            MURLA_READ(root_id, "rootId", read_text);
            run_job(command, std::move(responder), [root_id = std::move(*root_id)]() mutable {
                return null_answer(open_folder_blocking(std::move(root_id)));
            });
            return;
        }
        case Command::OpenServer: {
            MURLA_READ(root_id, "rootId", read_text);
            run_job(command, std::move(responder), [root_id = std::move(*root_id)]() mutable {
                return null_answer(open_server_blocking(std::move(root_id)));
            });
            return;
        }
        case Command::Forget: {
            MURLA_READ(root_id, "rootId", read_text);
            run_job(command, std::move(responder), [root_id = std::move(*root_id)]() mutable {
                return text_answer(forget_blocking(std::move(root_id)));
            });
            return;
        }
        case Command::ShowChange: {
            MURLA_READ(root_id, "rootId", read_text);
            MURLA_READ(path, "path", read_text);
            run_job(command, std::move(responder),
                    [root_id = std::move(*root_id), path = std::move(*path)]() mutable {
                        return null_answer(show_change_page_blocking(std::move(root_id), std::move(path)));
                    });
            return;
        }
        case Command::CopyChangePath: {
            MURLA_READ(root_id, "rootId", read_text);
            MURLA_READ(path, "path", read_text);
            run_job(command, std::move(responder),
                    [root_id = std::move(*root_id), path = std::move(*path)]() mutable {
                        return text_answer(copy_change_path_page_blocking(std::move(root_id), std::move(path)));
                    });
            return;
        }
        case Command::RefreshConflicts: {
            MURLA_READ(root_id, "rootId", read_text);
            run_job(command, std::move(responder), [root_id = std::move(*root_id), ask]() mutable {
                return null_answer(refresh_conflicts_blocking(std::move(root_id), ask));
            });
            return;
        }
        case Command::Conflict: {
            MURLA_READ(root_id, "rootId", read_text);
            MURLA_READ(seq, "seq", read_u64);
            MURLA_READ(what, "what", read_text);
            // What the page showed of the conflict: the action keeps to the conflict that still
            // shows all of it. A call without it acts on the seq alone.
            std::optional<files::ShownConflict> shown;
            if (args.has_member("copy_display") || args.has_member("original_display") || args.has_member("time") ||
                args.has_member("device_name")) {
                MURLA_READ(copy, "copy_display", read_text);
                MURLA_READ_OPTIONAL(original, "original_display", read_text_or_null, std::optional<std::string>());
                MURLA_READ(time, "time", read_i64);
                MURLA_READ(device, "device_name", read_text);
                shown = files::ShownConflict{std::move(*copy), std::move(*original), *time, std::move(*device)};
            }
            run_job(command, std::move(responder),
                    [root_id = std::move(*root_id), seq = *seq, what = std::move(*what),
                     shown = std::move(shown)]() mutable {
                        return text_answer(conflict_blocking(std::move(root_id), seq, std::move(what), std::move(shown)));
                    });
            return;
        }
        case Command::Deleted: {
            MURLA_READ(root_id, "rootId", read_text);
            MURLA_READ(days, "days", read_u32);
            // The rows in view: the matches of "query", the text typed, from the "from"th up to the
            // "shown"th; of the kept answer numbered "list" when it is given, else of a new one.
            MURLA_READ_OPTIONAL(query, "query", read_text, std::string());
            MURLA_READ_OPTIONAL(from, "from", read_u32, std::uint32_t{0});
            MURLA_READ_OPTIONAL(shown, "shown", read_u32, static_cast<std::uint32_t>(status::page_deleted_limit));
            MURLA_READ_OPTIONAL(list, "list", read_some_u64, std::optional<std::uint64_t>());
            // The ticked items to look for in the list.
            MURLA_READ_OPTIONAL(picked, "picked", read_texts, std::vector<std::string>());
            run_job(command, std::move(responder),
                    [root_id = std::move(*root_id), days = *days,
                     ask = DeletedAsk{std::move(*query), *from, *shown, *list, std::move(*picked), ask}]() mutable {
                Result<status::DeletedListView> list = deleted_blocking(std::move(root_id), days, std::move(ask));
                if (!list) return Answer(std::move(list).take_error());
                return Answer(status::serialize_deleted_list(*list));
            });
            return;
        }
        case Command::Undelete: {
            MURLA_READ(root_id, "rootId", read_text);
            MURLA_READ(ids, "ids", read_texts);
            run_job(command, std::move(responder),
                    [root_id = std::move(*root_id), ids = std::move(*ids)]() mutable {
                        return text_answer(undelete_page_blocking(std::move(root_id), std::move(ids)));
                    });
            return;
        }
    }
}

#undef MURLA_READ
#undef MURLA_READ_OPTIONAL

}  // namespace

bool dispatch_page_call(std::string name, std::string args_json, std::shared_ptr<desktop::PageResponder> responder) {
    const PageCommand* row = find_page_command(name);
    if (row == nullptr) return false;
    const Command command = row->command;
    const std::string_view command_name = row->name;
    if (!row->takes_arguments) {
        // What the call carries is never looked at.
        std::string().swap(args_json);
        page_runtime().tasks.post([command, command_name, responder = std::move(responder)]() mutable {
            const CallArgs none{std::string()};
            run_command(command, command_name, none, std::move(responder), 0);
        });
        return true;
    }
    // Numbered here, as the calls come in, so that the numbers of a root's asks follow the order in
    // which the page made them, whichever task thread reads them first.
    const bool asks = command == Command::Deleted || command == Command::RefreshConflicts;
    const std::uint64_t ask = asks ? number_page_ask() : 0;
    page_runtime().tasks.post(
        [command, command_name, ask, args_json = std::move(args_json), responder = std::move(responder)]() mutable {
            const CallArgs args(std::move(args_json));
            run_command(command, command_name, args, std::move(responder), ask);
        });
    return true;
}

void invoke_handler(std::string name, std::string args_json, std::shared_ptr<desktop::PageResponder> responder) {
    if (!match_command(name)) {
        responder->refuse(fmt::format("Command {} not found", name));
        return;
    }
    dispatch_page_call(std::move(name), std::move(args_json), std::move(responder));
}

}  // namespace murla::gui
