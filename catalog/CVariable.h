#pragma once

#include "CObserverNotifier_untyped.h"

#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace VQL {
namespace InstrumentCatalogInterface {

class CObserver_untyped;

// One catalog entry: a value shared between threads, its recursive lock and the notifiers that
// are told of every write. Created and destroyed only by its catalog; never copied or moved.
// Notifiers and observers are not owned.
template <typename T>
class CVariable
{
public:
    using ValueType = T;

    CVariable() : m_Value() {}
    explicit CVariable(const T& initial) : m_Value(initial) {}
    virtual ~CVariable() = default;

    CVariable(const CVariable&) = delete;
    CVariable& operator=(const CVariable&) = delete;

    // Assigns the current value to `out` under the lock; any thread.
    void Get(T& out) const
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        if (&out != &m_Value)
            out = m_Value;
    }

    // Stores the value and runs every subscribed notifier in ascending key order, all within one
    // critical section: a second writer cannot slip in between the store and the notifications,
    // so each snapshot carries exactly the value of its own write. Every call notifies, also when
    // the value is unchanged. A throwing notifier does not keep the others from being told; the
    // first failure is rethrown after all of them ran, with the value stored and the lock free.
    void Set(const T& value)
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_Value = value;
        std::exception_ptr failure;
        for (const auto& entry : m_Subscribers)
        {
            try
            {
                entry.first->Notify(entry.second);
            }
            catch (...)
            {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);
    }

    // Enters {notifier, observer}; a notifier that already has an entry keeps it and the new
    // pair is dropped. Subscriptions are never removed.
    void Subscribe(CObserverNotifier_untyped* notifier, CObserver_untyped* observer)
    {
        if (notifier == nullptr || observer == nullptr)
            throw std::invalid_argument("VQL::InstrumentCatalogInterface::CVariable::Subscribe: null notifier or observer");
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_Subscribers.emplace(notifier, observer);
    }

private:
    std::map<CObserverNotifier_untyped*, CObserver_untyped*> m_Subscribers;
    T m_Value;
    mutable std::recursive_mutex m_Lock;
};

} // namespace InstrumentCatalogInterface
} // namespace VQL
