#include <gtest/gtest.h>

#include "page/page_harness.h"

namespace murla::test {
namespace {

class PageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string failed = start_test_display();
        ASSERT_EQ(failed, "") << "the page tests need a display";
    }
};

TEST_F(PageTest, Smoke) {
    PageHarness page(load_fixture("three_roots.json"));
    ASSERT_TRUE(page.open());
    EXPECT_EQ(page.eval("document.getElementById('overall-text').textContent"), "Murla: not running");
    page.wait_for_poll();
    std::cerr << page.console_text() << "\n";
    page.run("document.body.setAttribute('style', 'color: red');  const s = document.createElement('script'); s.textContent='1'; document.body.append(s);");
    page.pump(std::chrono::milliseconds(300));
    std::cerr << page.console_text() << "\n" << page.refused_lines() << " " << page.policy_violations() << "\n";
}

}  // namespace
}  // namespace murla::test
