/*
 * Takes both sides through sync, subscribe and operate in step, with the supervisor ahead of the
 * manager each time.
 */
#include "InstrumentSides.h"

#include "CKVBManager.h"
#include "instrument/CInstrumentSupervisor.h"

bool startInstrumentSides(CInstrumentSupervisor& supervisor, VQL::CKVBManager& manager)
{
    supervisor.sync();
    manager.SyncControls();
    manager.SyncObservers();
    supervisor.subscribe();
    manager.Subscribe();
    supervisor.operate();
    return manager.Operate();
}
