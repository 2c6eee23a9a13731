#pragma once
// Helpers shared by the core tests: a scratch folder made by the test, small
// file helpers, scoped environment and working folder, and a log recorder.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <ox/log.h>

namespace ox::test {

// A fresh folder under /tmp, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string tmpl = "/tmp/tovra_test_XXXXXX";
        if (::mkdtemp(tmpl.data()))
            m_path = tmpl;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

private:
    std::string m_path;
};

inline void writeText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets (or, with nullopt, removes) an environment variable for one scope.
class ScopedEnv {
public:
    // Leaves the variable as it is now, to restore it at the end.
    explicit ScopedEnv(const char* name) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
    }
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Runs a scope in another current directory.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir) : m_old(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~ScopedCwd()
    {
        std::error_code ec;
        std::filesystem::current_path(m_old, ec);
    }

private:
    std::filesystem::path m_old;
};

// Records what is logged while it lives.
class LogRecorder {
public:
    LogRecorder()
    {
        ox::subscribeLog(this, &LogRecorder::onLog);
        ox::flushStartupMessages();
        messages.clear();
    }
    ~LogRecorder() { ox::unsubscribeLog(this); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    bool contains(ox::LogType type, const std::string& text) const
    {
        for (const auto& m : messages)
            if (m.first == type && m.second == text)
                return true;
        return false;
    }

    // The texts of one type, in the order logged.
    std::vector<std::string> texts(ox::LogType type) const
    {
        std::vector<std::string> out;
        for (const auto& m : messages)
            if (m.first == type)
                out.push_back(m.second);
        return out;
    }

    std::vector<std::pair<ox::LogType, std::string>> messages;

private:
    static void onLog(void* context, ox::LogType type, const char* text)
    {
        static_cast<LogRecorder*>(context)->messages.emplace_back(type, text);
    }
};

} // namespace ox::test
