// The dialogs run in the desktop's dialog program so the library needs no
// toolkit of its own. The program is started with an argument vector (texts
// are never pasted into a command line) and its answer read from its output.

#include "dialogs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tovra::dialogs {
namespace {

enum class Tool { None, Zenity, KDialog };

struct DialogProgram {
    Tool tool = Tool::None;
    std::string path;
};

bool hasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

std::string findInPath(const char* name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return std::string();
    const std::string folders(path);
    std::string::size_type start = 0;
    while (start <= folders.size()) {
        auto end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : std::string(".");
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

// Looked up on every call: the session and PATH may change while we run.
DialogProgram dialogProgram()
{
    if (!hasDisplay())
        return {};
    if (std::string p = findInPath("zenity"); !p.empty())
        return {Tool::Zenity, p};
    if (std::string p = findInPath("kdialog"); !p.empty())
        return {Tool::KDialog, p};
    return {};
}

struct Answer {
    bool started = false;
    int exitCode = -1;
    std::string output; // standard output without its final line break
};

Answer run(const std::string& program, const std::vector<std::string>& args)
{
    Answer answer;
    // Everything the child needs is built before fork: after fork only
    // async-signal-safe calls are allowed in a threaded process.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return answer;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return answer;
    }
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO); // dup2 clears close-on-exec on the copy
#ifdef SYS_close_range
        ::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
#endif
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0)
            answer.output.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 127) {
        answer.started = true;
        answer.exitCode = WEXITSTATUS(status);
    }
    while (!answer.output.empty() && (answer.output.back() == '\n' || answer.output.back() == '\r'))
        answer.output.pop_back();
    return answer;
}

bool accepted(const Answer& a)
{
    return a.started && a.exitCode == 0;
}

std::string zenityIcon(const std::string& icon)
{
    if (icon == "warning")
        return "dialog-warning";
    if (icon == "error")
        return "dialog-error";
    if (icon == "question")
        return "dialog-question";
    return "dialog-information";
}

std::string hexColor(const std::array<unsigned char, 3>& c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c[0], c[1], c[2]);
    return text;
}

// "#rrggbb" (kdialog, some zenity versions) or "rgb(r,g,b)" / "rgba(r,g,b,a)".
std::optional<std::array<unsigned char, 3>> parseColor(const std::string& text)
{
    std::array<unsigned char, 3> rgb{};
    if (text.size() >= 7 && text[0] == '#') {
        for (int i = 0; i < 3; ++i) {
            const std::string part = text.substr(1 + 2 * static_cast<std::size_t>(i), 2);
            char* end = nullptr;
            const long v = std::strtol(part.c_str(), &end, 16);
            if (end != part.c_str() + 2)
                return std::nullopt;
            rgb[static_cast<std::size_t>(i)] = static_cast<unsigned char>(v);
        }
        return rgb;
    }
    const auto open = text.find('(');
    if (text.rfind("rgb", 0) != 0 || open == std::string::npos)
        return std::nullopt;
    const char* p = text.c_str() + open + 1;
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p || v < 0.0 || v > 255.0)
            return std::nullopt;
        rgb[static_cast<std::size_t>(i)] = static_cast<unsigned char>(v + 0.5);
        p = end;
        while (*p == ',' || *p == ' ')
            ++p;
    }
    return rgb;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string joinPatterns(const std::vector<std::string>& patterns)
{
    std::string joined;
    for (const std::string& p : patterns)
        joined += (joined.empty() ? "" : " ") + p;
    return joined;
}

void addZenityFilter(std::vector<std::string>& args, const std::vector<std::string>& patterns,
                     const std::string& description)
{
    if (patterns.empty())
        return;
    const std::string list = joinPatterns(patterns);
    args.push_back("--file-filter=" + (description.empty() ? list : description + " | " + list));
}

std::string kdialogFilter(const std::vector<std::string>& patterns, const std::string& description)
{
    const std::string list = joinPatterns(patterns);
    return description.empty() ? list : description + " (" + list + ")";
}

} // namespace

bool available()
{
    return dialogProgram().tool != Tool::None;
}

int messageBox(const std::string& title, const std::string& message, const std::string& dialogType,
               const std::string& iconType, int defaultButton)
{
    const DialogProgram program = dialogProgram();
    if (program.tool == Tool::None)
        return 0;
    std::vector<std::string> args;
    if (program.tool == Tool::Zenity) {
        if (dialogType == "ok") {
            args = {iconType == "warning" ? "--warning" : iconType == "error" ? "--error" : "--info"};
        } else {
            args = {"--question", "--icon-name=" + zenityIcon(iconType)};
            const bool ok = dialogType == "okcancel";
            args.push_back(ok ? "--ok-label=OK" : "--ok-label=Yes");
            args.push_back(dialogType == "yesno" ? "--cancel-label=No" : "--cancel-label=Cancel");
            if (dialogType == "yesnocancel")
                args.push_back("--extra-button=No");
            if (defaultButton == 0)
                args.push_back("--default-cancel");
        }
        args.insert(args.end(), {"--no-markup", "--title=" + title, "--text=" + message});
        const Answer a = run(program.path, args);
        if (dialogType == "ok")
            return 1;
        if (accepted(a))
            return 1;
        // zenity prints the label of an extra button and exits with 1.
        if (dialogType == "yesnocancel" && a.started && a.output == "No")
            return 2;
        return 0;
    }
    // kdialog
    if (dialogType == "ok") {
        args = {iconType == "warning" ? "--sorry" : iconType == "error" ? "--error" : "--msgbox", message};
    } else if (dialogType == "yesnocancel") {
        args = {"--yesnocancel", message};
    } else {
        args = {iconType == "warning" ? "--warningyesno" : "--yesno", message};
        if (dialogType == "okcancel")
            args.insert(args.end(), {"--yes-label", "OK", "--no-label", "Cancel"});
    }
    args.insert(args.end(), {"--title", title});
    const Answer a = run(program.path, args);
    if (dialogType == "ok")
        return 1;
    if (!a.started)
        return 0;
    if (dialogType == "yesnocancel")
        return a.exitCode == 0 ? 1 : a.exitCode == 1 ? 2 : 0;
    return a.exitCode == 0 ? 1 : 0;
}

std::optional<std::string> inputBox(const std::string& title, const std::string& message,
                                    const std::string& defaultInput)
{
    const DialogProgram program = dialogProgram();
    if (program.tool == Tool::None)
        return std::nullopt;
    const Answer a = program.tool == Tool::Zenity
                         ? run(program.path, {"--entry", "--title=" + title, "--text=" + message,
                                              "--entry-text=" + defaultInput})
                         : run(program.path, {"--inputbox", message, defaultInput, "--title", title});
    if (!accepted(a))
        return std::nullopt;
    return a.output;
}

std::optional<std::array<unsigned char, 3>> colorChooser(const std::string& title,
                                                         const std::array<unsigned char, 3>& initial)
{
    const DialogProgram program = dialogProgram();
    if (program.tool == Tool::None)
        return std::nullopt;
    const Answer a = program.tool == Tool::Zenity
                         ? run(program.path, {"--color-selection", "--title=" + title, "--color=" + hexColor(initial)})
                         : run(program.path, {"--getcolor", "--default", hexColor(initial), "--title", title});
    if (!accepted(a))
        return std::nullopt;
    return parseColor(a.output);
}

std::optional<std::vector<std::string>> openFileDialog(const std::string& title, const std::string& defaultPath,
                                                       const std::vector<std::string>& patterns,
                                                       const std::string& description, bool allowMultiple)
{
    const DialogProgram program = dialogProgram();
    if (program.tool == Tool::None)
        return std::nullopt;
    std::vector<std::string> args;
    if (program.tool == Tool::Zenity) {
        args = {"--file-selection", "--title=" + title};
        if (!defaultPath.empty())
            args.push_back("--filename=" + defaultPath);
        if (allowMultiple)
            args.insert(args.end(), {"--multiple", "--separator=\n"});
        addZenityFilter(args, patterns, description);
    } else {
        args = {"--getopenfilename", defaultPath.empty() ? std::string(".") : defaultPath};
        if (!patterns.empty())
            args.push_back(kdialogFilter(patterns, description));
        if (allowMultiple)
            args.insert(args.end(), {"--multiple", "--separate-output"});
        args.insert(args.end(), {"--title", title});
    }
    const Answer a = run(program.path, args);
    if (!accepted(a))
        return std::nullopt;
    std::vector<std::string> files = splitLines(a.output);
    if (files.empty())
        return std::nullopt;
    if (!allowMultiple)
        files.resize(1);
    return files;
}

std::optional<std::string> saveFileDialog(const std::string& title, const std::string& defaultPath,
                                          const std::vector<std::string>& patterns, const std::string& description)
{
    const DialogProgram program = dialogProgram();
    if (program.tool == Tool::None)
        return std::nullopt;
    std::vector<std::string> args;
    if (program.tool == Tool::Zenity) {
        args = {"--file-selection", "--save", "--title=" + title};
        if (!defaultPath.empty())
            args.push_back("--filename=" + defaultPath);
        addZenityFilter(args, patterns, description);
    } else {
        args = {"--getsavefilename", defaultPath.empty() ? std::string(".") : defaultPath};
        if (!patterns.empty())
            args.push_back(kdialogFilter(patterns, description));
        args.insert(args.end(), {"--title", title});
    }
    const Answer a = run(program.path, args);
    if (!accepted(a) || a.output.empty())
        return std::nullopt;
    return a.output;
}

std::optional<std::string> selectFolderDialog(const std::string& title, const std::string& defaultPath)
{
    const DialogProgram program = dialogProgram();
    if (program.tool == Tool::None)
        return std::nullopt;
    std::vector<std::string> args;
    if (program.tool == Tool::Zenity) {
        args = {"--file-selection", "--directory", "--title=" + title};
        if (!defaultPath.empty())
            args.push_back("--filename=" + defaultPath);
    } else {
        args = {"--getexistingdirectory", defaultPath.empty() ? std::string(".") : defaultPath, "--title", title};
    }
    const Answer a = run(program.path, args);
    if (!accepted(a) || a.output.empty())
        return std::nullopt;
    return a.output;
}

} // namespace tovra::dialogs
