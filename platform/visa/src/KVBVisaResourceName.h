#ifndef KVBTOOL_KVBVISARESOURCENAME_H
#define KVBTOOL_KVBVISARESOURCENAME_H

#include <visa.h>

#include <string>

namespace KVBSim
{

// A VISA resource string taken apart: interface type and board number, resource class and the
// expanded name (board number, USB interface number and class written out, class in capitals,
// the canonical spelling used to compare resource strings).
class KVBVisaResourceName
{
public:
    // False when the text is not a resource string of a known interface.
    bool Parse(const std::string& name);

    ViUInt16 InterfaceType() const { return m_interfaceType; }
    ViUInt16 InterfaceNumber() const { return m_interfaceNumber; }
    // USB resources: the interface number of the device (0 when the name does not give one).
    ViUInt16 UsbInterfaceNumber() const { return m_usbInterfaceNumber; }
    const std::string& ResourceClass() const { return m_class; }
    const std::string& ExpandedName() const { return m_expanded; }
    // The expanded name in capitals, for case-insensitive comparison.
    std::string Key() const;

private:
    ViUInt16 m_interfaceType = 0;
    ViUInt16 m_interfaceNumber = 0;
    ViUInt16 m_usbInterfaceNumber = 0;
    std::string m_class;
    std::string m_expanded;
};

} // namespace KVBSim

#endif
