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

private:
    void write_configuration_file(const Lumenta::BlockConfiguration& config);
    // A file that cannot be written does not stop the block; it is logged.
    void write_file(const std::string& text) const;
    void remove_file() const noexcept;

    std::filesystem::path file_path;
    std::string data_key;
};
