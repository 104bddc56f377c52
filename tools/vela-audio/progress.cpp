// SPDX-License-Identifier: Apache-2.0
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace vela_tool {

namespace {

// Keeps one status line on standard error up to date while a job runs, and wipes it afterwards.
// Update redraws it at limited intervals and sets shown_, which tells Clear whether there is
// anything to erase.
std::string Megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

}  // namespace

// Redirected standard error gets no line, which keeps control codes out of logs. last_ can copy
// start_ because start_ is declared first.
Progress::Progress(bool enabled, std::string label, uint64_t totalBytes)
    : enabled_(enabled && isatty(STDERR_FILENO) == 1),
      label_(std::move(label)),
      totalBytes_(totalBytes),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

double Progress::ElapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::Update(uint64_t bytesDone, double audioSeconds) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // Short jobs show nothing; long ones refresh a few times a second.
    if (now - start_ < std::chrono::milliseconds(700) || now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    const double elapsed = ElapsedSeconds();
    std::string line = label_ + ": " + Megabytes(bytesDone);
    // A total of 0 means the size is unknown.
    if (totalBytes_ > 0) line += " of " + Megabytes(totalBytes_);
    char rest[96];
    std::snprintf(rest, sizeof rest, ", %.1f s of audio, %.0fx real time", audioSeconds,
                  elapsed > 0 ? audioSeconds / elapsed : 0.0);
    line += rest;
    // The carriage return rewrites the same line, and the escape sequence erases what a longer
    // earlier text left behind.
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void Progress::Clear() {
    if (!shown_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace vela_tool
