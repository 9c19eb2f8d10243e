// Block "RuntimeFileWriter": keeps its "data" configuration as a JSON file while the block exists.
#pragma once

#include <filesystem>
#include <string>

#include "lumenta/block.h"

class RuntimeFileWriter : public Lumenta::Block {
public:
    // Writes the file; a failure deletes the file at "file_name" and leaves the constructor.
    RuntimeFileWriter(std::string name, const Lumenta::BlockConfiguration& config);
    // Deletes the file; a directory at the path is kept, and that or a deletion the file
    // system refuses is logged.
    ~RuntimeFileWriter() override;

    // Refuses, with std::invalid_argument, a "file_name" or "data" other than the block's: the
    // file is written once, at construction.
    void reconfigure(const Lumenta::BlockConfiguration& new_config,
                     const Lumenta::BlockConfiguration& previous_config) override;

private:
    void write_configuration_file(const Lumenta::BlockConfiguration& config);
    // A file that cannot be written does not stop the block; it is logged with the reason, and
    // a file left at the path from before is removed.
    void write_file(const std::string& text) const;
    void remove_stale_file() const;
    void remove_file() const noexcept;

    std::filesystem::path file_path;
    std::string data_key;
    std::string file_text;  // the text written, or meant to be written, to the file
};
