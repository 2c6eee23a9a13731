#pragma once
// What the tests that compare a host render with the render of the same scene
// written by hand share: the means of a grid of blocks over an image, and a
// run of the command-line renderer.

#include <sys/wait.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "final_render_support.h"

namespace ox::tovra_maya::final_render_test {

// Mean red, green and blue of each block of a grid over the image, blocks row
// by row from the image's first row.
inline std::vector<double> blockMeans(const Picture& picture, unsigned columns, unsigned rows)
{
    std::vector<double> means(std::size_t(columns) * rows * 3, 0.0);
    std::vector<unsigned> counts(std::size_t(columns) * rows, 0);
    for (unsigned y = 0; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; ++x) {
            const std::size_t block = std::size_t(y * rows / picture.height) * columns + x * columns / picture.width;
            const float* p = &picture.rgba[(std::size_t(y) * picture.width + x) * 4];
            for (int c = 0; c < 3; ++c)
                means[block * 3 + c] += p[c];
            ++counts[block];
        }
    for (std::size_t b = 0; b < counts.size(); ++b)
        for (int c = 0; c < 3; ++c)
            means[b * 3 + c] /= counts[b] ? counts[b] : 1;
    return means;
}

// The exit status (-1 when it did not exit) and output of a command line.
inline std::pair<int, std::string> runProgram(const std::string& commandLine)
{
    std::pair<int, std::string> run{-1, {}};
    FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.second.append(buffer, n);
    const int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status))
        run.first = WEXITSTATUS(status);
    return run;
}

} // namespace ox::tovra_maya::final_render_test
