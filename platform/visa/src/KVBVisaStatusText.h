#ifndef KVBTOOL_KVBVISASTATUSTEXT_H
#define KVBTOOL_KVBVISASTATUSTEXT_H

#include <visa.h>

#include <string>

namespace KVBSim
{

// The descriptions that viStatusDesc gives for the status values of the library.
class KVBVisaStatusText
{
public:
    // True and the text for a known status; false and a generic text otherwise.
    static bool Describe(ViStatus status, std::string& text);
};

} // namespace KVBSim

#endif
