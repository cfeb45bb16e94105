#pragma once

#include "COperationTestFixture.h"

#include "operations/CNormalizationOperation.h"

#include <vector>

// The normalization the tests run: a main unit with five probes whose array stores the
// corrections below, measured against a fixed reference.
namespace NormalizationTestData {

constexpr double kReference = 63.0;
// Stored corrections of the five probes, MHz.
const std::vector<float> kStored = {0.00001f, -0.00002f, 0.0f, 0.00003f, -0.00001f};

// The range around the reference; a page view-model's initialization reads the range from the
// preferences, so a test sets it again after that.
inline void setNormalizationRange(CNormalizationOperation* operation)
{
    operation->RangeParameters()->setFmin(62.9);
    operation->RangeParameters()->setFmax(63.1);
}

// Connects the unit and makes the operation against kReference over 62.9 to 63.1 MHz, not yet
// made current (the caller hands it to the operations manager). Null when the unit did not
// connect.
inline CNormalizationOperation* makeNormalization(COperationTestFixture& fixture)
{
    fixture.Side->setStoredCorrections(kStored);
    if (!fixture.connect(5))
        return nullptr;
    auto* operation = new CNormalizationOperation(fixture.Instrument.get());
    operation->ReferenceParameters()->setUsePAAverage(false);
    operation->ReferenceParameters()->setReferenceFreq(kReference);
    setNormalizationRange(operation);
    return operation;
}

} // namespace NormalizationTestData
