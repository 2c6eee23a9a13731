#pragma once
// A test of the render command run in-process: a scratch folder of its own
// (named after the test, removed afterwards) and the progress written as to a
// file, not a terminal.

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "render_command.h"

namespace command_test {

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        dir = std::filesystem::temp_directory_path() / ("tovra_command_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        tovra_render::setTerminalOverride(false);
    }
    void TearDown() override
    {
        tovra_render::setTerminalOverride(std::nullopt);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // The command on these arguments, its output kept in `out` and `err`.
    int run(std::vector<std::string> args)
    {
        std::vector<char*> argv{const_cast<char*>("tovra-render")};
        for (std::string& a : args)
            argv.push_back(a.data());
        out.str(std::string());
        err.str(std::string());
        return tovra_render::renderCommand(int(argv.size()), argv.data(), out, err);
    }

    std::filesystem::path dir;
    std::ostringstream out;
    std::ostringstream err;
};

} // namespace command_test
