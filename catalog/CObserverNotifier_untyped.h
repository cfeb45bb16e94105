#pragma once

#include <cstdint>

namespace VQL {
namespace InstrumentCatalogInterface {

class CObserver_untyped;

// Base of every notifier that a reader subscribes to a catalog variable together with its
// observer. Notify runs in the writer's thread while the writer holds the variable's lock,
// so an implementation must be quick and must never wait for the reading side.
class CObserverNotifier_untyped
{
public:
    static constexpr std::int32_t kDynamic = 1;
    static constexpr std::int32_t kSnapshot = 2;

    virtual ~CObserverNotifier_untyped() = default;

    // Called by CControl<T>::Set for every subscriber, in the writer's thread.
    virtual void Notify(CObserver_untyped* observer) = 0;

    // kDynamic or kSnapshot.
    std::int32_t Kind() const { return m_Kind; }

protected:
    explicit CObserverNotifier_untyped(std::int32_t kind) : m_Kind(kind) {}
    CObserverNotifier_untyped(const CObserverNotifier_untyped&) = delete;
    CObserverNotifier_untyped& operator=(const CObserverNotifier_untyped&) = delete;

private:
    std::int32_t m_Kind;
};

} // namespace InstrumentCatalogInterface
} // namespace VQL
