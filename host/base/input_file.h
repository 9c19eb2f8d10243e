// The one rule for every file a command reads: looked at without blocking, a regular file unless streaming is documented.
#pragma once

#include <string>

namespace host::base {

enum class InputStreaming {
    no,    // a regular file only
    fifo,  // also a FIFO, read as a stream (a frames file fed by another program)
};

// Throws std::runtime_error "<path>: <what it is>" when `path` exists and is not (a link to) a
// regular file, or with InputStreaming::fifo a FIFO: a folder, a device, a socket, a FIFO. The
// check opens the file with O_NONBLOCK, so nothing blocks it. Called before the reader opens
// the file; a missing or unreadable file is left to the reader's own message. "-" (standard
// input) is the caller's to handle.
void refuse_irregular_input(const std::string& path, InputStreaming streaming = InputStreaming::no);

}  // namespace host::base
