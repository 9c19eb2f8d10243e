// Block "AWB": manual and hold gains kept in the host's persistent store.
#include "awb/awb.h"

#include <exception>
#include <system_error>
#include <vector>

#include "lumenta/pstore.h"
#include "lumenta_algo_tools/log.h"

namespace algos::common {

namespace {

// Stored entry: {"gains": [r, g, b]}.
const char* const gains_key = "gains";

}  // namespace

bool AWB::load_gains(const std::string& key, awb_gains& destination) {
    std::vector<double> values;
    try {
        values = pstore().load(key).getDoubleVector(gains_key);
    } catch (const std::exception&) {
        return false;  // no entry, or not one of gains; the caller decides what follows
    }
    if (values.size() != 3) {
        return false;
    }
    destination = {static_cast<float>(values[0]), static_cast<float>(values[1]), static_cast<float>(values[2])};
    return true;
}

bool AWB::store_gains(const std::string& key, const awb_gains& gains) {
    Lumenta::BlockConfiguration entry;
    entry.set(gains_key, {static_cast<double>(gains.r), static_cast<double>(gains.g), static_cast<double>(gains.b)});
    try {
        pstore().store(key, entry);
        return true;
    } catch (const std::system_error& error) {
        Lumenta::ilog(1) << "Failed to store gains." << std::endl;
        Lumenta::ilog(4) << "Failed to save file '" << key << "' in pstore '" << pstore().get_path() << "' reason '"
                         << error.what() << "'" << std::endl;
        return false;
    }
}

}  // namespace algos::common
