#pragma once

namespace murla {

// The tray's version, as "--version" prints it and the application is configured with.
inline constexpr const char* tray_version = "0.1.29";

}  // namespace murla
