#pragma once

#include "CXmlResultsSerializer.h"

#include "utils/CUnit.h"

// Writes a field-mapping dataset (dataset type tVXR_DATASET_KVBTOOL_MAPPING): no headings, and
// per measurement the angle, the probe values as three blank-separated lists and the
// measurement's statistics. Everything else is the record writer's. GUI thread only.
class CXmlMappingResultsSerializer : public CXmlResultsSerializer
{
public:
    CXmlMappingResultsSerializer();

    // The slope flag is not used: a mapping measurement has no slopes.
    void writeMeasurement(CRecordXmlWriter& writer, const CMeasurement* measurement, bool withSlopes) override;
    // A mapping record has no headings element.
    void writeHeadings(CRecordXmlWriter& writer, bool withSlopes) override;

    // stats: average, min and max (MHz, with their probe numbers, 0 when there is none) and the
    // standard deviation in stdDevUnit (PPM).
    void writeStatistics(CRecordXmlWriter& writer, const CMeasurement* measurement, CUnit::UnitType stdDevUnit);
};
