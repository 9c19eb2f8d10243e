// Reading a file of text lines (JSON lines above all) in large chunks, one whole line at a time.
#include "base/text_lines.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/input_file.h"

namespace host {

namespace {

// 262144 bytes, the size of a first read; the buffer grows only for long lines.
constexpr std::size_t chunk_size = std::size_t{1} << 18;

}  // namespace

std::ifstream open_lines_file(const std::string& path, const std::string& refusal) {
    base::refuse_irregular_input(path);
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        throw std::runtime_error(refusal + " " + path + ": " + std::strerror(errno));
    }
    return in;
}

void for_each_text_line(std::istream& in, const std::string& name, std::size_t padding,
                        const std::function<void(std::string_view line, std::size_t number)>& take) {
    std::vector<char> buffer(chunk_size + padding);
    std::size_t held = 0;  // bytes of an unfinished line at the start of the buffer
    for (std::size_t line_number = 1;;) {
        // Leaves room for at least half a chunk besides the padding. The read is therefore never
        // asked for zero bytes, and getting none means the end or a failure.
        if (buffer.size() - held < chunk_size / 2 + padding) {
            buffer.resize(buffer.size() * 2);
        }
        in.read(buffer.data() + held, static_cast<std::streamsize>(buffer.size() - padding - held));
        const auto got = static_cast<std::size_t>(in.gcount());
        const bool at_end = got == 0;
        const std::size_t filled = held + got;
        std::size_t start = 0;
        for (;;) {
            const char* end = static_cast<const char*>(std::memchr(buffer.data() + start, '\n', filled - start));
            // A rest without a newline is a line only once nothing more can be read; before that
            // it may continue in the next chunk.
            if (end == nullptr && !(at_end && start < filled)) {
                break;
            }
            const std::size_t stop = end == nullptr ? filled : static_cast<std::size_t>(end - buffer.data());
            const std::string_view line(buffer.data() + start, stop - start);
            if (!trimmed(line).empty()) {
                take(line, line_number);
            }
            ++line_number;
            start = end == nullptr ? filled : stop + 1;
        }
        held = filled - start;
        // The two ranges may overlap, which memmove allows and memcpy does not.
        std::memmove(buffer.data(), buffer.data() + start, held);
        if (at_end) {
            if (in.bad()) {
                throw std::runtime_error("cannot read " + name + " after line " + std::to_string(line_number - 1));
            }
            return;
        }
    }
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    // For " a b\r\n" the first kept index is 1 and the last 3, so the length is 3 - 1 + 1 = 3. The
    // result views the caller's text and copies nothing.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace host
