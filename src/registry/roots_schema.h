/*
 * Binds the RootEntry and Registry members to their JSON names for the record reader. Every member
 * is marked required, so a record missing any one of them fails to read. "roots" maps onto the
 * vector of entries.
 */
#pragma once
// How "roots.json" is read: its records' members in declaration order, all required.

#include <string_view>
#include <tuple>

#include "json/record_reader.h"
#include "registry/roots_file.h"

namespace murla::json {

template <>
struct Schema<registry::RootEntry> {
    using E = registry::RootEntry;
    static constexpr std::string_view name = "RootEntry";
    static constexpr auto fields = std::tuple{
        required("path", &E::path),
        required("root_id", &E::root_id),
        required("server", &E::server),
        required("added", &E::added),
    };
};

template <>
struct Schema<registry::Registry> {
    using R = registry::Registry;
    static constexpr std::string_view name = "Registry";
    static constexpr auto fields = std::tuple{required("roots", &R::roots)};
};

}  // namespace murla::json
