// Block "RuntimeFileWriter": keeps its "data" configuration as a JSON file while the block exists.
#include "file_writer/runtime_file_writer.h"

#include <filesystem>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "lumenta_util/atomic_file.h"
#include "lumenta_algo_tools/algo_helpers"

namespace {

using Config = Lumenta::BlockConfiguration;

nlohmann::json entry_value(const Config& data, const std::string& key) {
    switch (data.getType(key)) {
        case Config::TYPE_INT:
            return data.getInt(key);
        case Config::TYPE_BOOL:
            return data.getBool(key);
        case Config::TYPE_DOUBLE:
            return data.getDouble(key);
        case Config::TYPE_STRING:
            return data.getString(key);
        case Config::TYPE_INT_LIST:
            return data.getIntVector(key);
        case Config::TYPE_DOUBLE_LIST:
            return data.getDoubleVector(key);
        case Config::TYPE_STRING_LIST:
            return data.getStringVector(key);
        case Config::TYPE_BOOL_LIST:
            return data.getBoolVector(key);
        default:
            throw std::runtime_error("Unknown type for param = " + key);
    }
}

// Pretty-printed with an indentation of 2, non-ASCII as it is, no line end after the last
// line. Throws the serializer's type error for a string that is not valid UTF-8.
std::string pretty_text(const nlohmann::json& document) {
    std::ostringstream text;
    text << std::setw(2) << document;
    return text.str();
}

// Writes beside the target and renames over it, so a reader sees the old file or the whole
// new one. False when the file could not be written; the target is then unchanged.
bool replace_file(const std::filesystem::path& path, const std::string& text) {
    const util::ReplaceResult result = util::replace_file_atomically(path.string(), text);
    if (result.failure == util::ReplaceResult::cannot_rename) {
        std::error_code ignored;
        std::filesystem::remove(util::temporary_path_for(path.string()), ignored);
    }
    return result.replaced();
}

}  // namespace

RuntimeFileWriter::RuntimeFileWriter(std::string name, const Lumenta::BlockConfiguration& config)
    : Lumenta::Block(std::move(name), config), file_path(config.getString("file_name")), data_key("data") {
    // The block counts as built from here on: a failure deletes the file as destruction does.
    try {
        write_configuration_file(config);
    } catch (...) {
        remove_file();
        throw;
    }
}

RuntimeFileWriter::~RuntimeFileWriter() { remove_file(); }

void RuntimeFileWriter::write_configuration_file(const Lumenta::BlockConfiguration& config) {
    const Config data = config.getSubtree(data_key);
    nlohmann::json document;
    for (auto entries = data.iterate(""); !entries->at_end(); entries->next()) {
        document[entries->key()] = entry_value(data, entries->key());
    }
    write_file(pretty_text(document));
}

void RuntimeFileWriter::write_file(const std::string& text) const {
    // A path without a file name (empty, or ending in a separator) names no file to write.
    if (!file_path.has_filename() || !replace_file(file_path, text)) {
        Lumenta::ilog(2) << "RuntimeFileWriter " << get_name() << ": cannot write " << file_path.string() << std::endl;
    }
}

void RuntimeFileWriter::remove_file() const noexcept {
    std::error_code error;
    // The block only ever writes a file: a directory at the path, even an empty one, is not its to delete.
    std::error_code ignored;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(file_path, ignored))) {
        error = std::make_error_code(std::errc::is_a_directory);
    } else {
        std::filesystem::remove(file_path, error);
    }
    if (!error) {
        return;
    }
    try {
        Lumenta::ilog(2) << "RuntimeFileWriter " << get_name() << ": cannot delete " << file_path.string() << ": "
                         << error.message() << std::endl;
    } catch (...) {
        // Nothing more can be done about a lost log line while deleting.
    }
}
