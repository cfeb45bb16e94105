#pragma once

#include "COperationTestFixture.h"

#include "operations/COperationsManager.h"

// Makes the page's operation on the fixture's instrument and hands it to the operations manager,
// as the page switch does; the manager owns it.
template <typename Operation>
Operation* makeCurrentOperation(COperationTestFixture& fixture, COperationsManager& manager)
{
    auto* operation = new Operation(fixture.Instrument.get());
    manager.setCurrentOperation(operation);
    return operation;
}
