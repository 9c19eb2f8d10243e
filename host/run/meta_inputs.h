// In-port values taken from a frame line's "meta" (--input-from-meta PORT=KEY), for every command.
#pragma once

#include <string>
#include <vector>

#include "lumenta/datatype.h"
#include "lumenta/pipeline.h"
#include "run/frame_decoder.h"
#include "run/input_from_meta.h"

namespace host {

// The options resolved once against the ports of a pipeline, then applied to each decoded
// frame line.
class MetaInputs {
public:
    MetaInputs() = default;  // none
    // Throws std::invalid_argument naming the option when its in-port does not exist, its
    // values have no JSON form, or two options name one in-port.
    MetaInputs(const std::vector<InputFromMeta>& inputs, const Lumenta::Pipeline& pipeline);

    // Delivers meta[KEY], in the JSON form of the port's data type, to each in-port of an
    // option that `frame` gives no value. A frame without "meta" (a prefix line) is left as it
    // is. Throws std::invalid_argument naming the key when the meta lacks it or its value is
    // not of the port's type: an error of that line.
    void apply(Frame& frame) const;

private:
    struct Input {
        std::string reference;  // "block.port", as frame lines name it
        std::string block;
        std::string port;
        Lumenta::Datatype type;
        std::string key;
    };
    std::vector<Input> inputs_;
};

}  // namespace host
