#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VQL {
namespace Instrument {

// One resource found by a VISA resource search, with the outputs of viParseRsrcEx in order.
// Copied by value (the manager catalog carries lists of them).
struct sParsedResource
{
    std::string Name;                 // resource string exactly as the search returned it
    std::int32_t InterfaceType = 0;   // VISA interface type (4 serial, 6 TCP/IP, 7 USB)
    std::int32_t InterfaceNumber = 0; // VISA interface (board) number
    std::string Class;                // e.g. "INSTR", "RAW"
    std::string ExpandedName;         // expanded, unaliased resource name
    std::string Alias;                // empty when there is none

    sParsedResource() = default;
    sParsedResource(std::string name, std::int32_t interfaceType, std::int32_t interfaceNumber, std::string resourceClass,
                    std::string expandedName, std::string alias)
        : Name(std::move(name)), InterfaceType(interfaceType), InterfaceNumber(interfaceNumber),
          Class(std::move(resourceClass)), ExpandedName(std::move(expandedName)), Alias(std::move(alias))
    {
    }
};

inline bool operator==(const sParsedResource& a, const sParsedResource& b)
{
    return a.Name == b.Name && a.InterfaceType == b.InterfaceType && a.InterfaceNumber == b.InterfaceNumber &&
           a.Class == b.Class && a.ExpandedName == b.ExpandedName && a.Alias == b.Alias;
}

inline bool operator!=(const sParsedResource& a, const sParsedResource& b) { return !(a == b); }

// The resources of one search, in the order in which VISA reported them.
using CParsedResourceList = std::vector<sParsedResource>;

} // namespace Instrument
} // namespace VQL
