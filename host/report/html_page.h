// The report's HTML page: head, style, the sections in order, and the small script.
#pragma once

#include <string>
#include <vector>

namespace host::report {

struct PageParts {
    std::string title;
    std::string about;                  // HTML of the lines under the title
    std::vector<std::string> sections;  // HTML of each <section>, in order
};

// One self-contained page: inline style and script, no external resource (its content
// security policy forbids any). Every figure is visible with scripts off; the script only
// sorts tables and switches between chosen frames.
std::string html_page(const PageParts& parts);

}  // namespace host::report
