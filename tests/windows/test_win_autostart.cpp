// Start at sign-in on Windows: the Run-key value, checked with the system's own reg.exe.
#include <gtest/gtest.h>

#include <string>

#include "desktop/platform/autostart.hpp"
#include "desktop/platform/process.hpp"
#include "windows/win_test_support.hpp"

namespace zantrel::testing {
namespace {

ProcessResult reg_query() {
    ProcessRequest request;
    request.program = "reg";
    request.args = {"query", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "/v",
                    "Zantrel"};
    request.capture = true;
    return run_process(request);
}

TEST(WindowsAutostart, TheRunValueIsSetReadBackAndRemoved) {
    set_autostart(true);
    const std::string command = autostart_command();
    EXPECT_EQ(read_autostart(), command);
    EXPECT_NE(command.find("windows_system_tests.exe"), std::string::npos) << command;

    const ProcessResult shown = reg_query();
    EXPECT_EQ(shown.exit_status, 0) << shown.error_output;
    EXPECT_NE(shown.output.find("REG_SZ"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find(command), std::string::npos) << shown.output;

    set_autostart(false);
    EXPECT_EQ(read_autostart(), "");
    EXPECT_NE(reg_query().exit_status, 0);
    // Turning it off again is no failure.
    EXPECT_NO_THROW(set_autostart(false));
}

}  // namespace
}  // namespace zantrel::testing
