#pragma once

#include "operations/COperation.h"
#include "parameters/CRangeParameters.h"
#include "results/CResult.h"

// The field search: asks the instrument for the resonance frequency inside the range, follows its
// progress, keeps the result (MHz, ppm) and can store it as the preset from which the other
// operations take their central frequency and relative range. Writes no file. GUI thread only.
class CFieldSearchOperation : public COperation
{
    Q_OBJECT
    Q_PROPERTY(bool SavedAsPreset READ SavedAsPreset WRITE setSavedAsPreset NOTIFY SavedAsPresetChanged)
    Q_PROPERTY(CResult* Result READ Result CONSTANT)
    Q_PROPERTY(CRangeParameters* RangeParameters READ RangeParameters CONSTANT)

public:
    explicit CFieldSearchOperation(CInstrument* instrument, QObject* parent = nullptr);
    ~CFieldSearchOperation() override;

    // The last result has been stored as preset, or there is nothing to store.
    bool SavedAsPreset() const { return m_SavedAsPreset; }
    void setSavedAsPreset(bool on);
    CResult* Result() const { return m_Result; }
    // Not written through to the user preferences.
    CRangeParameters* RangeParameters() const { return m_RangeParameters; }

    // The preset's relative range (ppm) for a deviation (ppm) with the margin and the minimum.
    static double presetRelativeRange(double stdDevPpm, double marginPpm, double minimalRangePpm);

public slots:
    void initialize() override;
    void uninitialize() override;
    void resetResults() override;
    void start() override;
    bool hasUnsavedResults() const override;
    // The progress only moves forward during a search.
    void onNewInstrumentStatus(VQL::CInstrumentCatalog::sInstrumentStatus status) override;
    void onNewSearchResult(VQL::CInstrumentCatalog::sSearchResult result);
    // The result as preset in the user preferences, which are written to the user file.
    void saveAsPreset();

signals:
    void SavedAsPresetChanged(bool on);

private:
    bool m_SavedAsPreset = true;
    CResult* const m_Result;
    CRangeParameters* const m_RangeParameters;
    QVector<QMetaObject::Connection> m_Connections;
};
