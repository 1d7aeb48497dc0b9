#include "files/undelete.h"

namespace murla::files {

std::string undelete_summary(const daemon::reply::Undeleted&) { return "not built yet"; }
Result<std::string> undelete_blocking(std::string, std::vector<std::string>, const daemon::RequestTiming&) {
    return fail("not built yet");
}

}  // namespace murla::files
