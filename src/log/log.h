// The plugin's log: "<Documents>\My Games\Fallout4\F4SE\QorVantory.log",
// rewritten at each start. Every line also goes to standard output.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace vantory {

class Log {
public:
    static constexpr std::size_t kBufferSize = 8192;

    Log() = default;
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    ~Log() { Close(); }

    // Resolves the log path in the documents folder, creates its folders and
    // opens it, or the first of its alternative names ending in 0 to 4 that
    // opens. False, with the reason on standard output, when the documents
    // folder cannot be had or the path does not fit; then no file is open.
    // When no name opens the log still succeeds and writes to standard
    // output only.
    bool OpenInDocuments(const char* pluginName);

    // Opens `path`, or the first alternative name that opens.
    void OpenAt(const char* path);

    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // One formatted line, cut to the buffer when longer. Never throws: the
    // catch-all of every entry point writes through it. The one buffer is
    // written under the log's lock: the plugin is meant to be called on the
    // game's UI thread alone, but the warning that it was not
    // (NoteCallingThread, log/boundary.h) comes from the other thread.
    void Write(const char* format, std::va_list args) noexcept;

private:
    // A spin lock of its own, so that the log needs no primitive of the
    // thread library: a line takes microseconds to write.
    void Lock() noexcept;
    void Unlock() noexcept { busy_.clear(std::memory_order_release); }

    std::FILE* file_ = nullptr;
    std::atomic_flag busy_;  // clear from construction (C++20)
    char buffer_[kBufferSize] = {};
};

extern Log g_log;

// One printf-like line to the log file and standard output.
void LogMessage(const char* format, ...) noexcept
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace vantory
