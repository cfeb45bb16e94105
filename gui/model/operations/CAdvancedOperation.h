#pragma once

#include "operations/CChronologicalOperation.h"

// The chronological operation of the advanced page ("Advanced").
class CAdvancedOperation : public CChronologicalOperation
{
    Q_OBJECT

public:
    explicit CAdvancedOperation(CInstrument* instrument, QObject* parent = nullptr);
    ~CAdvancedOperation() override;
};
