/*
 * Holds the steps of the desktop shortcut that are shared between systems, plus the making of a
 * Windows link through a given runner. Testing and removing both go through shortcut_path, so an
 * empty name means the same file to each. make_windows_link works on a stage link and moves it
 * into place only after the script has ended with status 0.
 */
#include "desktop/platform/shortcut.hpp"

#include <system_error>

#include "base/atomic_file.hpp"
#include "base/failures.hpp"
#include "base/path_text.hpp"
#include "desktop/platform/launch_texts.hpp"
#include "desktop/platform/locations.hpp"
#include "desktop/platform/shortcut_system.hpp"

namespace zantrel {

namespace fs = std::filesystem;

namespace {

// Runs inside a destructor, where a thrown error could end the program, so the error code is
// dropped.
void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

std::string trim(std::string_view text) {
    constexpr std::string_view SPACE = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(SPACE);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(SPACE) - first + 1));
}

}  // namespace

fs::path shortcut_path(const std::string& name) {
    return desktop_dir() / text_path(name.empty() ? default_shortcut_name() : name);
}

bool has_desktop_shortcut(const std::string& name) {
    std::error_code ec;
    // The link's own status: a link whose target is gone is still a shortcut to replace or remove.
    return fs::symlink_status(shortcut_path(name), ec).type() != fs::file_type::not_found && !ec;
}

void remove_desktop_shortcut(const std::string& name) {
    const fs::path link = shortcut_path(name);
    std::error_code ec;
    fs::remove(link, ec);
    if (ec) throw filesystem_failure(ec, link);
}

std::string shortcut_failure_text(const std::exception& failure) {
    const auto* child = dynamic_cast<const ChildProcessError*>(&failure);
    // A time-out keeps its own message, since partial error output need not mention the limit.
    if (child && !child->timed_out()) {
        std::string text = trim(child->error_output());
        return text.empty() ? trim(child->what()) : text;
    }
    return failure.what();
}

fs::path make_windows_link(const WindowsLinkJob& job, ProcessRunner& runner) {
    // The script and the stage link never outlive this call, whatever happens.
    struct Cleanup {
        // Only a reference is held, which is enough because `job` outlives the call. After a
        // successful rename the stage path is already gone, and removing it does nothing.
        const WindowsLinkJob& job;
        ~Cleanup() {
            remove_quietly(job.script);
            remove_quietly(job.stage);
        }
    } cleanup{job};

    write_file_atomic(job.script, utf16le_with_bom(job.script_text));
    ProcessRequest request;
    request.program = path_text(job.powershell);
    request.args = shortcut_script_arguments(path_text(job.script));
    request.capture = true;
    request.limit = job.limit;
    ProcessResult result = runner.run(request);
    // Must come before the check, which copies this text into the exception.
    result.error_output = console_output_text(result.error_output);
    check_exit_status(request, result);

    std::error_code ec;
    // Replaces an existing link in one step; a failure before this point leaves the old one
    // untouched.
    fs::rename(job.stage, job.link, ec);
    if (ec) throw filesystem_failure(ec, job.link);
    return job.link;
}

}  // namespace zantrel
