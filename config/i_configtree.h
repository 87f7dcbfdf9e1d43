#ifndef TESMARZEB_I_CONFIGTREE_H
#define TESMARZEB_I_CONFIGTREE_H

#include <string>

namespace TesmarZEB {

// Key-to-value lookup through which the devices resolve register names.
class I_ConfigTree {
public:
    virtual ~I_ConfigTree() {}
    virtual std::string getKeyValue(std::string key) = 0;
};

} // namespace TesmarZEB

#endif
