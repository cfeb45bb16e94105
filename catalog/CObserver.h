#pragma once

#include "CObserver_untyped.h"
#include "CVariable.h"

namespace VQL {
namespace InstrumentCatalogInterface {

// The reader's handle on one catalog variable: reads the value and makes the value copies that
// snapshot notifications carry. A subscribed observer must stay alive as long as its variable can
// be written and as long as any notification made for it exists.
template <typename T>
class CObserver : public CObserver_untyped
{
public:
    explicit CObserver(CVariable<T>& variable) : m_Variable(&variable) {}

    // A copy of the current value, taken under the variable's lock. Any thread.
    T Get() const
    {
        T value{};
        m_Variable->Get(value);
        return value;
    }

    // Subscribes this observer with the notifier; a notifier already subscribed to this variable
    // keeps its first entry. Any thread.
    void Subscribe(CObserverNotifier_untyped* notifier) { m_Variable->Subscribe(notifier, this); }

    void* NewSnapshot() const override
    {
        T* copy = new T();
        try
        {
            m_Variable->Get(*copy);
        }
        catch (...)
        {
            delete copy;
            throw;
        }
        return copy;
    }

    void DeleteSnapshot(void* snapshot) const override { delete static_cast<T*>(snapshot); }

private:
    CVariable<T>* const m_Variable;
};

} // namespace InstrumentCatalogInterface
} // namespace VQL
