/*
 * Formats each message in one shared buffer under a spin lock, then writes it to the log file, if
 * one is open, and to standard output. OpenInDocuments builds the path and hands it to OpenAt,
 * which replaces whatever file was open. LogMessage and the thread check both end in Write, so
 * lines logged before a file opens reach standard output only.
 */
#include "log/log.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "log/boundary.h"
#include "platform/platform.h"

namespace vantory {

namespace {

constexpr const char* kRelativeLogPath = "\\My Games\\Fallout4\\F4SE\\%s.log";
constexpr const char kAlternativeSuffixes[] = "01234";

}  // namespace

bool Log::OpenInDocuments(const char* pluginName) {
    char relative[platform::kMaxPath];
    // The result is the full length wanted, even when the text was cut, so the length check below
    // also catches a cut name: both buffers have the same size.
    const int relativeLength = std::snprintf(relative, sizeof relative, kRelativeLogPath, pluginName);

    char path[platform::kMaxPath];
    platform::FolderError error;
    if (!platform::GetDocumentsFolder(path, error)) {
        if (error.tooLong) {
            std::printf("ERROR: the documents folder's path is longer than %zu characters.\n",
                        sizeof path - 1);
        } else {
            std::printf("SHGetFolderPath %08X failed (result = %08X lasterr = %08X)\n", 5u, error.result,
                        error.lastError);
        }
        return false;
    }
    const std::size_t folderLength = std::strlen(path);
    if (relativeLength < 0 || folderLength + static_cast<std::size_t>(relativeLength) >= sizeof path) {
        std::printf("ERROR: the log path in \"%s\" is longer than %zu characters.\n", path, sizeof path - 1);
        return false;
    }
    std::memcpy(path + folderLength, relative, static_cast<std::size_t>(relativeLength) + 1);

    platform::CreateDirectoriesAlong(path);
    OpenAt(path);
    return true;
}

void Log::OpenAt(const char* path) {
    Close();
    file_ = platform::OpenExclusiveWriter(path);
    if (file_ != nullptr) {
        return;
    }
    const std::size_t length = std::strlen(path);
    // Room for one digit and the terminating zero: "a.log" is tried as "a.log0", then "a.log1", up
    // to "a.log4".
    if (length + 2 > platform::kMaxPath) {
        return;
    }
    char alternative[platform::kMaxPath];
    std::memcpy(alternative, path, length);
    alternative[length + 1] = '\0';
    for (const char* digit = kAlternativeSuffixes; *digit != '\0' && file_ == nullptr; ++digit) {
        alternative[length] = *digit;
        file_ = platform::OpenExclusiveWriter(alternative);
    }
}

void Log::Close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void Log::Lock() noexcept {
    // Acquire pairs with the release in Unlock, so the next writer sees the buffer as the last one
    // left it. The lock is not recursive: logging from inside Write would spin forever.
    while (busy_.test_and_set(std::memory_order_acquire)) {
        platform::Sleep(0);
    }
}

void Log::Write(const char* format, std::va_list args) noexcept {
    Lock();
    // vsnprintf cuts a message that does not fit; nothing goes past the buffer.
    if (std::vsnprintf(buffer_, sizeof buffer_, format, args) < 0) {
        // After a formatting error the buffer's content can't be relied on, so an empty line goes
        // out.
        buffer_[0] = '\0';
    }
    if (file_ != nullptr) {
        std::fputs(buffer_, file_);
        std::fputc('\n', file_);
        // Flushed per line, so that lines already written survive a crash of the game.
        std::fflush(file_);
    }
    std::fputs(buffer_, stdout);
    std::fputc('\n', stdout);
    Unlock();
}

void LogMessage(const char* format, ...) noexcept {
    std::va_list args;
    va_start(args, format);
    g_log.Write(format, args);
    va_end(args);
}

void NoteCallingThread(const char* function) noexcept {
    // Constant-initialised: no order of construction to rely on.
    static std::atomic<std::uint32_t> uiThread{0};
    static std::atomic<bool> warned{false};
    const std::uint32_t self = platform::CurrentThreadId();
    std::uint32_t first = 0;
    // A failed exchange loads the stored id into `first`. If thread 7 called first, a later call
    // on 7 returns here, while one on 9 reads 7 and goes on to the warning.
    if (uiThread.compare_exchange_strong(first, self) || first == self) {
        return;
    }
    // The exchange lets just one caller see false, even when several threads arrive together.
    if (!warned.exchange(true)) {
        LogMessage(
            "WARNING: %s called on thread %u, not on thread %u of the first call; the plugin's state "
            "has no locks.",
            function, static_cast<unsigned>(self), static_cast<unsigned>(first));
    }
}

}  // namespace vantory
