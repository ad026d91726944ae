// The choice among the Wayland keystroke routes, with stand-in routes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "desktop/platform/wayland_keys.hpp"

namespace zantrel {
namespace {

using namespace std::chrono_literals;

// Gives a preset answer and counts how often it was asked. Both fields are public, so a test can
// change the answer between presses and read the count.
struct Route : KeystrokeRoute {
    explicit Route(PasteResult given) : answer(std::move(given)) {}
    // The limit is ignored: these tests cover the choice, not the timing.
    PasteResult press(std::chrono::milliseconds) override {
        ++presses;
        return answer;
    }
    PasteResult answer;
    int presses = 0;
};

PasteResult missing(std::string tool, std::string package = {}) {
    return PasteResult::because(PasteReason::tool_missing, std::move(tool), std::move(package));
}

struct Routes {
    explicit Routes(std::vector<PasteResult> answers) {
        std::vector<std::unique_ptr<KeystrokeRoute>> owned;
        for (auto& answer : answers) {
            owned.push_back(std::make_unique<Route>(std::move(answer)));
            // The cast holds because each element was just made as a Route. The pointer stays good
            // when `owned` grows or is moved from, as the Route itself doesn't move.
            routes.push_back(static_cast<Route*>(owned.back().get()));
        }
        chooser = std::make_unique<KeystrokeChooser>(std::move(owned));
    }
    std::vector<Route*> routes;
    std::unique_ptr<KeystrokeChooser> chooser;
};

TEST(KeystrokeChooser, TheFirstRouteThatWorksIsKeptUntilItFails) {
    Routes r({missing("remote desktop portal"), PasteResult::ok(), PasteResult::ok()});
    EXPECT_TRUE(r.chooser->press(1s).pasted());
    EXPECT_TRUE(r.chooser->press(1s).pasted());
    // The first press asks route 0, which is missing, then route 1, which works; the second goes
    // straight to route 1.
    EXPECT_EQ(r.routes[0]->presses, 1) << "a route that didn't work isn't asked again";
    EXPECT_EQ(r.routes[1]->presses, 2);
    EXPECT_EQ(r.routes[2]->presses, 0);

    // When the kept one fails, the order is tried again in the same paste.
    r.routes[1]->answer = PasteResult::because(PasteReason::tool_failed, "wtype", "wtype");
    // Route 1 fails, so the search starts from the front: route 0 is asked a second time and is
    // still missing, then route 2 works.
    EXPECT_TRUE(r.chooser->press(1s).pasted());
    EXPECT_EQ(r.routes[2]->presses, 1);
    EXPECT_EQ(r.routes[0]->presses, 2);
}

TEST(KeystrokeChooser, WhenNothingWorksTheReasonThatTellsMostIsGiven) {
    const PasteResult refused =
        PasteResult::because(PasteReason::keystroke_refused, "remote desktop portal");
    const PasteResult failed = PasteResult::because(PasteReason::tool_failed, "ydotool", "ydotool");
    struct Case {
        std::vector<PasteResult> answers;
        PasteResult expected;
    };
    // A refusal outranks a failure, and a failure outranks a missing tool even when it comes last.
    // Among missing tools, the first that names a package wins.
    const std::vector<Case> cases{
        {{refused, missing("wtype", "wtype"), failed}, refused},
        {{missing("remote desktop portal"), missing("wtype", "wtype"), failed}, failed},
        // wlroots: no portal back-end has the interface, so wtype is what to install.
        {{missing("remote desktop portal"), missing("wtype", "wtype"),
          missing("ydotool", "ydotool")},
         missing("wtype", "wtype")},
        {{missing("remote desktop portal", "xdg-desktop-portal-gnome"), missing("wtype", "wtype")},
         missing("remote desktop portal", "xdg-desktop-portal-gnome")},
    };
    for (const Case& c : cases) {
        // A new chooser for each case, so no route kept in an earlier one changes the order.
        Routes r(c.answers);
        const PasteResult result = r.chooser->press(1s);
        EXPECT_EQ(result.reason, c.expected.reason) << c.expected.tool;
        EXPECT_EQ(result.tool, c.expected.tool);
        EXPECT_EQ(result.package, c.expected.package);
    }
}

}  // namespace
}  // namespace zantrel
