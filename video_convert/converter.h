#pragma once

#include <string>

namespace dez::video {

// Formats one line into 512 bytes and writes at most 511 of them to the descriptor (standard
// output or error); a longer line loses its end. Nothing is written for an empty line.
void writeLine(int fd, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Converts input into a small MP4 file at output. Writes the progress and "done" lines on standard
// output and any message on standard error; answers the exit code: 0 converted, 1 failed,
// 2 refused (the caller then sends the input as it is).
int convertVideo(const std::string &input, const std::string &output);

} // namespace dez::video
