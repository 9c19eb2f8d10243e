// The pipeline file: plug-ins, blocks, connections and the frame source of a run.
#include "run/pipeline_file.h"

#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/input_file.h"
#include "base/json_input.h"
#include "base/text_file.h"
#include "run/json_locator.h"
#include "run/light_source_locus.h"

namespace host {

namespace {

using nlohmann::json;

// An error in the part of the file that starts on `line` (0 when unknown).
class ErrorAtLine : public std::invalid_argument {
public:
    // Being a std::invalid_argument itself, this error also matches handlers for that type, so a
    // handler that needs the line has to stand before the general one.
    ErrorAtLine(std::size_t line, const std::string& what) : std::invalid_argument(what), line_(line) {}
    std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

// Runs `read`; what it throws is reported at `line`.
template <typename Read>
auto read_at(std::size_t line, Read read) -> decltype(read()) {
    try {
        return read();
    } catch (const ErrorAtLine&) {
        // An error that already has a line keeps it; the next handler would otherwise catch it too
        // and put the outer line in its place.
        throw;
    } catch (const std::invalid_argument& error) {
        // The message is kept and only the line is added. Exceptions of other kinds pass through
        // unchanged.
        throw ErrorAtLine(line, error.what());
    }
}

// Refuses members of `value` (an object) other than `allowed`. With the locator of the JSON
// text whose top level `value` is, the error names the line of the member.
void check_members(const json& value, const std::set<std::string>& allowed, const std::string& where,
                   const JsonLocator* locator = nullptr) {
    // A json object iterates in key order, so with several unknown members the alphabetically
    // first is reported, not the first in the file.
    for (const auto& member : value.items()) {
        if (allowed.count(member.key()) == 0) {
            std::string names;
            // The set is sorted, so the names come out alphabetically: name, type and config are
            // listed as "config, name, type".
            for (const auto& name : allowed) {
                names += (names.empty() ? "" : ", ") + name;
            }
            const std::string error = where + ": unknown member \"" + member.key() + "\" (expected: " + names + ")";
            // Nested objects are checked without a locator, because it finds members of the top
            // level only. Their error leaves here without a line, and read_at in the caller adds
            // the line of the enclosing entry.
            if (locator == nullptr) {
                throw std::invalid_argument(error);
            }
            throw ErrorAtLine(locator->line_of_member(member.key()), error);
        }
    }
}

// Returns a reference into `object`, which must outlive its use. Missing, not a string and empty
// are all refused, and the test for a missing member comes first because the other two dereference
// the iterator.
const json& required_string(const json& object, const char* member, const std::string& where) {
    const auto found = object.find(member);
    if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
        throw std::invalid_argument(where + ": expected \"" + member + "\" to be a non-empty string" +
                                    (found == object.end() ? ", but it is missing" : ", got " + shown(*found)));
    }
    return *found;
}

// An empty array gives an empty list, the same result as leaving "plugins" out. Whether the paths
// exist is not checked here.
std::vector<std::filesystem::path> read_plugins(const json& plugins, const std::filesystem::path& folder,
                                                const JsonLocator& locator) {
    if (!plugins.is_array()) {
        throw ErrorAtLine(locator.line_of_member("plugins"),
                          "\"plugins\": expected an array of paths, got " + shown(plugins));
    }
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < plugins.size(); ++i) {
        if (!plugins[i].is_string() || plugins[i].get_ref<const std::string&>().empty()) {
            throw ErrorAtLine(locator.line_of_member("plugins", i),
                              "plugins[" + std::to_string(i) + "]: expected a path, got " + shown(plugins[i]));
        }
        // For the file "conf/p.json", "a.so" becomes "conf/a.so". A file given without a folder
        // has an empty parent path, and "a.so" then stays as it is, relative to the working
        // directory.
        const std::filesystem::path path = plugins[i].get<std::string>();
        paths.push_back(path.is_absolute() ? path : folder / path);
    }
    return paths;
}

// Errors are thrown without a line, and `line` of the entry is left at 0; read_blocks knows the
// line and supplies both.
BlockEntry read_block(const json& block, const std::string& where) {
    if (!block.is_object()) {
        throw std::invalid_argument(where + ": expected an object with \"name\", \"type\" and \"config\", got " +
                                    shown(block));
    }
    check_members(block, {"name", "type", "config"}, where);
    BlockEntry entry;
    entry.name = required_string(block, "name", where).get<std::string>();
    // split_port_reference cuts at the first dot, so port "c" of a block named "a.b" would be
    // taken for port "b.c" of block "a".
    if (entry.name.find('.') != std::string::npos) {
        throw std::invalid_argument(where + ": block name \"" + entry.name +
                                    "\" contains a dot, which separates block and port names");
    }
    entry.type = required_string(block, "type", where).get<std::string>();
    // A missing "config" becomes an empty object, but an explicit null counts as present and is
    // refused by the next check.
    entry.config = block.value("config", json::object());
    if (!entry.config.is_object()) {
        throw std::invalid_argument(where + ": expected \"config\" to be an object, got " + shown(entry.config));
    }
    try {
        // The call gets the entry's own copy of the config, so the parsed file stays as it was
        // read. It comes after the check above and therefore always receives an object.
        entry.locus = take_light_source_locus(entry.config);
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(where + ": \"config\": " + error.what());
    }
    return entry;
}

std::vector<BlockEntry> read_blocks(const json& blocks, const JsonLocator& locator) {
    if (!blocks.is_array()) {
        throw ErrorAtLine(locator.line_of_member("blocks"), "\"blocks\": expected an array of blocks, got " + shown(blocks));
    }
    std::vector<BlockEntry> entries;
    std::set<std::string> names;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::string where = "blocks[" + std::to_string(i) + "]";
        const std::size_t line = locator.line_of_member("blocks", i);
        // `where` gives the place inside the JSON, such as "blocks[2]", and read_at adds the line
        // in the text.
        entries.push_back(read_at(line, [&] { return read_block(blocks[i], where); }));
        entries.back().line = line;
        // insert reports false for a name already in the set, so the error points at the later of
        // two equal blocks. Names have to be unique because connections refer to blocks by name
        // alone.
        if (!names.insert(entries.back().name).second) {
            throw ErrorAtLine(line, where + ": a second block named \"" + entries.back().name + "\"");
        }
    }
    return entries;
}

// Only the block names are checked against the file. Port names are taken as written, since the
// pipeline file does not list the ports of a block.
ConnectionEntry read_connection(const json& connection, const std::set<std::string>& block_names,
                               const std::string& where) {
    // The size is tested before the elements are accessed, because indexing a const array past its
    // end is undefined.
    if (!connection.is_array() || connection.size() != 2 || !connection[0].is_string() ||
        !connection[1].is_string()) {
        throw std::invalid_argument(where + ": expected [\"block.out_port\", \"block.in_port\"], got " +
                                    shown(connection));
    }
    ConnectionEntry entry;
    entry.where = where;
    try {
        // For ["a.out", "b.in"] this gives block "a" with port "out" and block "b" with port "in".
        std::tie(entry.from_block, entry.out_port) = split_port_reference(connection[0].get<std::string>());
        std::tie(entry.to_block, entry.in_port) = split_port_reference(connection[1].get<std::string>());
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(where + ": " + error.what());
    }
    // The sending block is looked up first, so it is the one reported when neither exists.
    for (const auto* block : {&entry.from_block, &entry.to_block}) {
        if (block_names.count(*block) == 0) {
            throw std::invalid_argument(where + ": there is no block named \"" + *block + "\"");
        }
    }
    return entry;
}

std::vector<ConnectionEntry> read_connections(const json& connections, const std::vector<BlockEntry>& blocks,
                                             const JsonLocator& locator) {
    if (!connections.is_array()) {
        throw ErrorAtLine(locator.line_of_member("connections"),
                          "\"connections\": expected an array of connections, got " + shown(connections));
    }
    // The blocks must have been read before the connections, wherever the two members stand in the
    // file.
    std::set<std::string> block_names;
    for (const auto& block : blocks) {
        block_names.insert(block.name);
    }
    std::vector<ConnectionEntry> entries;
    for (std::size_t i = 0; i < connections.size(); ++i) {
        const std::size_t line = locator.line_of_member("connections", i);
        entries.push_back(read_at(line, [&] {
            return read_connection(connections[i], block_names, "connections[" + std::to_string(i) + "]");
        }));
        entries.back().line = line;
    }
    return entries;
}

// Members other than "type" are neither checked nor dropped; the whole object is handed on for
// whoever runs the source.
json read_source(const json& source) {
    if (!source.is_object()) {
        throw std::invalid_argument("\"source\": expected an object, got " + shown(source));
    }
    const json& type = required_string(source, "type", "\"source\"");
    if (type != "synthetic") {
        throw std::invalid_argument("\"source\": unknown type " + shown(type) + " (expected \"synthetic\")");
    }
    return source;
}

PipelineLayout read_pipeline(const std::filesystem::path& file) {
    const std::string text = read_text(file);
    const json pipeline = parse_json(text);
    if (!pipeline.is_object()) {
        throw std::invalid_argument("expected an object with \"blocks\", got " + shown(pipeline));
    }
    // Built only once the text has parsed and its top level is known to be an object, which the
    // lookups by member name rely on.
    const JsonLocator locator(text);
    // Unknown members are refused before "blocks" is required, so a misspelled "block" is reported
    // by its own name and line instead of as a missing "blocks".
    check_members(pipeline, {"plugins", "blocks", "connections", "source"}, "the pipeline", &locator);
    if (!pipeline.contains("blocks")) {
        throw std::invalid_argument("expected a member \"blocks\"");
    }
    PipelineLayout parsed;
    if (pipeline.contains("plugins")) {
        // Indexing a const object with a missing key is undefined, hence the contains test before
        // each such access.
        parsed.plugins = read_plugins(pipeline["plugins"], file.parent_path(), locator);
    }
    parsed.blocks = read_blocks(pipeline["blocks"], locator);
    // Without "connections" an empty array is read, which gives a pipeline of unconnected blocks.
    parsed.connections = read_connections(pipeline.value("connections", json::array()), parsed.blocks, locator);
    if (pipeline.contains("source")) {
        parsed.source_line = locator.line_of_member("source");
        parsed.source = read_at(parsed.source_line, [&] { return read_source(pipeline["source"]); });
    }
    return parsed;
}

}  // namespace

PipelineLayout read_pipeline_file(const std::filesystem::path& file) {
    try {
        return read_pipeline(file);
    } catch (const ErrorAtLine& error) {
        // This handler must precede the next one, which would also match and lose the line.
        throw std::runtime_error(file_location(file, error.line()) + ": " + error.what());
    } catch (const std::invalid_argument& error) {
        // Errors about the file as a whole, such as a missing "blocks", have no line and name just
        // the file.
        throw std::runtime_error(file.string() + ": " + error.what());
    }
}

std::string file_location(const std::filesystem::path& file, std::size_t line) {
    return line == 0 ? file.string() : file.string() + ":" + std::to_string(line);
}

std::pair<std::string, std::string> split_port_reference(const std::string& reference) {
    const auto dot = reference.find('.');
    // "a", ".b" and "a." are refused, while "a.b.c" is accepted as block "a" and port "b.c". The
    // npos test comes first, so dot + 1 is computed for a real position only.
    if (dot == std::string::npos || dot == 0 || dot + 1 == reference.size()) {
        throw std::invalid_argument("expected \"block.port\", got \"" + reference + "\"");
    }
    return {reference.substr(0, dot), reference.substr(dot + 1)};
}

}  // namespace host
