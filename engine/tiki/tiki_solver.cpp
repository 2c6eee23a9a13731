#include "engine/tiki/tiki_solver.h"

#include <algorithm>
#include <cstdlib>

#include "engine/runtime/escape_key.h"
#include "engine/runtime/timer.h"
#include "engine/tiki/tiki_bands.h"

namespace ox::tovra {

namespace {

// The C library's reading of option values: leading digits, 0 when none.
i64 leadingInteger(const String& text)
{
    return std::strtoll(text.buf(), nullptr, 10);
}

} // namespace

void TikiThreadPool::runJob(TikiThread& worker)
{
    if (owner_ != nullptr)
        owner_->renderTile(worker);
}

double TikiThreadPool::escapeNow() const
{
    if (escapeClock)
        return escapeClock();
    return double(Timer::now()) / Timer::queryFrequency();
}

void TikiThreadPool::pollAbortKey()
{
    if (!sys::escapeKeyPressed()) {
        escapePolls_ = 0;
        return;
    }
    if (escapePolls_ == 0)
        escapeStart_ = escapeNow();
    ++escapePolls_;
    if (escapePolls_ > 10 && escapeNow() - escapeStart_ > 1.5) {
        escapePolls_ = 0;
        escapeAborts_.fetch_add(1);
        if (owner_ != nullptr)
            owner_->notifyAborting();
    }
}

PcgRng Tiki::seededRng()
{
    PcgRng r;
    r.state = 0xea1b84321029ee21ull;
    r.inc = 0xb47c73972972b7b7ull;
    return r;
}

Tiki::Tiki(tovra_sdk::Node pass) : SolverOld(std::move(pass))
{
    pool.timeoutMs = 1000;
}

Tiki::~Tiki()
{
    if (renderThread.joinable())
        renderThread.join();
    pool.stop();
}

bool Tiki::applyOption(const SolverOption& option)
{
    const String& name = option.name;
    const String& value = option.value;
    if (name == "tikiMode") {
        if (value == "ppt")
            tikiMode = static_cast<i32>(TikiMode::Ppt);
        else if (value == "ptdl")
            tikiMode = static_cast<i32>(TikiMode::PtDl);
        else if (value == "pt" || value == "ptmis")
            tikiMode = static_cast<i32>(TikiMode::PtMis);
        else if (value == "lt")
            tikiMode = static_cast<i32>(TikiMode::Lt);
        else if (value == "bpt")
            tikiMode = static_cast<i32>(TikiMode::Bpt);
        else
            return false;
        return true;
    }
    if (name == "maxPathDepth") {
        // At least the three vertices every path needs. A negative text is
        // taken as too small too: read as unsigned it would lift the limit
        // past any path array.
        const i64 depth = leadingInteger(value);
        maxPathDepth = depth <= 3 ? 3 : static_cast<i32>(std::min<i64>(depth, 0x7fffffff));
        return true;
    }
    bool* flag = nullptr;
    if (name == "useImportonsBSDF")
        flag = &useImportonsBSDF;
    else if (name == "useImportonsDL")
        flag = &useImportonsDL;
    else if (name == "disableMis")
        flag = &disableMis;
    else if (name == "usePureRandoms")
        flag = &usePureRandoms;
    else if (name == "uniqueUnion")
        flag = &uniqueUnion;
    if (flag != nullptr) {
        *flag = value == "true";
        return true;
    }
    if (name == "depthImportanceContribution") {
        depthImportanceContribution = static_cast<i32>(leadingInteger(value));
        return true;
    }
    if (name == "depthRadianceContribution") {
        depthRadianceContribution = static_cast<i32>(leadingInteger(value));
        return true;
    }
    return false;
}

void Tiki::createThreads(u32 threadCount)
{
    pool.stop();
    pool.timeoutMs = 100;
    const math::Vec2u resolution = camera.sensor.resolution;
    const u32 n = std::max(1u, threadCount);
    pool.start(n, [n, resolution](TikiThread& worker) { tikiAssignBand(worker, n, resolution); });
}

void Tiki::run()
{
    // The camera and light path kernels are not part of this solver yet: the
    // pass ends at once, without an image.
    if (renderThread.joinable())
        renderThread.join();
    renderThread = std::thread([this] {
        notifyStarted();
        pool.dispatch(true);
        notifyStopped();
    });
}

void Tiki::renderTile(ThreadImageOld&) {}

} // namespace ox::tovra
