#ifndef TESTS_EXPORT_BOARDTILES_H
#define TESTS_EXPORT_BOARDTILES_H

#include <map>
#include <regex>
#include <string>
#include <utility>

// The board tiles of a page: board -> (level, the tile's inner text). Cut
// by hand: a regular expression over a whole page recurses too deep.
inline std::map<std::string, std::pair<std::string, std::string>>
boardTiles(const std::string &page) {
    std::map<std::string, std::pair<std::string, std::string>> found;
    const std::string open = "<section class=\"board ";
    for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
        std::size_t tagEnd = page.find('>', at);
        std::size_t end = page.find("</section>", at);
        if (tagEnd == std::string::npos || end == std::string::npos)
            break;
        std::string tag = page.substr(at, tagEnd - at);
        std::smatch m;
        if (std::regex_search(tag, m,
                              std::regex("data-board=\"([A-Z0-9]+)\" data-level=\"([a-z]+)\"")))
            found[m[1]] = {m[2], page.substr(tagEnd + 1, end - tagEnd - 1)};
    }
    return found;
}

#endif
