#include "daemon/request.h"

#include <array>

#include "json/json_writer.h"

namespace murla::daemon {

const char* op_name(const Request& request) {
    static constexpr std::array<const char*, std::variant_size_v<Request>> names = {
        "status",     "subscribe", "sync_now", "pause",        "resume", "conflicts",
        "update_now", "deleted",   "undelete", "sign_in_link", "badges", "watch_badges",
    };
    return names[request.index()];
}

void serialize_request(const Request& request, std::string& out) {
    json::Writer writer(out);
    writer.begin_object().key("op").string(op_name(request));
    if (const auto* deleted = std::get_if<request::Deleted>(&request)) {
        writer.key("days");
        deleted->days ? writer.unsigned_number(*deleted->days) : writer.null();
    } else if (const auto* undelete = std::get_if<request::Undelete>(&request)) {
        writer.key("ids").begin_array();
        for (const std::string& id : undelete->ids) writer.string(id);
        writer.end_array();
    } else if (const auto* badges = std::get_if<request::Badges>(&request)) {
        writer.key("folder").string(badges->folder);
    }
    writer.end_object();
}

}  // namespace murla::daemon
