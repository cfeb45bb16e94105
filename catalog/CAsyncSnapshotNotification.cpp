/*
 * Ties the observer's value copy to the notification: made on construction, freed on destruction.
 */
#include "CAsyncSnapshotNotification.h"

#include "CObserver_untyped.h"

namespace VQL {
namespace InstrumentCatalogInterface {

CAsyncSnapshotNotification::CAsyncSnapshotNotification(CObserverNotifier_untyped* notifier,
                                                       CObserver_untyped* observer)
    : CAsyncNotification(notifier, observer), m_Snapshot(observer->NewSnapshot())
{
}

CAsyncSnapshotNotification::~CAsyncSnapshotNotification()
{
    // Observer() still works here because the base part is destroyed after this body.
    Observer()->DeleteSnapshot(m_Snapshot);
}

} // namespace InstrumentCatalogInterface
} // namespace VQL
