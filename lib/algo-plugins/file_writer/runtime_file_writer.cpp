// Block "RuntimeFileWriter": keeps its "data" configuration as a JSON file while the block exists.
#include "file_writer/runtime_file_writer.h"

#include <cstring>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "lumenta_algo_tools/log.h"
#include "lumenta_util/atomic_file.h"

namespace {

using Config = Lumenta::BlockConfiguration;

const std::string file_name_key = "file_name";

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

// The JSON document of the entries of `data`.
nlohmann::json document_of(const Config& data) {
    nlohmann::json document;
    for (auto entries = data.iterate(""); !entries->at_end(); entries->next()) {
        document[entries->key()] = entry_value(data, entries->key());
    }
    return document;
}

// Writes beside the target and renames over it, so a reader sees the old file or the whole
// new one. On failure the target is unchanged and the result tells why.
util::ReplaceResult replace_file(const std::filesystem::path& path, const std::string& text) {
    const util::ReplaceResult result = util::replace_file_atomically(path.string(), text);
    if (result.failure == util::ReplaceResult::cannot_rename) {
        std::error_code ignored;
        std::filesystem::remove(util::temporary_path_for(path.string()), ignored);
    }
    return result;
}

}  // namespace

RuntimeFileWriter::RuntimeFileWriter(std::string name, const Lumenta::BlockConfiguration& config)
    : Lumenta::Block(std::move(name), config), file_path(config.getString(file_name_key)), data_key("data") {
    // The block counts as built from here on: a failure deletes the file as destruction does.
    try {
        write_configuration_file(config);
    } catch (...) {
        remove_file();
        throw;
    }
}

RuntimeFileWriter::~RuntimeFileWriter() { remove_file(); }

void RuntimeFileWriter::reconfigure(const Lumenta::BlockConfiguration& new_config,
                                    const Lumenta::BlockConfiguration& /*previous_config*/) {
    // The file is written once, at construction; a change would leave it stating an old
    // configuration as the current one, so it is refused. Repeating the same keys is accepted.
    const bool other_name = new_config.has(file_name_key) && new_config.getString(file_name_key) != file_path.string();
    const bool other_data = new_config.has(data_key) && pretty_text(document_of(new_config.getSubtree(data_key))) != file_text;
    if (other_name || other_data) {
        throw std::invalid_argument("RuntimeFileWriter " + get_name() + ": \"" +
                                    (other_name ? file_name_key : data_key) +
                                    "\" is written once, when the block is created; a reconfigure cannot change it "
                                    "(create the block anew); " + file_path.string() + " is unchanged");
    }
}

void RuntimeFileWriter::write_configuration_file(const Lumenta::BlockConfiguration& config) {
    file_text = pretty_text(document_of(config.getSubtree(data_key)));
    write_file(file_text);
}

void RuntimeFileWriter::write_file(const std::string& text) const {
    // A path without a file name (empty, or ending in a separator) names no file to write.
    if (!file_path.has_filename()) {
        Lumenta::ilog(2) << "RuntimeFileWriter " << get_name() << ": cannot write " << file_path.string()
                         << ": the path names no file" << std::endl;
        return;
    }
    const util::ReplaceResult result = replace_file(file_path, text);
    if (result.replaced()) {
        return;
    }
    Lumenta::ilog(2) << "RuntimeFileWriter " << get_name() << ": cannot write " << file_path.string() << ": "
                     << std::strerror(result.error) << std::endl;
    remove_stale_file();
}

// A file left from before would be taken for the current configuration, so it goes; a
// directory at the path is not the block's and stays.
void RuntimeFileWriter::remove_stale_file() const {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(file_path, error);
    if (!std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
        return;
    }
    if (std::filesystem::remove(file_path, error)) {
        Lumenta::ilog(2) << "RuntimeFileWriter " << get_name() << ": removed the previous " << file_path.string()
                         << ", which no longer holds the current configuration" << std::endl;
    } else {
        Lumenta::ilog(2) << "RuntimeFileWriter " << get_name() << ": cannot delete the previous "
                         << file_path.string() << ": " << error.message() << std::endl;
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
