/*
 * Redirects file descriptor 1 to a file for as long as a PluginOutput lives, and hands back what
 * was written there line by line. The transcript stream is a duplicate of descriptor 1, so it must
 * be opened before the redirection starts or it would write into the capture file too.
 */
#include "sim/program/plugin_output.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#define QV_DUP _dup
#define QV_DUP2 _dup2
#define QV_CLOSE _close
#define QV_FDOPEN _fdopen
#else
#include <fcntl.h>
#include <unistd.h>
#define QV_DUP ::dup
#define QV_DUP2 ::dup2
#define QV_CLOSE ::close
#define QV_FDOPEN ::fdopen
#endif

namespace sim::play {

namespace fs = std::filesystem;

PluginOutput::PluginOutput(fs::path path) : path_(std::move(path)) {
    // Text still buffered belongs to the real output; flushed later, it would land in the file.
    std::fflush(stdout);
#if defined(_WIN32)
    const int file = ::_open(path_.string().c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
#else
    const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
#endif
    if (file < 0) {
        throw std::runtime_error("cannot write " + path_.string());
    }
    saved_ = QV_DUP(1);
    QV_DUP2(file, 1);
    QV_CLOSE(file);
}

PluginOutput::~PluginOutput() {
    // Flushed while descriptor 1 is still the file, so leftovers stay out of the real output.
    std::fflush(stdout);
    QV_DUP2(saved_, 1);
    QV_CLOSE(saved_);
    std::error_code ignored;
    fs::remove(path_, ignored);
}

std::vector<std::string> PluginOutput::Take() {
    std::fflush(stdout);
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset_));
    std::ostringstream fresh;
    fresh << in.rdbuf();
    pending_ += fresh.str();
    offset_ += fresh.str().size();
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n', start)) {
        std::string line = pending_.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    // An unfinished line waits for its end: "a\nb" yields "a" now, and a later "c\n" yields "bc".
    pending_.erase(0, start);
    return lines;
}

std::FILE* OpenTranscriptStream() {
    std::fflush(stdout);
    return QV_FDOPEN(QV_DUP(1), "w");
}

}  // namespace sim::play
