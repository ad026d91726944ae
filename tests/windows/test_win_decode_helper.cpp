// The decode helper's job object under Windows (Wine): the limits the helper runs under, as
// it sees them itself, and what happens when a stand-in exceeds each.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <sstream>
#include <string>

#include "desktop/platform/decode_helper.hpp"
#include "support/temp_dir.hpp"
#include "windows/win_test_support.hpp"

namespace zantrel::testing {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

constexpr DecodeLimits ROOMY{DECODE_LIMITS.memory_bytes, 120s, 120000ms};

// Wine puts the helper in its job and ends the job with its last handle, but keeps none of the
// job's limits: it reports them as zero and enforces neither memory nor CPU time. There the
// wall limit is what ends a helper.
bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class WindowsDecodeHelper : public ::testing::Test {
protected:
    DecodeRequest standin(const std::string& mode, const DecodeLimits& limits) {
        write_file(dir / "mode", mode + "\n");
        DecodeRequest request =
            DecodeRequest::of(dir / "mode", DecodeOutput::clipboard_dib, 0, limits);
        request.program = program_dir() / ZANTREL_DECODE_STANDIN;
        return request;
    }
    std::string output(const DecodeRequest& request) {
        DecodeHelper helper(request);
        std::string out;
        char piece[4096];
        while (const std::size_t got = helper.read_some(piece, sizeof piece))
            out.append(piece, got);
        helper.finish();
        return out;
    }
    DecodeFailed::Why failure(const DecodeRequest& request) {
        try {
            output(request);
        } catch (const DecodeFailed& failed) {
            return failed.why();
        }
        ADD_FAILURE() << "the stand-in ended well";
        return DecodeFailed::Why::not_started;
    }

    TempDir dir;
};

TEST_F(WindowsDecodeHelper, RunsInAJobWithItsLimits) {
    const std::string seen = output(standin("job", DECODE_LIMITS));
    SCOPED_TRACE(seen);
    std::istringstream text(seen);
    std::string name;
    unsigned long long in_job = 0, flags = 0, memory = 0, processes = 0;
    long long cpu = 0;
    text >> name >> in_job >> name >> flags >> name >> memory >> name >> cpu >> name >> processes;
    EXPECT_EQ(in_job, 1U);
    if (under_wine()) GTEST_SKIP() << "Wine keeps no job limits; it reported: " << seen;
    for (const unsigned long long flag :
         {JOB_OBJECT_LIMIT_PROCESS_MEMORY, JOB_OBJECT_LIMIT_PROCESS_TIME,
          JOB_OBJECT_LIMIT_ACTIVE_PROCESS, JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE})
        EXPECT_NE(flags & flag, 0U) << flag;
    EXPECT_EQ(memory, DECODE_LIMITS.memory_bytes);
    EXPECT_EQ(cpu, DECODE_LIMITS.cpu.count() * 10'000'000LL);
    EXPECT_EQ(processes, 1U);
}

TEST_F(WindowsDecodeHelper, InheritsNoHandleOfTheApplication) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE event = CreateEventW(&inherit, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    const auto value = reinterpret_cast<std::uintptr_t>(event);
    EXPECT_EQ(output(standin("handle " + std::to_string(value), ROOMY)), "absent\n");
    CloseHandle(event);
}

TEST_F(WindowsDecodeHelper, AStandInBeyondItsWallTimeIsEnded) {
    EXPECT_EQ(failure(standin("sleep", {ROOMY.memory_bytes, ROOMY.cpu, 500ms})),
              DecodeFailed::Why::timed_out);
}

TEST_F(WindowsDecodeHelper, AStandInBeyondItsCpuTimeIsEnded) {
    if (under_wine()) {
        // Only the wall limit ends it there.
        EXPECT_EQ(failure(standin("spin", {ROOMY.memory_bytes, 1s, 3000ms})),
                  DecodeFailed::Why::timed_out);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failure(standin("spin", {ROOMY.memory_bytes, 1s, ROOMY.wall})),
              DecodeFailed::Why::ended);
    EXPECT_LT(std::chrono::steady_clock::now() - start, ROOMY.wall / 2);
}

TEST_F(WindowsDecodeHelper, AStandInBeyondItsMemoryIsRefusedIt) {
    if (under_wine()) GTEST_SKIP() << "Wine enforces no job memory limit";
    EXPECT_EQ(failure(standin("allocate", {256u << 20, ROOMY.cpu, ROOMY.wall})),
              DecodeFailed::Why::unreadable);
}

}  // namespace
}  // namespace zantrel::testing
