#pragma once

class CDataset;
class QIODevice;

// A reader of a dataset from a file format. GUI thread only.
class CResultsDeserializer
{
public:
    virtual ~CResultsDeserializer() = default;

    // Fills the given new dataset from the device; false on a reading failure (the dataset is
    // then partly filled and is to be discarded).
    virtual bool deserialize(QIODevice* device, CDataset* dataset) = 0;
};
