#pragma once

#include "CAsyncNotification.h"

namespace VQL {
namespace InstrumentCatalogInterface {

// Carries a copy of the variable's value taken when it was written, so that a reader sees the
// value of every write even when later writes follow quickly. The copy belongs to the
// notification and is freed by its destructor through the observer that made it, so the observer
// must outlive the notification.
class CAsyncSnapshotNotification : public CAsyncNotification
{
public:
    // Takes the copy through observer->NewSnapshot(); a failure propagates and nothing is kept.
    CAsyncSnapshotNotification(CObserverNotifier_untyped* notifier, CObserver_untyped* observer);
    ~CAsyncSnapshotNotification() override;

    // The untyped copy; its real type is the observer's value type.
    void* Snapshot() const { return m_Snapshot; }

    // The copy as the observer's value type `T`; the caller must know that type (it has matched
    // the observer pointer first).
    template <typename T>
    const T& SnapshotAs() const
    {
        return *static_cast<const T*>(m_Snapshot);
    }

private:
    void* m_Snapshot;
};

} // namespace InstrumentCatalogInterface
} // namespace VQL
