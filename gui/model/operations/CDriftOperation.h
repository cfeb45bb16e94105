#pragma once

#include "operations/CChronologicalOperation.h"

// The chronological operation of the drift page ("Drift").
class CDriftOperation : public CChronologicalOperation
{
    Q_OBJECT

public:
    explicit CDriftOperation(CInstrument* instrument, QObject* parent = nullptr);
    ~CDriftOperation() override;
};
