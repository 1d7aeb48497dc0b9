#pragma once
// A call from the window's page to a named native command, as the web view's bridge hands it to
// the tray and the tray answers it. The bridge and the command dispatcher meet only here.

#include <functional>
#include <memory>
#include <string>

namespace murla::desktop {

// Where the answer to one call goes. Exactly one of the two is called, once, from any thread; the
// bridge carries the answer to the page on the main thread, and drops it when the page is gone:
// its window closed, or the view holds another page since the call was made.
class PageResponder {
public:
    // What became of the answer: true when it was handed to the page that made the call, false
    // when that page was gone.
    using Delivered = std::function<void(bool handed)>;

    virtual ~PageResponder() = default;
    // The command's answer as JSON text: null, a JSON text or a JSON object.
    virtual void answer(std::string json) = 0;
    // The call's refusal: a text for people.
    virtual void refuse(std::string text) = 0;
    // Asks to be told what became of the answer, once it has gone: on the main thread for the
    // bridge. Given before `answer` or `refuse`, on the thread that then answers.
    virtual void report_delivery(Delivered report) = 0;
};

// Takes one call: the command's name, its arguments as the JSON text of one object, and where the
// answer goes. Returns at once; the answer may come later, from another thread.
using PageCallHandler =
    std::function<void(std::string name, std::string args_json, std::shared_ptr<PageResponder> responder)>;

}  // namespace murla::desktop
