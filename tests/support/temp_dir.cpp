/*
 * Gives each TempDir object a randomly named folder of its own, which its destructor deletes.
 */
#include "support/temp_dir.hpp"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zantrel::test {

TempDir::TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("zantrel-test-" + std::to_string(random()));
        std::error_code ec;
        // An existing folder yields false without an error, so a taken name leads to another draw
        // and is never shared.
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be made");
}

TempDir::~TempDir() {
    // Failures land in ec, since an exception leaving a destructor would end the program.
    std::error_code ec;
    // A test may have taken the write permission away; give it back so removal works.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

}  // namespace zantrel::test
