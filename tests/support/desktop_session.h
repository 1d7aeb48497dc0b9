#pragma once
// A desktop of its own for a test program: an Xvfb server on a free display and `trayer` as the
// notification area, both ended with the session. DISPLAY points at it while the session lives.
// A session that cannot be had throws: a desktop test fails, it never skips.

#include <string>
#include <sys/types.h>

namespace murla::testing {

class DesktopSession {
public:
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    const std::string& display() const { return display_; }

    // Ends the notification area and the X server now, as a desktop that goes away does.
    void end_display();

private:
    pid_t xvfb_ = -1;
    pid_t trayer_ = -1;
    std::string display_;
};

}  // namespace murla::testing
