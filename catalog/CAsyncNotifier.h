#pragma once

#include "CAsyncNotification.h"
#include "CObserverNotifier_untyped.h"

#include <functional>
#include <memory>
#include <utility>

namespace VQL {
namespace InstrumentCatalogInterface {

// A notifier that wraps every write in a heap notification of type N and passes it to the
// reading side's hand-off (a Qt signal emission, a mailbox post). The hand-off owns the
// notification from the moment it is called; it runs in the writer's thread under the
// variable's lock and must not wait for the reader.
template <typename N>
class CAsyncNotifier : public CObserverNotifier_untyped
{
public:
    using HandOff = std::function<void(CAsyncNotification*)>;

    // Raises std::bad_function_call when the hand-off is empty; nothing is allocated then.
    void Notify(CObserver_untyped* observer) override
    {
        if (!m_HandOff)
            throw std::bad_function_call();
        std::unique_ptr<N> notification(new N(this, observer));
        m_HandOff(notification.release());
    }

protected:
    CAsyncNotifier(std::int32_t kind, HandOff handOff)
        : CObserverNotifier_untyped(kind), m_HandOff(std::move(handOff))
    {
    }

private:
    HandOff m_HandOff;
};

} // namespace InstrumentCatalogInterface
} // namespace VQL
