#pragma once

#include <QString>

class CDataset;
class CRecordFile;

// A writer of a dataset into a file format (the XML record, the mapping record, the legacy text
// export). GUI thread only.
class CResultsSerializer
{
public:
    virtual ~CResultsSerializer() = default;

    // Writes the whole dataset through the record file's open file; `source` is the program's
    // source text ("KVBTool V" and the version). False when there is nothing to write (no
    // measurement, or a first measurement without probe results: then nothing is written) or a
    // write failed.
    virtual bool serialize(const CDataset* dataset, CRecordFile* recordFile, const QString& source) = 0;
};
