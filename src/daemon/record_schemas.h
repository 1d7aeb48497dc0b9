#pragma once
// How each record a daemon sends is read from JSON and printed in debug text: its members in
// declaration order with their presence, and the names of its enumerations.

#include <array>
#include <optional>
#include <string_view>
#include <tuple>

#include "json/record_reader.h"
#include "daemon/records.h"

namespace murla::json {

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
        optional_defaulted("latest", &S::latest),
        optional_defaulted("answered", &S::answered),
        optional_defaulted("unanswered", &S::unanswered),
        optional_defaulted("available", &S::available),
        optional_defaulted("waits", &S::waits),
        optional_defaulted("installed", &S::installed),
        defaulted("installed_at", &S::installed_at),
        optional_defaulted("error", &S::error),
        defaulted("error_since", &S::error_since),
        defaulted("rejected", &S::rejected),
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
        optional("reading", &P::reading),         defaulted("reading_size", &P::reading_size),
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
    static constexpr auto fields = std::tuple{required("until", &W::until), required("why", &W::why)};
};

template <>
struct Schema<daemon::NotApplied> {
    using N = daemon::NotApplied;
    static constexpr std::string_view name = "NotApplied";
    static constexpr auto fields =
        std::tuple{required("path", &N::path), required("text", &N::text), required("since", &N::since)};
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
        required("path", &A::path), optional_defaulted("to", &A::to),
    };
};

template <>
struct Schema<daemon::DaemonStatus> {
    using D = daemon::DaemonStatus;
    static constexpr std::string_view name = "DaemonStatus";
    static constexpr auto fields = std::tuple{
        required("pid", &D::pid),
        required("state", &D::state),
        optional("detail", &D::detail),
        required("last_sync", &D::last_sync),
        required("last_synced", &D::last_synced),
        required("head", &D::head),
        required("syncs", &D::syncs),
        required("watched", &D::watched),
        required("unwatched", &D::unwatched),
        required("watch_limit_reached", &D::watch_limit_reached),
        optional("feed_down", &D::feed_down),
        required("skips", &D::skips),
        optional("waiting", &D::waiting),
        defaulted("not_applied", &D::not_applied),
        defaulted("not_applied_count", &D::not_applied_count),
        optional_defaulted("paused_since", &D::paused_since),
        defaulted("syncing", &D::syncing),
        optional_defaulted("progress", &D::progress),
        defaulted("recent", &D::recent),
        defaulted("root", &D::root),
        defaulted("root_id", &D::root_id),
        defaulted("server", &D::server),
        defaulted("version", &D::version),
        optional_defaulted("update", &D::update),
    };
};

template <>
struct Schema<daemon::OpenConflict> {
    using C = daemon::OpenConflict;
    static constexpr std::string_view name = "OpenConflict";
    static constexpr auto fields = std::tuple{
        required("seq", &C::seq),
        required("time", &C::time),
        required("device_name", &C::device_name),
        optional("copy", &C::copy),
        optional("original", &C::original),
        required("copy_display", &C::copy_display),
        optional("original_display", &C::original_display),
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
        required("id", &D::id),       required("seq", &D::seq),     required("time", &D::time),
        required("device_name", &D::device_name), required("path", &D::path), required("kind", &D::kind),
        required("bytes", &D::bytes), required("files", &D::files), required("folder_gone", &D::folder_gone),
    };
};

template <>
struct Schema<daemon::UndeletedItem> {
    using U = daemon::UndeletedItem;
    static constexpr std::string_view name = "UndeletedItem";
    static constexpr auto fields = std::tuple{
        required("id", &U::id), required("path", &U::path), required("was", &U::was),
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
    static constexpr auto fields = std::tuple{required("name", &E::name), required("badge", &E::badge)};
};

template <>
struct Schema<daemon::Badges> {
    using B = daemon::Badges;
    static constexpr std::string_view name = "Badges";
    static constexpr auto fields =
        std::tuple{required("folder", &B::folder), optional("badge", &B::badge), required("entries", &B::entries)};
};

}  // namespace murla::json
