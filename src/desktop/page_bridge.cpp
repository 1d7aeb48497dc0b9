// The parts of the page's bridge that are plain text work, shared by every web engine.

#include <string>
#include <string_view>

#include "desktop/desktop_app.h"
#include "json/json_escape.h"

namespace murla::desktop {

bool is_own_page(std::string_view uri, std::string_view scheme, std::string_view host) {
    return uri.starts_with(std::string(scheme) + "://" + std::string(host) + "/");
}

bool page_call_allowed(std::string_view webview_label, std::string_view page_uri, std::string_view allowed_label,
                       std::string_view scheme, std::string_view host) {
    return webview_label == allowed_label && is_own_page(page_uri, scheme, host);
}

std::string answer_envelope(std::string_view answer_json) { return "{\"ok\":" + std::string(answer_json) + "}"; }

std::string refusal_envelope(std::string_view text) {
    std::string envelope = "{\"error\":";
    json::append_escaped(envelope, text);
    return envelope + "}";
}

std::string bridge_script(std::string_view handler) {
    return "(() => {\n"
           "  'use strict';\n"
           "  const handler = window.webkit.messageHandlers['" + std::string(handler) + "'];\n"
           "  const post = handler.postMessage.bind(handler);\n"
           "  const parse = JSON.parse;\n"
           "  const stringify = JSON.stringify;\n"
           "  const invoke = (name, args) => {\n"
           "    let text;\n"
           "    try { text = stringify(args === undefined ? {} : args); }\n"
           "    catch (error) { return Promise.reject(String(error)); }\n"
           "    return post({ name: String(name), args: text }).then((reply) => {\n"
           "      const envelope = parse(reply);\n"
           "      if (Object.prototype.hasOwnProperty.call(envelope, 'error')) throw envelope.error;\n"
           "      return envelope.ok;\n"
           "    }, (error) => { throw String(error && error.message !== undefined ? error.message : error); });\n"
           "  };\n"
           "  Object.defineProperty(window, 'murlaInvoke', {\n"
           "    value: Object.freeze(invoke), writable: false, configurable: false, enumerable: false });\n"
           "})();\n";
}

}  // namespace murla::desktop
