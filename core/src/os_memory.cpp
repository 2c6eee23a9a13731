// How much memory the process can take now. The machine's total says nothing
// about what other programs hold, and a process inside a control group or
// under an address-space limit is refused long before the machine runs out:
// the least of the three bounds is the one that holds.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

#include <ox/os.h>

namespace ox::os {
namespace {

constexpr u64 kNoBound = ~u64(0);
// A cgroup v1 group without a limit reports a value near 2^63; anything from
// 2^60 (an exbibyte) up bounds nothing real.
constexpr u64 kUnboundedFrom = u64(1) << 60;

// The decimal number at the start of text (after blanks); false when there is
// none or it does not fit 64 bits.
bool leadingNumber(std::string_view text, u64& value)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return false;
    u64 v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const u64 digit = u64(text[i] - '0');
        if (v > (kNoBound - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

// The value of the "key:  number kB" line of a /proc text, in bytes.
bool procField(std::string_view text, std::string_view key, u64& bytes)
{
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':')
            continue;
        u64 kib = 0;
        if (!leadingNumber(line.substr(key.size() + 1), kib) || kib > kNoBound / 1024)
            return false;
        bytes = kib * 1024;
        return true;
    }
    return false;
}

std::string_view viewOf(const String& text) { return std::string_view(text.buf(), size_t(text.len())); }

// The whole text of a small system file (whose size the system reports as 0);
// empty when it cannot be read.
String readSystemFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr)
        return String();
    std::string text;
    char chunk[4096];
    size_t n = 0;
    // No system file read here comes near this; a stranger one is cut.
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() < (size_t(1) << 20))
        text.append(chunk, n);
    std::fclose(file);
    return String(text.c_str(), u64(text.size()));
}

bool exists(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// The memory control group's limit and usage files: the group named in
// /proc/self/cgroup ("0::/path" for the unified hierarchy, "n:memory:/path"
// for the older one), else the root of the mount, which inside a container
// is the container's own group.
void readCgroup(MemoryReadings& readings)
{
    const String groups = readSystemFile("/proc/self/cgroup");
    const std::string_view text = viewOf(groups);
    std::string unified, legacy;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        const size_t first = line.find(':');
        const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string path(line.substr(second + 1));
        if (controllers.empty() && line.substr(0, first) == "0")
            unified = path;
        else if (controllers == "memory" || controllers.find("memory,") == 0 ||
                 controllers.find(",memory") != std::string_view::npos)
            legacy = path;
    }
    const std::string root = "/sys/fs/cgroup";
    for (const std::string& dir : {root + unified, root}) {
        if (exists(dir + "/memory.max")) {
            readings.cgroupLimit = readSystemFile(dir + "/memory.max");
            readings.cgroupUsage = readSystemFile(dir + "/memory.current");
            return;
        }
    }
    for (const std::string& dir : {root + "/memory" + legacy, root + "/memory"}) {
        if (exists(dir + "/memory.limit_in_bytes")) {
            readings.cgroupLimit = readSystemFile(dir + "/memory.limit_in_bytes");
            readings.cgroupUsage = readSystemFile(dir + "/memory.usage_in_bytes");
            return;
        }
    }
}

} // namespace

u64 memAvailableOf(const String& meminfo)
{
    const std::string_view text = viewOf(meminfo);
    u64 available = 0;
    if (procField(text, "MemAvailable", available))
        return available;
    // Kernels before 3.14 have no estimate; free memory and the caches are
    // the nearest to it.
    u64 free = 0, buffers = 0, cached = 0;
    if (!procField(text, "MemFree", free))
        return 0;
    procField(text, "Buffers", buffers);
    procField(text, "Cached", cached);
    return free + buffers + cached;
}

u64 cgroupMemoryRoom(const String& limit, const String& usage)
{
    u64 bound = 0;
    if (!leadingNumber(viewOf(limit), bound) || bound >= kUnboundedFrom)
        return kNoBound;
    u64 used = 0;
    if (!leadingNumber(viewOf(usage), used))
        used = 0;
    return used >= bound ? 0 : bound - used;
}

u64 vmSizeOf(const String& status)
{
    u64 bytes = 0;
    return procField(viewOf(status), "VmSize", bytes) ? bytes : 0;
}

u64 availableMemoryOf(const MemoryReadings& readings)
{
    u64 available = memAvailableOf(readings.meminfo);
    if (available == 0)
        return 0;
    available = std::min(available, cgroupMemoryRoom(readings.cgroupLimit, readings.cgroupUsage));
    if (readings.addressSpaceLimit != kNoBound) {
        const u64 used = vmSizeOf(readings.status);
        available = std::min(available, used >= readings.addressSpaceLimit ? 0 : readings.addressSpaceLimit - used);
    }
    return available;
}

MemoryReadings readMemoryReadings()
{
    MemoryReadings readings;
    readings.meminfo = readSystemFile("/proc/meminfo");
    readCgroup(readings);
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        readings.addressSpaceLimit = u64(limit.rlim_cur);
        readings.status = readSystemFile("/proc/self/status");
    }
    return readings;
}

u64 availableMemory() { return availableMemoryOf(readMemoryReadings()); }

void releaseFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

u64 physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return u64(pages) * u64(pageSize);
}

} // namespace ox::os
