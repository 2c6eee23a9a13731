#pragma once
// Pieces shared by the SDK tests: a log capture, scene-less nodes released at
// the end of a test, and the casts from handles to their implementations.

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <ox/log.h>
#include <tovra_sdk/handles.h>

#include "graph/node.h"
#include "graph/scene.h"

namespace sdk_test {

namespace impl = ox::tovra_sdk::impl;

// A test with a folder of its own under the system's temporary folder (named
// after the test and the process, so parallel runs do not meet), removed at
// the end; write() puts a file in it, making the folders on its way.
class TempFolderTest : public ::testing::Test {
protected:
    explicit TempFolderTest(const char* prefix)
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              (std::string(prefix) + info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    ~TempFolderTest() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    ox::String write(const std::string& name, const std::string& text)
    {
        const auto path = dir / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return ox::String(path.string().c_str());
    }

    std::filesystem::path dir;
};

// Collects the messages logged during its lifetime, with their levels.
class LogCapture {
public:
    LogCapture()
    {
        ox::flushStartupMessages();
        ox::subscribeLog(this, &LogCapture::receive);
        // The log drops exact repeats; a fresh marker keeps the previous
        // capture's last message from hiding the first one here.
        static int serial = 0;
        ox::logInfo("-- sdk test capture %d --", ++serial);
        clear();
    }
    ~LogCapture() { ox::unsubscribeLog(this); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool has(const std::string& text) const { return count(text) > 0; }
    size_t count(const std::string& text) const
    {
        size_t n = 0;
        for (const std::string& m : messages)
            n += m == text;
        return n;
    }
    bool startsWith(const std::string& prefix) const
    {
        for (const std::string& m : messages)
            if (m.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    bool mentions(const std::string& part) const
    {
        for (const std::string& m : messages)
            if (m.find(part) != std::string::npos)
                return true;
        return false;
    }
    size_t countOf(ox::LogType type) const
    {
        size_t n = 0;
        for (ox::LogType t : types)
            n += t == type;
        return n;
    }
    // The non-empty messages of one level, in order.
    std::vector<std::string> of(ox::LogType type) const
    {
        // A test that emptied messages alone leaves older levels in front.
        const size_t skip = types.size() - messages.size();
        std::vector<std::string> out;
        for (size_t i = 0; i < messages.size(); ++i)
            if (types[skip + i] == type && !messages[i].empty())
                out.push_back(messages[i]);
        return out;
    }
    std::vector<std::string> errors() const { return of(ox::LogType::Error); }
    std::vector<std::string> warnings() const { return of(ox::LogType::Warning); }
    std::vector<std::string> infos() const { return of(ox::LogType::Info); }
    bool quiet() const { return countOf(ox::LogType::Error) == 0 && countOf(ox::LogType::Warning) == 0; }
    void clear()
    {
        messages.clear();
        types.clear();
    }

    // Parallel: the text and the level of each message (clear() empties both).
    std::vector<std::string> messages;
    std::vector<ox::LogType> types;

private:
    static void receive(void* context, ox::LogType type, const char* text)
    {
        auto* self = static_cast<LogCapture*>(context);
        self->messages.emplace_back(text ? text : "");
        self->types.push_back(type);
    }
};

// Nodes made for a test (outside any scene unless one is given), released at
// its end.
class Nodes {
public:
    Nodes() = default;
    Nodes(const Nodes&) = delete;
    Nodes& operator=(const Nodes&) = delete;
    ~Nodes()
    {
        for (impl::Node* n : nodes)
            n->decRef();
    }
    impl::Node* make(const char* name, const char* type = "thing", impl::Scene* scene = nullptr)
    {
        auto* n = new impl::Node(scene, type, name);
        nodes.push_back(n);
        return n;
    }
    impl::Node* node(const char* name, impl::Scene* scene = nullptr) { return make(name, "thing", scene); }

    std::vector<impl::Node*> nodes;
};

inline impl::Scene* implOf(ox::tovra_sdk::Scene& scene)
{
    return static_cast<impl::Scene*>(scene.impl());
}

inline impl::Node* implOf(const ox::tovra_sdk::Node& node)
{
    return static_cast<impl::Node*>(const_cast<ox::tovra_sdk::interfaces::INode*>(node.impl()));
}

// One scene with the built-in types, made once for a test suite and shared
// by its read-only checks.
class CoreSceneSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scene = new ox::tovra_sdk::Scene();
        loaded = implOf(*scene)->loadDefs(ox::String());
    }
    static void TearDownTestSuite()
    {
        delete scene;
        scene = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(loaded); }

    static inline ox::tovra_sdk::Scene* scene = nullptr;
    static inline bool loaded = false;
};

} // namespace sdk_test
