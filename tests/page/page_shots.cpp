// Screenshots of the page for people to look at, and its redraw figures.
//
//     page_shots [folder]        (default: page-shots)
//
// Opens the page in the web view with realistic data (three roots, one with a long path, open
// conflicts, deleted items, a notice) on a private X server, and writes one PNG of every tab in
// the light and the dark colour scheme: at the ordinary size (780 x 560) and the smallest
// (480 x 320), and with names of 160 letters at both. Then the tray's menu, light and dark.
// Then loads 100 roots of 100 recent changes each and measures, in the page, what a poll costs
// that changes nothing and one that changes one root.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "page/menu_shot.h"
#include "page/page_harness.h"

using namespace murla::test;
using namespace std::chrono_literals;

namespace {

// One window of the page: a state, a size and a scheme; each tab is written as
// "{set}-{tab}-{scheme}.png".
struct ShotSet {
    std::string name;
    Json state;
    int width = 780;
    int height = 560;
    // The deleted list of a root.
    std::function<Json(const std::string& root_id)> deleted;
    // The whole page rather than what the window shows.
    bool whole_page = false;
};

bool shoot_tabs(const std::string& folder, const ShotSet& set, bool dark) {
    PageHarness page(set.state, PageOptions{.dark = dark, .width = set.width, .height = set.height});
    page.on("deleted", [&set](const Json& args, std::shared_ptr<PageReply> reply) {
        reply->answer(set.deleted(args["rootId"].get<std::string>()).dump());
    });
    if (!page.open()) return false;
    const std::string scheme = dark ? "dark" : "light";
    for (std::string tab : {"status", "recent", "problems", "conflicts", "deleted", "settings"}) {
        page.run("document.querySelector('#tabs button[data-tab=\"" + tab + "\"]').click()");
        if (tab == "status") {
            page.run("const forget = [...document.querySelectorAll('#content button')].find((b) => b.textContent === 'Forget…');"
                     "if (forget) forget.click();");
        }
        if (tab == "conflicts") {
            page.run("[...document.querySelectorAll('#content button')].find((b) => b.textContent === 'Keep the copy…').click()");
        }
        if (tab == "deleted") {
            page.wait_until([&] { return page.eval("document.querySelectorAll('#content tr').length").get<int>() > 0; });
            page.run("document.querySelectorAll('#content td.pick input')[1].click();"
                     "document.querySelectorAll('#content td.pick input')[2].click();");
        }
        page.pump(300ms);
        std::string path = folder + "/" + set.name + "-" + tab + "-" + scheme + ".png";
        if (!page.screenshot(path, set.whole_page)) return false;
        std::printf("wrote %s\n", path.c_str());
    }
    std::printf("refusals of the page's policy (%s, %s): %d\n", set.name.c_str(), scheme.c_str(),
                page.policy_violations());
    return true;
}

std::vector<ShotSet> shot_sets() {
    Json three = load_fixture("three_roots.json");
    three["notice"] = Json::array({2, "Copied /home/ana/Documents/archive/old"});
    auto three_deleted = [](const std::string& root_id) {
        return root_id == "7f3a9c2e41d84b0f" ? deleted_list(240) : deleted_list(4, 900);
    };
    auto long_deleted = [](const std::string&) {
        Json list = deleted_list(4);
        list["items"][0]["path"] = "photos/" + std::string(150, 'q') + ".jpg";
        list["items"][1]["device_name"] = std::string(80, 'd');
        return list;
    };
    return {
        {"ordinary", three, 780, 560, three_deleted},
        {"small", three, 480, 320, three_deleted},
        {"long-names", long_names_snapshot(), 780, 560, long_deleted, true},
        {"long-names-small", long_names_snapshot(), 480, 320, long_deleted, true},
    };
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// For polls that change one root: how long the bridge's parse of the answer takes, how long the
// page then takes to compare and draw (the DOM), and the layout that follows.
void measure_redraws(const std::string& tab) {
    PageOptions options;
    options.time_parses = true;
    PageHarness page(big_snapshot(100, 100), options);
    if (!page.open()) return;
    page.run("document.querySelector('#tabs button[data-tab=\"" + tab + "\"]').click();"
             "window.__drawn = []; window.__mutations = 0;"
             "new MutationObserver((m) => { window.__mutations += m.length;"
             "  const built = performance.now(); document.body.offsetHeight;"
             "  window.__drawn.push([built, performance.now()]); })"
             ".observe(document.body, {subtree: true, childList: true, characterData: true, attributes: true});");
    for (int i = 0; i < 3; ++i) {
        page.snapshot()["now"] = page.snapshot()["now"].get<int64_t>() + 1;
        page.wait_for_poll();
    }
    int unchanged_mutations = page.eval("window.__mutations").get<int>();
    std::vector<double> parse, drawn, laid;
    for (int i = 0; i < 10; ++i) {
        page.run("window.__drawn = []");
        page.snapshot()["roots"][(i * 37) % 100]["headline"] = "synced at 15:" + std::to_string(10 + i);
        page.wait_for_poll();
        page.wait_until([&] { return page.eval("window.__drawn.length").get<int>() > 0; }, 10s);
        // The parse that led to the drawing is the last one that began before it.
        Json times = page.eval("(() => { const d = window.__drawn[0]; if (!d) return null;"
                               " const p = window.__murlaParses.filter((t) => t[0] < d[0]).pop();"
                               " return [p[1] - p[0], d[0] - p[1], d[1] - d[0]]; })()");
        if (!times.is_array()) continue;
        parse.push_back(times[0].get<double>());
        drawn.push_back(times[1].get<double>());
        laid.push_back(times[2].get<double>());
    }
    if (drawn.empty()) {
        std::printf("%s: no redraw measured\n", tab.c_str());
        return;
    }
    std::printf("%-8s 100 roots x 100 recent: unchanged poll: %d DOM mutations; one root changed: the bridge's "
                "parse %.1f ms, compare and draw %.1f ms median (max %.1f), layout %.1f ms median (max %.1f)\n",
                tab.c_str(), unchanged_mutations, median(parse), median(drawn),
                *std::max_element(drawn.begin(), drawn.end()), median(laid), *std::max_element(laid.begin(), laid.end()));
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : "page-shots";
    std::filesystem::create_directories(folder);
    if (auto failed = start_test_display(); !failed.empty()) {
        std::fprintf(stderr, "page_shots: %s\n", failed.c_str());
        return 1;
    }
    for (bool dark : {false, true}) {
        if (getenv("MURLA_SHOTS_SKIP")) break;
        for (const ShotSet& set : shot_sets()) {
            if (!shoot_tabs(folder, set, dark)) {
                std::fprintf(stderr, "page_shots: the page did not load or a screenshot failed\n");
                return 1;
            }
        }
        // The menu with the desktop's preference as the tray applies it.
        const std::string path = folder + "/menu-" + (dark ? "dark" : "light") + ".png";
        if (MenuLook look = shoot_tray_menu(dark, path); !look.error.empty()) {
            std::fprintf(stderr, "page_shots: the menu: %s\n", look.error.c_str());
            return 1;
        }
        std::printf("wrote %s\n", path.c_str());
    }
    measure_redraws("status");
    measure_redraws("recent");
    return 0;
}
