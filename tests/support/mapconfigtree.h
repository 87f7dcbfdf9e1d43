#ifndef TESTS_SUPPORT_MAPCONFIGTREE_H
#define TESTS_SUPPORT_MAPCONFIGTREE_H

#include "config/i_configtree.h"

#include <map>
#include <string>
#include <utility>

// Register names for the device tests without going through a file; an
// absent name gives the empty text, as the parser's root lookup does.
class MapConfigTree : public TesmarZEB::I_ConfigTree {
public:
    explicit MapConfigTree(std::map<std::string, std::string> values) : values(std::move(values)) {}
    std::string getKeyValue(std::string key) override { return values[key]; }

private:
    std::map<std::string, std::string> values;
};

#endif
