// The report's HTML page: head, style, the sections in order, and the small script.
#pragma once

#include <string>
#include <vector>

namespace host::report {

// One section of the page: the navigation names it by its title and links its id.
struct PageSection {
    std::string id;
    std::string title;  // its heading and its name in the navigation (text, not HTML)
    std::string html;   // what follows the heading
};

struct PageParts {
    std::string title;
    std::string about;                  // HTML of the lines under the title
    std::vector<PageSection> sections;  // in order
};

// One self-contained page: inline style and script, no external resource (its content
// security policy forbids any). Every figure is visible with scripts off; the script only
// sorts tables and switches between chosen frames. The navigation names exactly the page's
// own sections.
std::string html_page(const PageParts& parts);

}  // namespace host::report
