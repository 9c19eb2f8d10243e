// One command's command line declared once with CLI11: its options with their help, its usage and help text.
#include "base/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <sstream>

#include "base/edit_distance.h"
#include "base/usage_error.h"

namespace host {

namespace {

// The usage wraps before an option that would pass this column.
constexpr std::size_t usage_width = 96;

// "--frames FILE|-", as the help and the usage show an option.
std::string shown_option(const CLI::Option& option) {
    // Asks for all names of the option, so a short and a long one both show, joined by a comma.
    const std::string names = option.get_name(false, true);
    return option.get_type_name().empty() ? names : names + " " + option.get_type_name();
}

// Looks at the words without knowing the options, so a "-h" standing where an option's value
// belongs also counts as a request for help.
bool asks_for_help(const std::vector<std::string>& words) {
    return std::any_of(words.begin(), words.end(), [](const std::string& word) { return word == "--help" || word == "-h"; });
}

// Leaves out positionals and the help flag, so "--help" is neither listed in the usage nor
// suggested for a misspelt word.
std::vector<const CLI::Option*> declared_options(const CLI::App& app) {
    std::vector<const CLI::Option*> options;
    for (const CLI::Option* option : app.get_options()) {
        if (!option->get_positional() && option != app.get_help_ptr()) {
            options.push_back(option);
        }
    }
    return options;
}

// A word the command line left over: an unknown option, or an operand too many.
[[noreturn]] void refuse_extra(const std::string& command, const std::string& word, const CLI::App& app) {
    std::string message = command + ": unknown argument \"" + word + "\"";
    // Without a leading dash the word is an operand too many and gets no suggestion. CLI11 gives
    // long names bare, so the dashes are put back before they are compared with the word as typed.
    if (word.rfind("-", 0) == 0) {
        std::vector<std::string> names;
        for (const CLI::Option* option : declared_options(app)) {
            for (const auto& long_name : option->get_lnames()) {
                names.push_back("--" + long_name);
            }
        }
        const std::string nearest = nearest_name(word, names);
        if (!nearest.empty()) {
            message += " (did you mean " + nearest + "?)";
        }
    }
    throw UsageError(message);
}

}  // namespace

// app_ is built from the members because the parameters are already moved from; this relies on
// name_ and description_ being declared before app_ in the class.
CommandLine::CommandLine(std::string name, std::string operands, std::string description, std::string footer)
    : name_(std::move(name)),
      operands_(std::move(operands)),
      description_(std::move(description)),
      footer_(std::move(footer)),
      app_(std::make_unique<CLI::App>(description_, name_)) {
    // Leftover words are kept for remaining() instead of making CLI11 throw, so that parse() can
    // word the refusal and suggest an option.
    app_->allow_extras();
    app_->set_help_flag("-h,--help", "this help");
}

// Defaulted here because the header only forward-declares CLI::App, and unique_ptr needs the
// complete type to delete it. A move leaves the App at its heap address but app_ null in the
// source, which must not be used until it is assigned again.
CommandLine::~CommandLine() = default;
CommandLine::CommandLine(CommandLine&&) noexcept = default;
CommandLine& CommandLine::operator=(CommandLine&&) noexcept = default;

bool CommandLine::parse(const std::vector<std::string>& words) {
    if (asks_for_help(words)) {
        return false;
    }
    // CLI11 takes the words of a vector from its back and consumes them, hence a reversed copy.
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    // The option callbacks run inside this call. ArgumentMismatch derives from ParseError, so its
    // handler has to come first.
    try {
        app_->parse(reversed);
    } catch (const CLI::ArgumentMismatch& error) {
        // CLI11 names the option before the colon: "--frames: 1 required TEXT missing".
        const std::string text = error.what();
        throw UsageError(text.substr(0, text.find(':')) + " needs a value");
    } catch (const CLI::ParseError& error) {
        throw UsageError(name_ + ": " + error.what());
    }
    // Checked after the callbacks have run: a value its option refuses is reported before an
    // unknown word, and targets may already be set when this throws.
    const std::vector<std::string> extra = app_->remaining();
    if (!extra.empty()) {
        refuse_extra(name_, extra.front(), *app_);
    }
    return true;
}

std::string CommandLine::usage() const {
    const std::string head = "usage: lumenta-host " + name_ + " ";
    std::string text = head + operands_;
    std::size_t line_start = 0;
    for (const CLI::Option* option : declared_options(*app_)) {
        const std::string shown = "[" + shown_option(*option) + "]";
        // The 1 is the space before the option: a line of 80 characters still takes an option of
        // 15 (96 in all), while one of 16 wraps. The second condition keeps the first option on
        // the head's line when there are no operands, however long it is.
        if (text.size() - line_start + 1 + shown.size() > usage_width && text.size() - line_start > head.size()) {
            line_start = text.size() + 1;
            text += "\n" + std::string(head.size() - 1, ' ');
        }
        text += (text.back() == '\n' || text.back() == ' ' ? "" : " ") + shown;
    }
    return text;
}

std::string CommandLine::help() const {
    std::ostringstream out;
    out << usage() << "\n\n" << description_ << "\n";
    const std::vector<const CLI::Option*> options = declared_options(*app_);
    std::size_t width = 0;
    for (const CLI::Option* option : options) {
        width = std::max(width, shown_option(*option).size());
    }
    if (!options.empty()) {
        out << "\n";
    }
    for (const CLI::Option* option : options) {
        const std::string shown = shown_option(*option);
        std::istringstream lines(option->get_description());
        std::string line;
        bool first = true;
        while (std::getline(lines, line)) {
            out << "  " << (first ? shown : "") << std::string(width + 2 - (first ? shown.size() : 0), ' ') << line
                << "\n";
            first = false;
        }
    }
    if (!footer_.empty()) {
        out << "\n" << footer_;
    }
    return out.str();
}

// `target` is captured by reference and written during parse(), so it must outlive the command
// line's parsing.
void add_text_option(CLI::App& app, const std::string& name, std::string& target, const std::string& value_name,
                     const std::string& help) {
    add_value_option(app, name, [&target](const std::string& value) { target = value; }, value_name, help);
}

void add_values_option(CLI::App& app, const std::string& name, const std::function<void(const std::string&)>& parse,
                       const std::string& value_name, const std::string& help) {
    // CLI11 calls this once with the values of all occurrences. Without allow_extra_args(false) a
    // vector option would also swallow the words after its value; with it, each occurrence takes
    // one.
    app.add_option_function<std::vector<std::string>>(
           name,
           [parse, name](const std::vector<std::string>& values) {
               for (const std::string& value : values) {
                   if (value.empty()) {
                       throw UsageError(name + " needs a value");
                   }
                   parse(value);
               }
           },
           help)
        ->type_name(value_name)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void add_texts_option(CLI::App& app, const std::string& name, std::vector<std::string>& target,
                      const std::string& value_name, const std::string& help) {
    add_values_option(app, name, [&target](const std::string& value) { target.push_back(value); }, value_name, help);
}

void add_value_option(CLI::App& app, const std::string& name, const std::function<void(const std::string&)>& parse,
                      const std::string& value_name, const std::string& help) {
    // When the option is repeated, `parse` sees the last value only. The lambda copies `parse` and
    // `name`, since it runs after this function has returned.
    app.add_option_function<std::string>(
           name,
           [parse, name](const std::string& value) {
               if (value.empty()) {
                   throw UsageError(name + " needs a value");
               }
               parse(value);
           },
           help)
        ->type_name(value_name)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void add_switch(CLI::App& app, const std::string& name, bool& target, const std::string& help) {
    app.add_flag_callback(name, [&target] { target = true; }, help);
}

std::string nearest_name(const std::string& word, const std::vector<std::string>& names) {
    std::string nearest;
    // One more than the two edits allowed, so a name has to be strictly nearer; among equally near
    // names the first one stays.
    std::size_t best = 3;
    for (const std::string& name : names) {
        // A start of a name counts as one edit however much is missing: "--fr" finds "--frames",
        // four letters short. Swapped letters, as in "--fraems", cost two and still match.
        const std::size_t distance = name.rfind(word, 0) == 0 ? 1 : edit_distance(word, name);
        if (distance < best) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

}  // namespace host
