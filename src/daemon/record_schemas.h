#pragma once
// How each record a daemon sends is read from JSON and printed in debug text: its members in
// declaration order with their presence, the names of its enumerations, and the limit of every
// text with what happens beyond it:
// - refused: a path or name the tray acts on or compares (a root, an id, a conflict's sides, an
//   address, a version). It is never cut; the reply cannot be read, naming the member.
// - dropped: a path in an entry of a status's list (a recent change, a change not applied). The
//   entry is left out and counted, so the rest of the status still shows.
// - cut: a text only shown to people, kept up to the limit with "…" after it.
// Paths and names are held to daemon::longest_path, texts worded for people to longest_shown_text.

#include <array>
#include <optional>
#include <string_view>
#include <tuple>

#include "json/record_reader.h"
#include "daemon/records.h"

namespace murla::json {

inline constexpr std::size_t path_chars = daemon::longest_path;
inline constexpr std::size_t text_chars = daemon::longest_shown_text;

template <>
struct EnumSchema<update::Policy> {
    using P = update::Policy;
    static constexpr std::array names = {EnumName<P>{"auto", "Auto", P::Auto}, EnumName<P>{"notify", "Notify", P::Notify},
                                         EnumName<P>{"off", "Off", P::Off}};
    static constexpr std::optional<EnumName<P>> catch_all{};
    static constexpr bool empty_object = false;
};

template <>
struct Schema<update::Status> {
    using S = update::Status;
    static constexpr std::string_view name = "Status";
    static constexpr auto fields = std::tuple{
        defaulted("policy", &S::policy),
        defaulted("checked", &S::checked),
        optional_defaulted("latest", &S::latest).refused_beyond(path_chars),
        optional_defaulted("answered", &S::answered).refused_beyond(path_chars),
        optional_defaulted("unanswered", &S::unanswered).refused_beyond(path_chars),
        optional_defaulted("available", &S::available).refused_beyond(path_chars),
        optional_defaulted("waits", &S::waits).cut_beyond(text_chars),
        optional_defaulted("installed", &S::installed).refused_beyond(path_chars),
        defaulted("installed_at", &S::installed_at),
        optional_defaulted("error", &S::error).cut_beyond(text_chars),
        defaulted("error_since", &S::error_since),
        defaulted("rejected", &S::rejected).refused_beyond(path_chars),
        defaulted("tried", &S::tried),
    };
};

template <>
struct EnumSchema<daemon::SyncPhase> {
    using P = daemon::SyncPhase;
    static constexpr std::array names = {
        EnumName<P>{"loading", "Loading", P::Loading},       EnumName<P>{"journal", "Journal", P::Journal},
        EnumName<P>{"scanning", "Scanning", P::Scanning},    EnumName<P>{"deciding", "Deciding", P::Deciding},
        EnumName<P>{"applying", "Applying", P::Applying},    EnumName<P>{"uploading", "Uploading", P::Uploading},
        EnumName<P>{"committing", "Committing", P::Committing}, EnumName<P>{"recording", "Recording", P::Recording},
    };
    static constexpr std::optional<EnumName<P>> catch_all = EnumName<P>{"other", "Other", P::Other};
    static constexpr bool empty_object = true;
};

template <>
struct Schema<daemon::Progress> {
    using P = daemon::Progress;
    static constexpr std::string_view name = "Progress";
    static constexpr auto fields = std::tuple{
        required("started", &P::started),         required("round", &P::round),
        required("phase", &P::phase),             required("phase_since", &P::phase_since),
        required("entries", &P::entries),         required("entries_known", &P::entries_known),
        required("files_read", &P::files_read),   required("bytes_read", &P::bytes_read),
        optional("reading", &P::reading).cut_beyond(path_chars),
        defaulted("reading_size", &P::reading_size),
        required("done", &P::done),               required("total", &P::total),
        required("downloaded", &P::downloaded),   required("to_download", &P::to_download),
        required("uploaded", &P::uploaded),       required("to_upload", &P::to_upload),
        required("moved", &P::moved),
    };
};

template <>
struct Schema<daemon::Waiting> {
    using W = daemon::Waiting;
    static constexpr std::string_view name = "Waiting";
    static constexpr auto fields =
        std::tuple{required("until", &W::until), required("why", &W::why).cut_beyond(text_chars)};
};

template <>
struct Schema<daemon::NotApplied> {
    using N = daemon::NotApplied;
    static constexpr std::string_view name = "NotApplied";
    static constexpr auto fields =
        std::tuple{required("path", &N::path).dropped_beyond(path_chars), required("text", &N::text).cut_beyond(text_chars),
                   required("since", &N::since)};
};

template <>
struct EnumSchema<daemon::Direction> {
    using D = daemon::Direction;
    static constexpr std::array names = {EnumName<D>{"up", "Up", D::Up}, EnumName<D>{"down", "Down", D::Down}};
    static constexpr std::optional<EnumName<D>> catch_all{};
    static constexpr bool empty_object = true;
};

template <>
struct EnumSchema<daemon::ChangeKind> {
    using C = daemon::ChangeKind;
    static constexpr std::array names = {
        EnumName<C>{"added", "Added", C::Added},       EnumName<C>{"changed", "Changed", C::Changed},
        EnumName<C>{"metadata", "Metadata", C::Metadata}, EnumName<C>{"moved", "Moved", C::Moved},
        EnumName<C>{"removed", "Removed", C::Removed}, EnumName<C>{"conflict", "Conflict", C::Conflict},
    };
    static constexpr std::optional<EnumName<C>> catch_all{};
    static constexpr bool empty_object = true;
};

template <>
struct Schema<daemon::Activity> {
    using A = daemon::Activity;
    static constexpr std::string_view name = "Activity";
    static constexpr auto fields = std::tuple{
        required("time", &A::time), required("direction", &A::direction), required("change", &A::change),
        required("path", &A::path).dropped_beyond(path_chars), optional_defaulted("to", &A::to).dropped_beyond(path_chars),
    };
};

template <>
struct Schema<daemon::DaemonStatus> {
    using D = daemon::DaemonStatus;
    static constexpr std::string_view name = "DaemonStatus";
    static constexpr auto fields = std::tuple{
        required("pid", &D::pid),
        required("state", &D::state).refused_beyond(path_chars),
        optional("detail", &D::detail).cut_beyond(text_chars),
        required("last_sync", &D::last_sync),
        required("last_synced", &D::last_synced),
        required("head", &D::head),
        required("syncs", &D::syncs),
        required("watched", &D::watched),
        required("unwatched", &D::unwatched),
        required("watch_limit_reached", &D::watch_limit_reached),
        optional("feed_down", &D::feed_down).cut_beyond(text_chars),
        required("skips", &D::skips).cut_beyond(text_chars),
        optional("waiting", &D::waiting),
        defaulted("not_applied", &D::not_applied).counting_dropped_in(&D::not_applied_left_out),
        defaulted("not_applied_count", &D::not_applied_count),
        optional_defaulted("paused_since", &D::paused_since),
        defaulted("syncing", &D::syncing),
        optional_defaulted("progress", &D::progress),
        defaulted("recent", &D::recent).counting_dropped_in(&D::recent_left_out),
        defaulted("root", &D::root).refused_beyond(path_chars),
        defaulted("root_id", &D::root_id).refused_beyond(path_chars),
        defaulted("server", &D::server).refused_beyond(path_chars),
        defaulted("version", &D::version).refused_beyond(path_chars),
        optional_defaulted("update", &D::update),
    };

    // The changes not applied that were left out are among those the daemon counts. A status that
    // left none out keeps the count as the daemon gave it.
    static void settle(D& status) {
        const std::uint64_t listed = status.not_applied.size() + status.not_applied_left_out;
        if (status.not_applied_left_out > 0 && status.not_applied_count < listed) status.not_applied_count = listed;
    }
};

template <>
struct Schema<daemon::OpenConflict> {
    using C = daemon::OpenConflict;
    static constexpr std::string_view name = "OpenConflict";
    static constexpr auto fields = std::tuple{
        required("seq", &C::seq),
        required("time", &C::time),
        required("device_name", &C::device_name).cut_beyond(path_chars),
        optional("copy", &C::copy).refused_beyond(path_chars),
        optional("original", &C::original).refused_beyond(path_chars),
        required("copy_display", &C::copy_display).cut_beyond(path_chars),
        optional("original_display", &C::original_display).cut_beyond(path_chars),
    };
};

template <>
struct EnumSchema<daemon::ItemKind> {
    using K = daemon::ItemKind;
    static constexpr std::array names = {EnumName<K>{"file", "File", K::File}, EnumName<K>{"dir", "Dir", K::Dir},
                                         EnumName<K>{"symlink", "Symlink", K::Symlink}};
    static constexpr std::optional<EnumName<K>> catch_all{};
    static constexpr bool empty_object = true;
};

template <>
struct Schema<daemon::DeletedItem> {
    using D = daemon::DeletedItem;
    static constexpr std::string_view name = "DeletedItem";
    static constexpr auto fields = std::tuple{
        required("id", &D::id).refused_beyond(path_chars),
        required("seq", &D::seq),
        required("time", &D::time),
        required("device_name", &D::device_name).cut_beyond(path_chars),
        required("path", &D::path).refused_beyond(path_chars),
        required("kind", &D::kind),
        required("bytes", &D::bytes), required("files", &D::files), required("folder_gone", &D::folder_gone),
    };
};

template <>
struct Schema<daemon::UndeletedItem> {
    using U = daemon::UndeletedItem;
    static constexpr std::string_view name = "UndeletedItem";
    static constexpr auto fields = std::tuple{
        required("id", &U::id).refused_beyond(path_chars),
        required("path", &U::path).cut_beyond(path_chars),
        required("was", &U::was).cut_beyond(path_chars),
        required("renamed", &U::renamed), required("objects", &U::objects),
    };
};

template <>
struct EnumSchema<daemon::BadgeState> {
    using B = daemon::BadgeState;
    static constexpr std::array names = {EnumName<B>{"synced", "Synced", B::Synced},
                                         EnumName<B>{"syncing", "Syncing", B::Syncing},
                                         EnumName<B>{"warning", "Warning", B::Warning},
                                         EnumName<B>{"error", "Error", B::Error}};
    static constexpr std::optional<EnumName<B>> catch_all = EnumName<B>{"other", "Other", B::Other};
    static constexpr bool empty_object = true;
};

template <>
struct Schema<daemon::BadgeEntry> {
    using E = daemon::BadgeEntry;
    static constexpr std::string_view name = "BadgeEntry";
    static constexpr auto fields =
        std::tuple{required("name", &E::name).refused_beyond(path_chars), required("badge", &E::badge)};
};

template <>
struct Schema<daemon::Badges> {
    using B = daemon::Badges;
    static constexpr std::string_view name = "Badges";
    static constexpr auto fields =
        std::tuple{required("folder", &B::folder).refused_beyond(path_chars), optional("badge", &B::badge),
                   required("entries", &B::entries)};
};

static_assert(bounds_every_text<daemon::DaemonStatus>() && bounds_every_text<daemon::OpenConflict>() &&
                  bounds_every_text<daemon::DeletedItem>() && bounds_every_text<daemon::UndeletedItem>() &&
                  bounds_every_text<daemon::Badges>(),
              "every text a daemon sends has a limit");

}  // namespace murla::json
