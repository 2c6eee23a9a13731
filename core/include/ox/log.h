#pragma once
// The one process-wide log. Messages are printf-style; empty messages and exact
// repeats of the previous message are dropped. Until flushStartupMessages() and
// whenever nobody has subscribed, messages are printed to standard output and
// kept in a start-up buffer; otherwise they go to the subscribers alone.

#include <cstdarg>

#include <ox/string.h>

namespace ox {

enum class LogType : i32 { Info = 0, Warning = 1, Error = 2, Custom = 3 };
enum class ConsoleColor : i32 { Default = 0, Red = 1, Yellow = 2, Cyan = 3 };

// Subscriber callbacks run on the logging thread with the log lock held.
using LogCallback = void (*)(void* context, LogType type, const char* text);

#define OX_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

OX_API void logInfo(const char* format, ...) OX_PRINTF_FORMAT(1, 2);
OX_API void logWarning(const char* format, ...) OX_PRINTF_FORMAT(1, 2);
OX_API void logError(const char* format, ...) OX_PRINTF_FORMAT(1, 2);
OX_API void logCustom(const char* format, ...) OX_PRINTF_FORMAT(1, 2);

// The same with a "[dd-mm-YYYY HH:MM:SS] " local-time prefix (12-hour clock).
OX_API void logInfoTs(const char* format, ...) OX_PRINTF_FORMAT(1, 2);
OX_API void logWarningTs(const char* format, ...) OX_PRINTF_FORMAT(1, 2);
OX_API void logErrorTs(const char* format, ...) OX_PRINTF_FORMAT(1, 2);
OX_API void logCustomTs(const char* format, ...) OX_PRINTF_FORMAT(1, 2);

OX_API void logMessage(LogType type, const char* format, ...) OX_PRINTF_FORMAT(2, 3);
OX_API void logMessagev(LogType type, const char* format, va_list args);
OX_API void logMessageTsv(LogType type, const char* format, va_list args);
// The central entry every other logging function ends in.
OX_API void logMessage(LogType type, const String& text);

OX_API void logBanner(const char* format, ...) OX_PRINTF_FORMAT(1, 2);
OX_API void logSeparator();
OX_API void logNewLine();

OX_API void subscribeLog(void* context, LogCallback callback);
OX_API void unsubscribeLog(void* context);
OX_API void flushStartupMessages();

OX_API void openLogFile(const String& path);
OX_API void closeLogFile();

OX_API void setConsoleColor(ConsoleColor color);
OX_API void resetConsoleColor();

} // namespace ox
