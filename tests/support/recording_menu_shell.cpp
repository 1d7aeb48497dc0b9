#include "support/recording_menu_shell.h"

#include <map>
#include <optional>
#include <utility>

#include "glyph/colours.h"
#include "glyph/menu_glyph.h"

namespace murla::testing {
namespace {

// Counts itself in the shell's tally of live things while it exists.
class Counted {
public:
    explicit Counted(std::shared_ptr<std::size_t> live) : live_(std::move(live)) { ++*live_; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    ~Counted() { --*live_; }

private:
    std::shared_ptr<std::size_t> live_;
};

struct Entry : desktop::MenuEntry {
    enum class Kind { Item, Submenu, Separator };

    Entry(std::shared_ptr<std::size_t> live, Kind kind) : counted(std::move(live)), kind(kind) {}

    Counted counted;
    Kind kind;
    std::string id;
    std::string label;
    bool enabled = true;
    std::vector<std::uint8_t> icon;  // the bytes as given
    std::uint32_t icon_width = 0, icon_height = 0;
    bool has_icon = false;
    std::vector<std::unique_ptr<Entry>> children;  // a submenu's
};

struct RecordedMenu : desktop::Menu {
    explicit RecordedMenu(std::shared_ptr<std::size_t> live) : counted(std::move(live)) {}

    Counted counted;
    std::vector<std::unique_ptr<Entry>> entries;
};

const std::map<std::vector<std::uint8_t>, std::string>& known_pictures() {
    static const auto* pictures = [] {
        auto* known = new std::map<std::vector<std::uint8_t>, std::string>();
        for (glyph::MenuGlyph symbol : glyph::all_menu_glyphs) {
            for (bool dark : {false, true}) {
                known->emplace(glyph::draw_menu_glyph(symbol, glyph::symbol_colour(dark), glyph::menu_icon_size).bytes,
                               std::string(glyph::menu_glyph_name(symbol)) + (dark ? "/dark" : "/light"));
            }
        }
        for (status::Light light : glyph::all_lights) {
            known->emplace(glyph::draw_light_dot(light, glyph::menu_icon_size).bytes,
                           "dot " + std::string(status::light_name(light)));
        }
        return known;
    }();
    return *pictures;
}

std::string picture_name(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
    if (width == glyph::menu_icon_size && height == glyph::menu_icon_size) {
        const auto& known = known_pictures();
        if (const auto found = known.find(rgba); found != known.end()) return found->second;
    }
    return "image " + std::to_string(width) + "x" + std::to_string(height);
}

void render_entries(const std::vector<std::unique_ptr<Entry>>& entries, int depth, std::string& out) {
    for (const auto& entry : entries) {
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        if (entry->kind == Entry::Kind::Separator) {
            out += "separator\n";
            continue;
        }
        out += entry->kind == Entry::Kind::Submenu ? "submenu " : "item ";
        out += entry->id + " \"" + entry->label + "\"";
        if (entry->has_icon) out += " [" + picture_name(entry->icon, entry->icon_width, entry->icon_height) + "]";
        if (!entry->enabled) out += " disabled";
        out += "\n";
        render_entries(entry->children, depth + 1, out);
    }
}

std::unique_ptr<Entry> own(desktop::MenuEntryPtr entry) {
    if (dynamic_cast<Entry*>(entry.get()) == nullptr) return nullptr;
    return std::unique_ptr<Entry>(static_cast<Entry*>(entry.release()));
}

void keep_icon(Entry& entry, const desktop::MenuIcon& icon) {
    entry.has_icon = true;
    entry.icon.assign(icon.rgba.begin(), icon.rgba.end());
    entry.icon_width = icon.width;
    entry.icon_height = icon.height;
}

}  // namespace

std::string menu_icon_name(const desktop::MenuIcon& icon) {
    return picture_name(std::vector<std::uint8_t>(icon.rgba.begin(), icon.rgba.end()), icon.width, icon.height);
}

RecordingMenuShell::RecordingMenuShell() : live_(std::make_shared<std::size_t>(0)) {}

void RecordingMenuShell::fail_at_call(std::size_t call, std::string message) {
    fail_at_ = call;
    fail_message_ = std::move(message);
}

void RecordingMenuShell::on_call(std::function<void(std::size_t)> hook) { hook_ = std::move(hook); }

std::optional<Error> RecordingMenuShell::next_call() {
    ++calls_;
    if (hook_) hook_(calls_);
    if (calls_ == fail_at_) return fail(fail_message_);
    return std::nullopt;
}

std::string RecordingMenuShell::render(const desktop::Menu& menu) const {
    std::string out;
    if (const auto* recorded = dynamic_cast<const RecordedMenu*>(&menu)) render_entries(recorded->entries, 0, out);
    return out;
}

Result<desktop::MenuPtr> RecordingMenuShell::make_menu() {
    if (auto error = next_call()) return std::move(*error);
    return desktop::MenuPtr(std::make_unique<RecordedMenu>(live_));
}

Result<desktop::MenuEntryPtr> RecordingMenuShell::make_item(std::string_view id, std::string_view label,
                                                             bool enabled) {
    if (auto error = next_call()) return std::move(*error);
    auto entry = std::make_unique<Entry>(live_, Entry::Kind::Item);
    entry->id = id;
    entry->label = label;
    entry->enabled = enabled;
    return desktop::MenuEntryPtr(std::move(entry));
}

Result<desktop::MenuEntryPtr> RecordingMenuShell::make_icon_item(std::string_view id, std::string_view label,
                                                                  bool enabled, const desktop::MenuIcon& icon) {
    if (auto error = next_call()) return std::move(*error);
    if (icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) return fail("the icon's bytes do not fit its size");
    auto entry = std::make_unique<Entry>(live_, Entry::Kind::Item);
    entry->id = id;
    entry->label = label;
    entry->enabled = enabled;
    keep_icon(*entry, icon);
    return desktop::MenuEntryPtr(std::move(entry));
}

Result<desktop::MenuEntryPtr> RecordingMenuShell::make_submenu(std::string_view id, std::string_view label,
                                                                const desktop::MenuIcon* icon) {
    if (auto error = next_call()) return std::move(*error);
    auto entry = std::make_unique<Entry>(live_, Entry::Kind::Submenu);
    entry->id = id;
    entry->label = label;
    if (icon != nullptr) {
        if (icon->rgba.size() != std::size_t{icon->width} * icon->height * 4) {
            return fail("the icon's bytes do not fit its size");
        }
        keep_icon(*entry, *icon);
    }
    return desktop::MenuEntryPtr(std::move(entry));
}

Result<desktop::MenuEntryPtr> RecordingMenuShell::make_separator() {
    if (auto error = next_call()) return std::move(*error);
    return desktop::MenuEntryPtr(std::make_unique<Entry>(live_, Entry::Kind::Separator));
}

Result<void> RecordingMenuShell::append(desktop::Menu& menu, desktop::MenuEntryPtr entry) {
    if (auto error = next_call()) return std::move(*error);
    auto* recorded = dynamic_cast<RecordedMenu*>(&menu);
    auto owned = own(std::move(entry));
    if (recorded == nullptr || owned == nullptr) return fail("not a menu or entry of this shell");
    recorded->entries.push_back(std::move(owned));
    return {};
}

Result<void> RecordingMenuShell::append_to_submenu(desktop::MenuEntry& submenu, desktop::MenuEntryPtr entry) {
    if (auto error = next_call()) return std::move(*error);
    auto* parent = dynamic_cast<Entry*>(&submenu);
    auto owned = own(std::move(entry));
    if (parent == nullptr || owned == nullptr) return fail("not an entry of this shell");
    if (parent->kind != Entry::Kind::Submenu) return fail("not a submenu");
    parent->children.push_back(std::move(owned));
    return {};
}

}  // namespace murla::testing
