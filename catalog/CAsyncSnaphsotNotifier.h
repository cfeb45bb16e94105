#pragma once

#include "CAsyncNotifier.h"
#include "CAsyncSnapshotNotification.h"

namespace VQL {
namespace InstrumentCatalogInterface {

// Notifier whose notifications carry a copy of the value of each write (kind 2).
// The class name keeps the spelling the rest of the system uses.
class CAsyncSnaphsotNotifier : public CAsyncNotifier<CAsyncSnapshotNotification>
{
public:
    explicit CAsyncSnaphsotNotifier(HandOff handOff) : CAsyncNotifier(kSnapshot, std::move(handOff)) {}
};

} // namespace InstrumentCatalogInterface
} // namespace VQL
