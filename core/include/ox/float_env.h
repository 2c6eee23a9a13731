#pragma once
// FloatEnvScope: runs a stretch of code with the thread's floating-point
// environment saved and exceptions in non-stop mode, and restores the
// environment afterwards. Third-party image and geometry libraries may raise
// floating-point exceptions that callers must not inherit.

#include <cfenv>

namespace ox {

class FloatEnvScope {
public:
    FloatEnvScope() { std::feholdexcept(&m_saved); }
    ~FloatEnvScope() { std::fesetenv(&m_saved); }
    FloatEnvScope(const FloatEnvScope&) = delete;
    FloatEnvScope& operator=(const FloatEnvScope&) = delete;

private:
    std::fenv_t m_saved;
};

} // namespace ox
