#include "hub/hub_cell.h"

namespace murla {

HubCell& HUB = *new HubCell();

}  // namespace murla
