// Screenshots of the page for people to look at, and its redraw figures.
//
//     page_shots [folder]        (default: page-shots)
//
// Opens the page in the web view with realistic data (three roots, one with a long path, open
// conflicts, deleted items, a notice) on a private X server, and writes one PNG of every tab in
// the light and the dark colour scheme. Then loads 100 roots of 100 recent changes each and
// measures, in the page, what a poll costs that changes nothing and one that changes one root.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "page/page_harness.h"

using namespace murla::test;
using namespace std::chrono_literals;

namespace {

bool shoot_tabs(const std::string& folder, bool dark) {
    Json state = load_fixture("three_roots.json");
    state["notice"] = Json::array({2, "Copied /home/ana/Documents/archive/old"});
    PageHarness page(state, PageOptions{.dark = dark, .width = 780, .height = 560});
    page.on("deleted", [](const Json& args, std::shared_ptr<PageReply> reply) {
        reply->answer((args["rootId"] == "7f3a9c2e41d84b0f" ? deleted_list(240) : deleted_list(4, 900)).dump());
    });
    if (!page.open()) return false;
    const std::string scheme = dark ? "dark" : "light";
    for (std::string tab : {"status", "recent", "problems", "conflicts", "deleted", "settings"}) {
        page.run("document.querySelector('#tabs button[data-tab=\"" + tab + "\"]').click()");
        if (tab == "conflicts") {
            page.run("[...document.querySelectorAll('#content button')].find((b) => b.textContent === 'Keep the copy…').click()");
        }
        if (tab == "deleted") {
            page.wait_until([&] { return page.eval("document.querySelectorAll('#content tr').length").get<int>() > 0; });
            page.run("document.querySelectorAll('#content td.pick input')[1].click();"
                     "document.querySelectorAll('#content td.pick input')[2].click();");
        }
        page.pump(300ms);
        std::string path = folder + "/" + tab + "-" + scheme + ".png";
        if (!page.screenshot(path)) return false;
        std::printf("wrote %s\n", path.c_str());
    }
    std::printf("refusals of the page's policy (%s): %d\n", scheme.c_str(), page.policy_violations());
    return true;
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
        if (!shoot_tabs(folder, dark)) {
            std::fprintf(stderr, "page_shots: the page did not load or a screenshot failed\n");
            return 1;
        }
    }
    measure_redraws("status");
    measure_redraws("recent");
    return 0;
}
