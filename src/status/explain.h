#pragma once
// What is wrong with a root and what a person can do about it: a list of problems, each a pair of
// sentences, for the window's problems, the menu and the "--probe" report.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/records.h"
#include "hub/hub.h"
#include "registry/root_entry.h"
#include "settings/settings.h"

namespace murla::status {

struct ProblemView {
    std::string what;  // what is the matter: one sentence, capitalised
    std::string todo;  // what to do or what happens next; may be empty

    bool operator==(const ProblemView&) const = default;
};

// The advice when the daemon paused itself and waits for a person.
std::string_view waits_for_person_text();

// The advice for a text of the daemon's `skips`: that of the first known reason that stands after
// ": " in the text; empty when none does.
std::string_view skip_advice(std::string_view skip);

// The problems of one root, in a fixed order; empty for a root still connecting. For a root whose
// daemon is not connected, its folder's root-id file is read to tell whether the folder is still
// that root. Times are written on `clock`, today's without a date (`now` says what today is).
std::vector<ProblemView> explain_root_state(const hub::RootState& root, daemon::Time now, settings::Clock clock);
// The same with the system clock's current time and the clock of the settings store.
std::vector<ProblemView> explain_root_state(const hub::RootState& root);

// Whether the root's folder still holds this root: nothing when its root-id file names it, else
// the problem (folder missing or not a root, or another root there now).
std::optional<ProblemView> explain_registry_problem(const hub::RootState& root);

// One line of the menu's problems: the problem's `what`, after the root's display name and ": "
// when the hub has two or more roots (registry::named_menu_line). The advice is dropped.
std::string next_entry_text(ProblemView problem, const registry::RootEntry& root, bool several_roots);

// A phrase in lower case as a menu note: after the root's display name and ": " when the hub has
// two or more roots (registry::named_menu_line), else with its first character in upper case
// ("asking its daemon…" becomes "Asking its daemon…").
std::string status_phrase_helper(bool several_roots, const registry::RootEntry& root, std::string phrase);

}  // namespace murla::status
