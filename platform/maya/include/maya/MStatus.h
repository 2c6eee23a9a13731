#pragma once
#include <maya/MTypes.h>

class MString;

// Result of a host call.
class TOVRA_HOST_API MStatus {
public:
    enum MStatusCode {
        kSuccess = 0,
        kFailure = 1,
        kInsufficientMemory = 2,
        kInvalidParameter = 3,
        kLicenseFailure = 4,
        kUnknownParameter = 5,
        kNotImplemented = 6,
        kNotFound = 7,
        kEndOfFile = 8,
    };

    MStatus() = default;
    MStatus(MStatusCode code) : m_code(code) {}

    bool error() const { return m_code != kSuccess; }
    MStatusCode statusCode() const { return m_code; }
    void clear() { m_code = kSuccess; }
    explicit operator bool() const { return m_code == kSuccess; }
    bool operator==(const MStatus& other) const { return m_code == other.m_code; }
    bool operator!=(const MStatus& other) const { return m_code != other.m_code; }
    bool operator==(MStatusCode code) const { return m_code == code; }
    bool operator!=(MStatusCode code) const { return m_code != code; }

    // Text of the code ("Success", "Failure", ...).
    MString errorString() const;
    // Writes "<message>: <errorString>" to the host's error output.
    void perror(const MString& message) const;
    void perror(const char* message) const;
    // Reports a failed call with the source file and line that made it.
    void pAPIerror(const char* fileName, int lineNumber) const;

private:
    MStatusCode m_code = kSuccess;
};

namespace MS {
using MStatusCode = MStatus::MStatusCode;
inline constexpr MStatusCode kSuccess = MStatus::kSuccess;
inline constexpr MStatusCode kFailure = MStatus::kFailure;
inline constexpr MStatusCode kInsufficientMemory = MStatus::kInsufficientMemory;
inline constexpr MStatusCode kInvalidParameter = MStatus::kInvalidParameter;
inline constexpr MStatusCode kLicenseFailure = MStatus::kLicenseFailure;
inline constexpr MStatusCode kUnknownParameter = MStatus::kUnknownParameter;
inline constexpr MStatusCode kNotImplemented = MStatus::kNotImplemented;
inline constexpr MStatusCode kNotFound = MStatus::kNotFound;
inline constexpr MStatusCode kEndOfFile = MStatus::kEndOfFile;
} // namespace MS
