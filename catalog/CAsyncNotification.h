#pragma once

namespace VQL {
namespace InstrumentCatalogInterface {

class CObserverNotifier_untyped;
class CObserver_untyped;

// A change of one catalog variable, created by a notifier in the writer's thread and handed to
// the reading side, which owns it and deletes it (through this virtual destructor) on every path,
// also when it does not recognise the notifier or the observer.
class CAsyncNotification
{
public:
    virtual ~CAsyncNotification() = default;

    CAsyncNotification(const CAsyncNotification&) = delete;
    CAsyncNotification& operator=(const CAsyncNotification&) = delete;

    // The notifier that created it; receivers compare it with their own notifiers.
    CObserverNotifier_untyped* Notifier() const { return m_Notifier; }
    // The subscribed observer whose variable was written; identifies the variable.
    CObserver_untyped* Observer() const { return m_Observer; }

protected:
    CAsyncNotification(CObserverNotifier_untyped* notifier, CObserver_untyped* observer)
        : m_Notifier(notifier), m_Observer(observer)
    {
    }

private:
    CObserverNotifier_untyped* const m_Notifier;
    CObserver_untyped* const m_Observer;
};

} // namespace InstrumentCatalogInterface
} // namespace VQL
