// The headless development server: started as other tests and benchmarks start it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/loopback_client.hpp"
#include "support/temp_dir.hpp"
#include "test_http_replies.hpp"

namespace zantrel::test {
namespace {

// The tool as a child process with its stdin and stdout on pipes.
class Tool {
public:
    // Two pipes join parent and child: "in" feeds the child's stdin, "out" carries its stdout. The
    // program path is relative, so the tests must run from the folder that holds the tool. If
    // execv fails, the child leaves with 127, which wait() hands back like any other status.
    explicit Tool(std::vector<std::string> args) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            // After dup2 the child needs none of the four originals. Were in[1] left open here,
            // the child would hold a writer to its own stdin and never see the input end.
            for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
            std::vector<char*> argv;
            std::string program = "./zantrel-photo-server";
            argv.push_back(program.data());
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = ::fdopen(out[0], "r");
    }
    // pid_ is still positive only when the test didn't reach wait(), for example after an
    // exception, so a running server is killed and reaped here.
    ~Tool() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        close_stdin();
        if (stdout_) std::fclose(stdout_);
    }

    std::string line() {
        char buffer[256] = {};
        return std::fgets(buffer, sizeof buffer, stdout_) ? buffer : "";
    }
    // The -1 makes a second call harmless, since the destructor calls this again after a test has
    // already closed the pipe.
    void close_stdin() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }
    // Call it only before wait(): afterwards pid_ is -1, which kill() takes as every process the
    // caller may signal.
    void signal(int sig) { ::kill(pid_, sig); }
    // The exit status, or -1 when it ended otherwise.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // The system may give a reaped pid to another process, so it is forgotten here and the
        // destructor won't kill it.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::FILE* stdout_ = nullptr;
};

std::uint16_t port_from(const std::string& line) {
    EXPECT_EQ(line.rfind("PORT ", 0), 0u) << line;
    EXPECT_EQ(line.back(), '\n');
    // "PORT 40123\n" leaves "40123\n" after the five-character prefix, and stoi stops at the
    // newline.
    return static_cast<std::uint16_t>(std::stoi(line.substr(5)));
}

TEST(PhotoServerTool, ServesUntilItsInputEndsOrASignalComes) {
    TempDir dir;
    std::filesystem::create_directory(dir / "web");
    std::FILE* f = std::fopen((dir / "web" / "style.css").c_str(), "w");
    std::fputs("b{}", f);
    std::fclose(f);
    const std::vector<std::string> args = {"--port",
                                           "0",
                                           "--folder",
                                           (dir / "p").string(),
                                           "--token",
                                           "t",
                                           "--web",
                                           (dir / "web").string(),
                                           "--header-timeout-ms",
                                           "500",
                                           "--body-timeout-ms",
                                           "500",
                                           "--host",
                                           "127.0.0.1"};
    {
        Tool tool(args);
        std::uint16_t port = port_from(tool.line());
        std::string got = mask_date(exchange(port, "GET /style.css HTTP/1.0\r\n\r\n"));
        EXPECT_EQ(got.substr(0, 15), "HTTP/1.0 200 OK");
        // Seven characters are the end of the headers (4) plus the whole file (3), so nothing may
        // come before or after "b{}" in the body.
        EXPECT_EQ(got.substr(got.size() - 7), "\r\n\r\nb{}");
        EXPECT_EQ(mask_date(exchange(port, "GET /nothing HTTP/1.0\r\n\r\n")),
                  standard_error("404 Not Found"));
        tool.close_stdin();
        EXPECT_EQ(tool.wait(), 0);
    }
    // Each signal needs its own process. The port line is read first, so the signal comes after
    // the tool has announced itself; a tool killed by the signal would give -1 instead of 0.
    for (int sig : {SIGTERM, SIGINT}) {
        Tool tool(args);
        port_from(tool.line());
        tool.signal(sig);
        EXPECT_EQ(tool.wait(), 0) << sig;
    }
}

TEST(PhotoServerTool, RefusesIncompleteArguments) {
    Tool missing({"--port", "0", "--folder", "x"});
    EXPECT_EQ(missing.wait(), 2);
    // The arguments are complete this time, but 70000 is above 65535, the highest port.
    Tool bad_port({"--port", "70000", "--folder", "x", "--token", "t"});
    EXPECT_EQ(bad_port.wait(), 2);
}

}  // namespace
}  // namespace zantrel::test
