/*
 * Builds the application context from build-time configuration and turns it into the desktop
 * shell's setup. build_app_context fills the shell config, the package identity and the default
 * window icons, and takes ownership of the page assets. desktop_setup then hands the shell lambdas
 * that reach those assets through a raw pointer, so the context, and its assets, must stay in
 * place while the shell runs.
 */
#include "gui/app_context.h"

#include <charconv>

#include "config/app_identity.h"
#include "gui/app_icon_images.h"

namespace murla::gui {
namespace {

// Reads one version component: digits only, with no leading zero unless it is exactly "0", and the
// whole text consumed. So "", "01" and "2a" give nothing, and so does a value beyond 64 bits.
std::optional<std::uint64_t> number(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Joins the directives as "name sources" pairs separated by "; " with no trailing separator:
// directives a with x and b with y give "a x; b y".
std::string policy_text() {
    std::string policy;
    for (const auto& directive : config::content_security_policy) {
        if (!policy.empty()) policy += "; ";
        policy.append(directive.name).append(" ").append(directive.sources);
    }
    return policy;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    // The build is cut off before the pre-release, so a '-' inside the build stays in it:
    // "1.2.3-rc.1+abc-d" gives build "abc-d" and pre-release "rc.1".
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        if (version.build.empty()) return std::nullopt;
        text = text.substr(0, plus);
    }
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(text.substr(dash + 1));
        if (version.pre_release.empty()) return std::nullopt;
        text = text.substr(0, dash);
    }
    const auto first = text.find('.');
    const auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto major = number(text.substr(0, first));
    const auto minor = number(text.substr(first + 1, second - first - 1));
    const auto patch = number(text.substr(second + 1));
    if (!major || !minor || !patch) return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

AppContext build_app_context(PageAssets assets) {
    AppContext context;
    context.config.product_name = std::string(config::product_name);
    context.config.version = std::string(config::version_text);
    context.config.identifier = std::string(config::identifier);
    context.config.content_security_policy = policy_text();
    context.config.page_folder = std::string(config::page_folder);
    for (const auto icon : config::bundle_icons) context.config.bundle_icons.emplace_back(icon);

    context.assets = std::make_unique<PageAssets>(std::move(assets));

    for (const int size : window_icon_sizes) {
        context.default_window_icons.push_back(app_icon_image(status::Light::NotRunning, size));
    }

    context.package.name = std::string(config::product_name);
    // A configured version that does not parse falls back to 0.0.0 with empty pre-release and
    // build.
    context.package.version = parse_semantic_version(config::version_text).value_or(SemanticVersion{});
    context.package.authors = std::string(config::authors);
    context.package.description = std::string(config::description);
    context.package.package_name = std::string(config::package_name);

    context.page_api_scripts.push_back(desktop::bridge_script(desktop::page_call_handler));
    context.config_folder = MURLA_CONFIG_FOLDER;
    return context;
}

desktop::AppSetup desktop_setup(const AppContext& context, desktop::PageCallHandler on_call) {
    desktop::AppSetup setup;
    setup.scheme = std::string(config::page_scheme);
    setup.host = std::string(config::page_host);
    const PageAssets* assets = context.assets.get();  // the context outlives the shell
    setup.pages.get_asset = [assets](std::string_view path) { return assets->get_asset(path); };
    setup.pages.content_security_policy = [assets](std::string_view path) {
        return content_security_policy_for(*assets, path);
    };
    setup.on_call = std::move(on_call);
    setup.call_label = context.access.window_label;
    // The icons and page scripts are copied into the setup, so later changes to the context do not
    // reach the shell.
    setup.default_icons = context.default_window_icons;
    setup.page_scripts = context.page_api_scripts;
    return setup;
}

}  // namespace murla::gui
