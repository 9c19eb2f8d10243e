// One command's command line declared once with CLI11: its options with their help, its usage and help text.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/usage_error.h"

namespace CLI {
class App;
}

namespace host {

class CommandLine {
public:
    // `name` as typed after lumenta-host ("run", "--version"); `operands` as the usage shows
    // them before the options ("PIPELINE.json"); `description` and `footer` frame the list of
    // options in the help.
    CommandLine(std::string name, std::string operands, std::string description, std::string footer = "");
    ~CommandLine();
    CommandLine(CommandLine&&) noexcept;
    CommandLine& operator=(CommandLine&&) noexcept;

    // Where the command declares its options.
    CLI::App& app() { return *app_; }

    // Parses the words after the command's name. Returns false when "--help" or "-h" is among
    // them (then nothing is parsed). Throws UsageError for a word that no option takes ("NAME: unknown
    // argument \"WORD\"", with the nearest option when one is close), an option without its
    // value, or a value its option refuses.
    bool parse(const std::vector<std::string>& words);

    // "usage: lumenta-host NAME OPERANDS [OPTION VALUE]..." (wrapped before column 96), the
    // description, each option with its help, then the footer.
    std::string help() const;

    // The usage part of help().
    std::string usage() const;

private:
    std::string name_;
    std::string operands_;
    std::string description_;
    std::string footer_;
    std::unique_ptr<CLI::App> app_;
};

// Option declarations with the host's rules for values: every value-taking option refuses an
// empty value ("OPTION needs a value"); `parse` turns the text into the value or throws
// UsageError saying what it expects.
void add_text_option(CLI::App& app, const std::string& name, std::string& target, const std::string& value_name,
                     const std::string& help);
void add_value_option(CLI::App& app, const std::string& name, const std::function<void(const std::string&)>& parse,
                      const std::string& value_name, const std::string& help);
// Repeatable: `parse` takes the value of each occurrence in turn.
void add_values_option(CLI::App& app, const std::string& name, const std::function<void(const std::string&)>& parse,
                       const std::string& value_name, const std::string& help);
void add_texts_option(CLI::App& app, const std::string& name, std::vector<std::string>& target,
                      const std::string& value_name, const std::string& help);
void add_switch(CLI::App& app, const std::string& name, bool& target, const std::string& help);

// The option of `names` nearest to `word` (at most two edits, or `word` a start of it); "" when
// none is that near.
std::string nearest_name(const std::string& word, const std::vector<std::string>& names);

}  // namespace host
