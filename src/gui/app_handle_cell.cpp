#include "gui/app_handle_cell.h"

namespace murla::gui {

// Never destroyed: detached threads may read it until the process ends.
AppHandleCell& APP_HANDLE = *new AppHandleCell();

}  // namespace murla::gui
