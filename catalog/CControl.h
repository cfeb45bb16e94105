#pragma once

#include "CVariable.h"

namespace VQL {
namespace InstrumentCatalogInterface {

// The writer's handle on one catalog variable. Must not outlive the variable's catalog.
template <typename T>
class CControl
{
public:
    explicit CControl(CVariable<T>& variable) : m_Variable(&variable) {}
    virtual ~CControl() = default;

    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;

    // Stores a copy of the value and notifies every subscriber in the calling thread (see
    // CVariable::Set). Any thread.
    void Set(const T& value) { m_Variable->Set(value); }

private:
    CVariable<T>* const m_Variable;
};

} // namespace InstrumentCatalogInterface
} // namespace VQL
