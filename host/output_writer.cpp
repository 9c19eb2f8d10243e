// Line-by-line output of a run: JSON output lines and recorded frame lines.
#include "output_writer.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace host {

OutputWriter::OutputWriter(const std::string& target) : target_(target), out_(&std::cout) {
    if (target != "-") {
        file_.open(target, std::ios::out | std::ios::trunc);
        if (!file_.is_open()) {
            throw std::runtime_error("cannot open " + target + " for writing: " + std::strerror(errno));
        }
        out_ = &file_;
    }
}

void OutputWriter::write(const nlohmann::ordered_json& line) {
    write_text(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void OutputWriter::write_text(const std::string& line) {
    *out_ << line << '\n';
    out_->flush();
    if (!*out_) {
        throw std::runtime_error("cannot write to " + (target_ == "-" ? std::string("standard output") : target_));
    }
}

}  // namespace host
