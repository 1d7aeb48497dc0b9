/*
 * Turns an updater policy into its JSON name, using the record schemas' enum naming.
 */
#include "daemon/update_status.h"

#include "daemon/record_schemas.h"

namespace murla::update {

const char* policy_to_json(Policy policy) { return json::enum_json_name(policy).data(); }

}  // namespace murla::update
