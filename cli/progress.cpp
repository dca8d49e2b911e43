#include "cli/progress.h"

#include <unistd.h>

Progress start_progress(int total) {
    return Progress{::isatty(STDERR_FILENO) == 1, total};
}

std::string progress_line(int done, int total, double elapsed_seconds, int width) {
    const int filled = total > 0 ? static_cast<int>(static_cast<long long>(done) * width / total) : width;
    std::string bar = "[" + std::string(static_cast<size_t>(filled), '#') +
                      std::string(static_cast<size_t>(width - filled), '.') + "]";
    char tail[96];
    std::snprintf(tail, sizeof tail, " %d/%d frames  %.1f s", done, total, elapsed_seconds);
    return bar + tail;
}

void show_progress(const Progress& progress, int done, double elapsed_seconds) {
    if (!progress.enabled) {
        return;
    }
    std::fprintf(stderr, "\r%s", progress_line(done, progress.total, elapsed_seconds, 30).c_str());
    std::fflush(stderr);
}

void end_progress(const Progress& progress) {
    if (progress.enabled) {
        std::fputc('\n', stderr);
    }
}
