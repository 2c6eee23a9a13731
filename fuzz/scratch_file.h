#pragma once
// Readers that only take a path get the input through a file of this process:
// one folder per process under the temporary folder ($TMPDIR or /tmp), made
// with a unique name, holding files whose names stay the same for the whole
// run (readers that remember messages per path then keep one entry). Each
// input is written before the read and removed after it; the folder goes when
// the process exits. Only a finding (a crash, a leak, a slow input), which
// ends the process at once, leaves the folder behind, as it leaves its
// artifact.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>
#include <unistd.h>

namespace fuzz_support {

// The folder of this process, made on first use.
inline const std::string& scratchFolder()
{
    static const std::string folder = [] {
        std::error_code error;
        std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error)
            base = "/tmp";
        std::string pattern = (base / "tovra_fuzz_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("fuzz: cannot make a scratch folder");
            std::abort();
        }
        static std::string made;
        made = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        return pattern;
    }();
    return folder;
}

// One input as the file `name` of the process folder, for the life of the
// object.
class ScratchInput {
public:
    ScratchInput(const char* name, const uint8_t* data, size_t size) : m_path(scratchFolder() + "/" + name)
    {
        std::FILE* f = std::fopen(m_path.c_str(), "wb");
        if (!f)
            return;
        const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
        m_ok = std::fclose(f) == 0 && written;
    }
    ~ScratchInput() { ::unlink(m_path.c_str()); }
    ScratchInput(const ScratchInput&) = delete;
    ScratchInput& operator=(const ScratchInput&) = delete;

    bool ok() const { return m_ok; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    bool m_ok = false;
};

} // namespace fuzz_support
