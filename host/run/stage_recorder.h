// Collects what one stage or cycle of a run produced and builds its output line.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumenta/datatype.h"
#include "lumenta/port.h"
#include "run/error_summary.h"

namespace host {

class StageRecorder {
public:
    struct Written {
        std::string port;  // "block.port"
        Lumenta::Datatype type;
        std::shared_ptr<const void> value;  // the last value written
    };

    // For Lumenta::Pipeline's write observer.
    void record_write(const std::string& block, const Lumenta::OutPortInternal& port);
    // `block` empty when the error belongs to no block (a malformed frame line).
    void add_error(const std::string& block, const std::string& operation, const std::string& error);

    // Out-ports written so far in this stage, in order of their first write.
    const std::vector<Written>& written() const { return written_; }

    // `head` followed by "out", "debug", "status", "log" and "errors": the out-ports written,
    // the debug values and status entries set and the lines logged since the last call.
    // Counts the errors in the summary under the cycle or stage that `head` names. Starts the
    // next stage. The line has room for the members a cycle's line adds, so none is copied.
    nlohmann::ordered_json take_line(nlohmann::ordered_json head);
    // Counts the errors of `line`, taken from another recorder (a still's fresh pipeline), in
    // the summary as if it had been taken here.
    void count_errors_of(const nlohmann::ordered_json& line);
    // Every error of the lines taken so far.
    const ErrorSummary& summary() const { return summary_; }
    // Forgets everything recorded, as a new recorder would have nothing, but keeps the room of
    // its lists for the next stage.
    void forget();

private:
    std::vector<Written> written_;
    std::unordered_map<std::string, std::size_t> written_index_;
    nlohmann::ordered_json errors_ = nlohmann::ordered_json::array();
    ErrorSummary summary_;
};

}  // namespace host
