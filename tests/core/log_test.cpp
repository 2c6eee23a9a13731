// The process-wide log. Every test starts from an unflushed log with an empty
// start-up buffer and cleared repeat memory, and puts the previous state back,
// so the tests do not depend on their order or on other suites' logging.

#include <ox/log.h>

#include "../../core/src/load_time.h"

#include <gtest/gtest.h>

#include <regex>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using ox::LogType;

namespace {

struct Message {
    LogType type;
    std::string text;
    bool operator==(const Message& o) const { return type == o.type && text == o.text; }
};

// GoogleTest finds this overload through the argument's namespace and uses it to show messages in
// failure output, for example 'A' with its type number in front.
void PrintTo(const Message& m, std::ostream* os) { *os << static_cast<int>(m.type) << ":" << m.text; }

// Records what the log delivers. The log passes back the context pointer given at subscription, so
// one static callback serves any number of sinks; the text is copied into a std::string and does
// not depend on the log's memory afterwards.
struct Sink {
    std::vector<Message> got;
    static void callback(void* context, LogType type, const char* text)
    {
        static_cast<Sink*>(context)->got.push_back({type, text});
    }
};

// Fixture that borrows the process-wide log for one test. The sinks a and b are members, and the
// log holds their addresses while they are subscribed, so they must leave the subscriber table
// before the fixture is destroyed.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tables = ox::impl::loadTimeTables();
        ASSERT_NE(m_tables, nullptr);
        {
            // The inner block releases the lock before the calls into the log below; logLock is a
            // plain mutex, which the thread holding it must not lock again.
            std::lock_guard<std::mutex> lock(m_tables->logLock);
            m_savedFlushed = m_tables->logFlushed;
            // m_savedBuffer starts empty, so the swap both parks the pending records and leaves
            // the log with an empty buffer.
            m_savedBuffer.swap(m_tables->logStartupBuffer);
            m_tables->logFlushed = false;
        }
        ox::impl::setConsoleColorMode(0);
        // Without this, a first message equal to the last one of an earlier test would be dropped
        // as a repeat.
        ox::logNewLine();
    }

    void TearDown() override
    {
        // Both sinks are removed whether or not the test subscribed them; unsubscribing an unknown
        // context does nothing.
        for (Sink* s : {&a, &b})
            ox::unsubscribeLog(s);
        ox::impl::setConsoleColorMode(-1);
        ox::logNewLine();
        std::lock_guard<std::mutex> lock(m_tables->logLock);
        m_tables->logFlushed = m_savedFlushed;
        // Records left by the test move into m_savedBuffer and go away with the fixture.
        m_tables->logStartupBuffer.swap(m_savedBuffer);
    }

    // Subscribes a and replays the (empty) buffer: from now on messages go to a.
    void listen()
    {
        ox::subscribeLog(&a, &Sink::callback);
        ox::flushStartupMessages();
    }

    // Returns a copy taken under the lock, so a test can examine the records while holding no lock
    // itself.
    std::vector<ox::impl::LogRecord> buffered()
    {
        std::lock_guard<std::mutex> lock(m_tables->logLock);
        return std::vector<ox::impl::LogRecord>(m_tables->logStartupBuffer.begin(), m_tables->logStartupBuffer.end());
    }

    ox::impl::LoadTimeTables* m_tables = nullptr;
    bool m_savedFlushed = false;
    ox::ds::Vector<ox::impl::LogRecord> m_savedBuffer;
    Sink a, b;
};

// Takes a plain function pointer, so only lambdas without captures fit; tests that need to pass
// data in use static variables.
std::string captureConsole(void (*log)())
{
    testing::internal::CaptureStdout();
    log();
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST_F(LogTest, RepeatsAreDroppedAndEmptyClearsTheMemory)
{
    struct Case {
        std::vector<Message> logged;
        std::vector<Message> delivered;
    };
    const Message A{LogType::Info, "A"}, B{LogType::Info, "B"};
    const Case cases[] = {
        {{A, A}, {A}},
        {{A, B, A}, {A, B, A}},
        {{A, {LogType::Custom, ""}, A}, {A, A}},
        {{A, {LogType::Warning, "A"}}, {A}}, // the type does not matter
        {{{LogType::Custom, ""}}, {}},
    };
    listen();
    for (const Case& c : cases) {
        // Each case must start with no remembered text: the first case ends on A and the second
        // begins with A, which would otherwise be dropped.
        ox::logNewLine();
        a.got.clear();
        for (const Message& m : c.logged)
            ox::logMessage(m.type, ox::String(m.text.c_str()));
        EXPECT_EQ(a.got, c.delivered);
    }
}

TEST_F(LogTest, KindsAndFormatting)
{
    listen();
    ox::logInfo("i %d", 1);
    ox::logWarning("w %s", "two");
    ox::logError("e %.1f", 3.0);
    ox::logCustom("c");
    ox::logMessage(LogType::Warning, "m%c", '!');
    ox::logSeparator();
    const std::vector<Message> expected = {
        {LogType::Info, "i 1"},
        {LogType::Warning, "w two"},
        {LogType::Error, "e 3.0"},
        {LogType::Custom, "c"},
        {LogType::Warning, "m!"},
        {LogType::Custom, std::string(80, '=')},
    };
    EXPECT_EQ(a.got, expected);
}

TEST_F(LogTest, TimeStampPrefix)
{
    listen();
    ox::logErrorTs("late %d", 5);
    ASSERT_EQ(a.got.size(), 1u);
    EXPECT_EQ(a.got[0].type, LogType::Error);
    // Only the shape is checked, not the actual time. The hour must lie between 00 and 12, so a
    // 24-hour clock would fail from 13:00 on.
    EXPECT_TRUE(std::regex_match(a.got[0].text, std::regex(R"(\[\d\d-\d\d-\d{4} (0\d|1[0-2]):\d\d:\d\d\] late 5)")))
        << a.got[0].text;
}

TEST_F(LogTest, BannerWidths)
{
    struct Case {
        std::string message;
        std::string expected;
    };
    // Each side gets (78 - length) / 2 signs, rounded down: 5 characters give 36 and a total of
    // 79, 76 give 1 and a total of 80. At 77 that would be 0, and from there on the sides are
    // fixed at 4 and the line grows past 80.
    const std::string m60(60, 'x'), m76(76, 'y'), m77(77, 'z'), m90(90, 'w');
    const Case cases[] = {
        {"", std::string(39, '=') + "  " + std::string(39, '=')},
        {"Tovra", std::string(36, '=') + " Tovra " + std::string(36, '=')},
        {m60, std::string(9, '=') + " " + m60 + " " + std::string(9, '=')},
        {m76, "= " + m76 + " ="},
        {m77, "==== " + m77 + " ===="},
        {m90, "==== " + m90 + " ===="},
    };
    listen();
    for (const Case& c : cases) {
        a.got.clear();
        ox::logBanner("%s", c.message.c_str());
        ASSERT_EQ(a.got.size(), 1u) << c.message.size();
        EXPECT_EQ(a.got[0], (Message{LogType::Custom, c.expected})) << c.message.size();
    }
}

TEST_F(LogTest, StartupBufferIsReplayedOnceInOrder)
{
    ox::subscribeLog(&a, &Sink::callback);
    ox::subscribeLog(&b, &Sink::callback);
    const std::string console = captureConsole([] {
        ox::logInfo("one");
        ox::logWarning("two");
        ox::logError("three");
        ox::logCustom("four");
    });
    // Before the flush messages go to the console even though two sinks are subscribed. The tags
    // belong to the console output alone: the replay below carries the bare text and the type.
    EXPECT_EQ(console, "[INFO] one\n[WARN] two\n[ERROR] three\nfour\n");
    EXPECT_TRUE(a.got.empty()); // not delivered before the flush
    ASSERT_EQ(buffered().size(), 4u);

    ox::flushStartupMessages();
    const std::vector<Message> replay = {
        {LogType::Info, "one"}, {LogType::Warning, "two"}, {LogType::Error, "three"}, {LogType::Custom, "four"}};
    EXPECT_EQ(a.got, replay);
    EXPECT_EQ(b.got, replay);
    EXPECT_TRUE(buffered().empty());

    ox::flushStartupMessages(); // a second flush does nothing
    EXPECT_EQ(a.got.size(), 4u);

    ox::logInfo("five"); // now delivered directly, not printed
    EXPECT_EQ(captureConsole([] { ox::logInfo("six"); }), "");
    EXPECT_EQ(a.got.back(), (Message{LogType::Info, "six"}));
    EXPECT_TRUE(buffered().empty());
}

TEST_F(LogTest, FlushWithoutSubscribersDiscards)
{
    captureConsole([] { ox::logInfo("lost"); });
    ox::flushStartupMessages();
    EXPECT_TRUE(buffered().empty());
    listen(); // the flag is set: this flush replays nothing
    EXPECT_TRUE(a.got.empty());
    ox::logInfo("kept");
    EXPECT_EQ(a.got, (std::vector<Message>{{LogType::Info, "kept"}}));
}

TEST_F(LogTest, SubscribingAgainReplacesTheCallback)
{
    static std::vector<std::string> other;
    other.clear();
    listen();
    ox::subscribeLog(&a, [](void*, LogType, const char* text) { other.push_back(text); });
    // Subscriptions are keyed by the context pointer, so a second one for &a leaves a single
    // entry. This count also needs a table with no other subscribers, as SetUp does not set those
    // aside.
    EXPECT_EQ(m_tables->logSubscribers.size(), 1u);
    ox::unsubscribeLog(&b); // never subscribed: nothing happens
    ox::logInfo("x");
    EXPECT_TRUE(a.got.empty());
    EXPECT_EQ(other, (std::vector<std::string>{"x"}));

    ox::unsubscribeLog(&a);
    EXPECT_TRUE(m_tables->logSubscribers.empty());
}

TEST_F(LogTest, UnsubscribedAfterFlushPrintsAgainWithABoundedBuffer)
{
    listen();
    ox::unsubscribeLog(&a);
    // With the last subscriber gone, the log prints and buffers again although the flush has
    // already happened.
    EXPECT_EQ(captureConsole([] { ox::logWarning("alone"); }), "[WARN] alone\n");
    captureConsole([] {
        for (int i = 0; i < 5000; ++i)
            ox::logInfo("message %d", i);
    });
    // The 5000 texts all differ, so none is dropped as a repeat and the buffer limit is really
    // reached. The newest record must survive, which means room is made by discarding earlier
    // ones.
    const auto records = buffered();
    EXPECT_LE(records.size(), 1024u);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(std::string(records.back().text.buf()), "message 4999");
}

TEST_F(LogTest, CustomTagsOnTheConsole)
{
    struct Case {
        const char* text;
        const char* plain;
        const char* coloured;
    };
    // A known tag counts only at the very start and with its exact spelling. The console adds a
    // space after it, so "[WARN] spaced" ends up with two and a lone "[INFO]" with a trailing one.
    // Colour wraps the tag and is reset before the text.
    const Case cases[] = {
        {"[ERROR]boom", "[ERROR] boom\n", "\x1b[91m[ERROR]\x1b[0m boom\n"},
        {"[WARN] spaced", "[WARN]  spaced\n", "\x1b[93m[WARN]\x1b[0m  spaced\n"},
        {"[INFO]", "[INFO] \n", "\x1b[96m[INFO]\x1b[0m \n"},
        {"[NOTE] other", "[NOTE] other\n", "[NOTE] other\n"},
        {"[INFO x] y", "[INFO x] y\n", "[INFO x] y\n"},
        {"no tag", "no tag\n", "no tag\n"},
    };
    static const char* current = nullptr;
    for (int mode : {0, 1}) {
        ox::impl::setConsoleColorMode(mode);
        for (const Case& c : cases) {
            current = c.text;
            ox::logNewLine();
            const std::string out = captureConsole([] { ox::logCustom("%s", current); });
            EXPECT_EQ(out, mode ? c.coloured : c.plain) << c.text;
        }
    }
    // Mode 1 is still set from the last pass of the loop, so the tag logError adds is coloured as
    // well.
    EXPECT_EQ(captureConsole([] { ox::logError("red"); }), "\x1b[91m[ERROR]\x1b[0m red\n");
    EXPECT_EQ(captureConsole([] { ox::setConsoleColor(static_cast<ox::ConsoleColor>(4)); }), "");
}

// A subscriber that logs, subscribes or unsubscribes must neither deadlock nor
// crash: its own messages are dropped, its table changes take effect.
TEST_F(LogTest, ReentrantSubscriber)
{
    // Calls back into the log from inside a delivery, and removes and re-adds another sink while
    // the log is working through its subscribers.
    struct Noisy {
        Sink* victim;
        int calls = 0;
        static void callback(void* context, LogType, const char* text)
        {
            auto* self = static_cast<Noisy*>(context);
            ++self->calls;
            ox::logError("nested from %s", text);
            ox::flushStartupMessages();
            ox::openLogFile("ignored.log");
            ox::unsubscribeLog(self->victim);
            ox::subscribeLog(self->victim, &Sink::callback);
        }
    } noisy{&b};

    ox::subscribeLog(&noisy, &Noisy::callback);
    captureConsole([] { ox::logInfo("replayed"); });
    ox::flushStartupMessages(); // the replay calls out too
    // One call for one replayed message: had the nested error been delivered, the callback would
    // have run again.
    EXPECT_EQ(noisy.calls, 1);

    ox::logInfo("direct");
    EXPECT_EQ(noisy.calls, 2);
    for (const Message& m : b.got)
        EXPECT_EQ(m.text.find("nested"), std::string::npos);

    // noisy lives on this test's stack and TearDown knows only a and b, so it has to be
    // unsubscribed here.
    ox::unsubscribeLog(&noisy);
    ox::unsubscribeLog(&b);
    ox::subscribeLog(&a, &Sink::callback);
    ox::logInfo("after");
    EXPECT_EQ(a.got, (std::vector<Message>{{LogType::Info, "after"}}));
}

// The log lock serialises delivery: the sink itself has no lock, yet every
// message of every thread arrives whole.
TEST_F(LogTest, ThreadsAreSerialised)
{
    listen();
    constexpr int kThreads = 4, kMessages = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kMessages; ++i)
                ox::logInfo("thread %d message %d", t, i);
        });
    // The joins come before any read of a.got, which has no lock of its own.
    for (std::thread& t : threads)
        t.join();
    ASSERT_EQ(a.got.size(), static_cast<size_t>(kThreads * kMessages));
    // Holds the next number expected from each thread. Threads may interleave freely: 0/0, 1/0,
    // 0/1 passes, while 0/1 ahead of 0/0 fails.
    std::vector<int> next(kThreads, 0);
    for (const Message& m : a.got) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(m.text.c_str(), "thread %d message %d", &t, &i), 2) << m.text;
        EXPECT_EQ(i, next[t]++); // each thread's messages in its own order
    }
}
