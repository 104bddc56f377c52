// SPDX-License-Identifier: Apache-2.0
// The progress line of a long job on a terminal, and the one-line summary
// at its end, both on standard error.
#ifndef VELA_TOOLS_PROGRESS_H
#define VELA_TOOLS_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <string>

namespace vela_tool {

class Progress {
public:
    // Shows a line only when enabled and standard error is a terminal, and
    // only once the job has run for a moment.
    Progress(bool enabled, std::string label, uint64_t totalBytes);
    ~Progress() { Clear(); }
    void Update(uint64_t bytesDone, double audioSeconds);
    // Removes the progress line (before a summary or an error).
    void Clear();
    double ElapsedSeconds() const;

private:
    bool enabled_;
    bool shown_ = false;
    std::string label_;
    uint64_t totalBytes_;
    std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace vela_tool

#endif  // VELA_TOOLS_PROGRESS_H
