#pragma once

#include "CAsyncNotification.h"

namespace VQL {
namespace InstrumentCatalogInterface {

// Says only that a variable was written; the receiver reads the current value through its
// observer, which may already be newer than the write that made this notification.
class CAsyncDynamicNotification : public CAsyncNotification
{
public:
    CAsyncDynamicNotification(CObserverNotifier_untyped* notifier, CObserver_untyped* observer)
        : CAsyncNotification(notifier, observer)
    {
    }
};

} // namespace InstrumentCatalogInterface
} // namespace VQL
