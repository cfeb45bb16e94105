#pragma once

#include "CAsyncDynamicNotification.h"
#include "CAsyncNotifier.h"

namespace VQL {
namespace InstrumentCatalogInterface {

// Notifier whose notifications only tell which variable changed (kind 1).
class CAsyncDynamicNotifier : public CAsyncNotifier<CAsyncDynamicNotification>
{
public:
    explicit CAsyncDynamicNotifier(HandOff handOff) : CAsyncNotifier(kDynamic, std::move(handOff)) {}
};

} // namespace InstrumentCatalogInterface
} // namespace VQL
