#pragma once

// Stored photos are decoded in a helper program (`zantrel-decode`, beside the application)
// that runs under hard limits: whatever a photo does to the decoders, it does it there, and
// the application only ever sees the helper's finished output or its failure.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

namespace zantrel {

// What the helper makes of the photo.
enum class DecodeOutput {
    clipboard_png,  // the clipboard's PNG (Linux, macOS)
    clipboard_dib,  // an 8-byte little-endian size, then the packed DIB (Windows)
    thumbnail,      // "ZTH1", width and height (4 bytes each, little-endian), ARGB32 rows
};

// The limits the system enforces on one helper run. The figures and their reasons are in
// docs/how-it-works.md.
struct DecodeLimits {
    std::uint64_t memory_bytes;      // heap and private mappings (RLIMIT_DATA, the job's limit)
    std::chrono::seconds cpu;        // CPU time of all its threads together
    std::chrono::milliseconds wall;  // how long the caller waits for its output and its end
};

// Memory: the largest accepted photo (80 MP) at Qt's widest decoded form (8 bytes a pixel,
// 610 MiB) beside its 8-bit copy (305 MiB), with the libraries' own; the thumbnail of an 80-MP
// 16-bit PNG peaks at 1.2 GiB today. CPU: an 80-MP paste takes about 2.5 s of it. Wall: what
// a paste may hold the paste lock for. The figures and their reasons are in
// docs/how-it-works.md.
inline constexpr DecodeLimits DECODE_LIMITS{std::uint64_t{1536} << 20, std::chrono::seconds{40},
                                            std::chrono::milliseconds{20000}};

// The helper's exit statuses besides 0.
inline constexpr int DECODE_EXIT_UNREADABLE = 1;     // the photo can't be read or decoded
inline constexpr int DECODE_EXIT_OUT_OF_MEMORY = 2;  // it needed more than the memory limit
inline constexpr int DECODE_EXIT_USAGE = 64;         // called with words it doesn't know

// A helper run that gave no usable result.
class DecodeFailed : public std::runtime_error {
public:
    enum class Why {
        not_started,  // the helper program is missing or couldn't be started
        unreadable,   // it ended with a failure status (the photo, or its memory limit)
        ended,        // it ended by a signal or an exception: a crash, or its CPU limit
        timed_out,    // still running at the wall limit; it has been ended
        bad_output,   // its output isn't what was asked for
    };
    DecodeFailed(Why why, const std::string& message) : std::runtime_error(message), why_(why) {}
    Why why() const noexcept { return why_; }

private:
    Why why_;
};

struct DecodeRequest {
    std::filesystem::path photo;
    DecodeOutput output = DecodeOutput::clipboard_png;
    int side = 0;  // the thumbnail's side
    DecodeLimits limits = DECODE_LIMITS;
    // The program to run; empty for the installed helper. Tests put stand-ins here.
    std::filesystem::path program;

    static DecodeRequest of(std::filesystem::path photo, DecodeOutput output, int side = 0,
                            const DecodeLimits& limits = DECODE_LIMITS) {
        DecodeRequest request;
        request.photo = std::move(photo);
        request.output = output;
        request.side = side;
        request.limits = limits;
        return request;
    }
};

// False in the sanitizer builds, whose shadow memory no memory limit admits: their helpers
// run with the CPU and wall limits only.
bool decode_memory_limit_enforced();

// The installed helper: beside the running program, or one folder up in a build tree (the
// tests run from tests/). decode_helper_beside is the same for a program in `program_dir`.
std::filesystem::path decode_helper_program();
std::filesystem::path decode_helper_beside(const std::filesystem::path& program_dir);

// The helper's words for a request, after the program.
std::vector<std::string> decode_helper_args(const DecodeRequest& request);

// One running helper. It is started with the photo as its standard input (on Windows, by
// name), no other inherited descriptor or handle, a bare environment, and the limits set
// before its first instruction runs. Destroying it ends the helper if it still runs.
class DecodeHelper {
public:
    // Throws DecodeFailed (not_started) when the program can't be started, and OsError when
    // the photo can't be opened.
    explicit DecodeHelper(const DecodeRequest& request);
    ~DecodeHelper();
    DecodeHelper(const DecodeHelper&) = delete;
    DecodeHelper& operator=(const DecodeHelper&) = delete;

    // Up to `size` bytes of the output, waiting for at least one; 0 once the output ended.
    // Throws DecodeFailed (timed_out) at the wall limit, after ending the helper.
    std::size_t read_some(char* out, std::size_t size);
    // Exactly `size` bytes; DecodeFailed (bad_output) when the output ends first.
    void read_exactly(char* out, std::size_t size);
    // Waits for the helper's end within the wall limit; DecodeFailed unless it succeeded.
    // Output not read by then counts as bad output.
    void finish();

    struct System;

private:
    std::unique_ptr<System> system_;
};

// The clipboard's PNG made by the helper, in one string; DecodeFailed or OsError as for
// DecodeHelper.
std::string decode_clipboard_png(const std::filesystem::path& photo);

// The thumbnail made by the helper; a null image on any failure, which the row shows as
// its placeholder.
QImage decode_thumbnail(const std::filesystem::path& photo, int side,
                        const DecodeLimits& limits = DECODE_LIMITS);

}  // namespace zantrel
