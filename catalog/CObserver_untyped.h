#pragma once

namespace VQL {
namespace InstrumentCatalogInterface {

// Type-erased reader handle: lets notifiers and notifications make and free value copies
// without knowing the variable's value type.
class CObserver_untyped
{
public:
    virtual ~CObserver_untyped() = default;

    // Returns a new heap copy of the observed value, taken under the variable's lock.
    // The caller owns it until it hands it to DeleteSnapshot of this same observer.
    virtual void* NewSnapshot() const = 0;

    // Frees a copy made by NewSnapshot of this observer; a null pointer does nothing.
    virtual void DeleteSnapshot(void* snapshot) const = 0;

protected:
    CObserver_untyped() = default;
    CObserver_untyped(const CObserver_untyped&) = delete;
    CObserver_untyped& operator=(const CObserver_untyped&) = delete;
};

} // namespace InstrumentCatalogInterface
} // namespace VQL
