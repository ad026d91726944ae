#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "desktop/platform/locations.hpp"

namespace zantrel::testing {

// Points HOME at a fresh temporary folder (without XDG_CONFIG_HOME) for one test and recomputes the
// locations; puts everything back afterwards.
class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("HOME")) saved_ = old;
        // The desktop folder is looked up under the test's home, never the machine user's.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_config_ = old;
        unsetenv("XDG_CONFIG_HOME");
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zantrel-home-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        setenv("HOME", home_.c_str(), 1);
        reload_locations();
    }

    void TearDown() override {
        if (saved_)
            setenv("HOME", saved_->c_str(), 1);
        else
            unsetenv("HOME");
        if (saved_config_) setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
        reload_locations();
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }

    // A missing file reads as an empty string.
    static std::string read_all(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static void write_all(const std::filesystem::path& p, const std::string& data) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << data;
    }

    std::filesystem::path home_;

private:
    std::optional<std::string> saved_;
    std::optional<std::string> saved_config_;
};

}  // namespace zantrel::testing
