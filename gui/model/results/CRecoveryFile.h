#pragma once

#include "CRecordFile.h"

#include <QDateTime>
#include <QString>

class CDataset;
class CMeasurement;

// The recovery file of one chronological run: a record file in the recovery folder, written whole
// at the run's first measurement and then extended in batches by inserting the measurements in
// front of its closing tags, so that the data of an interrupted run can still be loaded.
//
// The operation creates one per run and calls measurementKept() after each measurement it kept
// (appended to its dataset and numbered); remove() when the next run starts or the operation is
// left. The rules:
// - nothing while the user preference RecoveryEnabled is off or the measurement has no probe
//   result;
// - index 1: the whole record; afterwards a write is due once more than
//   RecoveryMaxUnsavedMeasurements measurements were kept since the last attempt, and it holds
//   every measurement not in the file yet (with slopes);
// - a batch goes in only when the file still holds the record written by this run up to the
//   insert position followed by nothing but the closing tags; otherwise (deleted, truncated,
//   edited) the whole record is written again, never leaving a file without its root;
// - measurements of a failed write stay pending and go with the next write;
// - the first failure of a run shows the box "Failed to write recovery file", later ones are
//   logged;
// - remove() deletes the file only when this run wrote it.
// The recovery folder is the user preference RecoveryPath, or CUserPreferences::
// defaultRecoveryPath() when that is empty;
// missing folders are created accessible to the owner only. GUI thread only.
class CRecoveryFile
{
public:
    // The file "<folder>/<operationName>_<yyyy-MM-dd_HH-mm-ss of runStart>.vxr.xml"; nothing is
    // written yet.
    CRecoveryFile(const QString& operationName, const QDateTime& runStart);
    ~CRecoveryFile();

    CRecoveryFile(const CRecoveryFile&) = delete;
    CRecoveryFile& operator=(const CRecoveryFile&) = delete;

    QString path() const;

    // After each kept measurement. Returns false when a write was due and failed (the box or the
    // log already told the user).
    bool measurementKept(const CDataset* dataset, const CMeasurement* measurement);

    // Measurements of the dataset not in the file yet (as of the last call).
    int pendingCount(const CDataset* dataset) const;
    // Whether this run has written the file.
    bool wasWritten() const;
    // Deletes the file if this run wrote it; a file that is gone already is no error.
    void remove();

    // The recovery folder in use: RecoveryPath, or CUserPreferences::defaultRecoveryPath() when
    // it is empty (or, outside Windows, when it still holds the factory value of earlier versions
    // under the shared temporary folder).
    static QString folder();
    // Creates the folder with its missing parents; outside Windows every folder created is
    // accessible to its owner only.
    static bool createFolder(const QString& folder);

private:
    bool l_WriteWhole(const CDataset* dataset);
    bool l_WriteBatch(const CDataset* dataset);
    void l_ReportFailure();

    CRecordFile m_File;
    // Measurements kept since the last write attempt: a write is due when they exceed the batch
    // size, whether the last attempt succeeded or not.
    int m_KeptSinceAttempt = 0;
    // Measurements of the dataset in the file: the next write starts after them.
    int m_WrittenCount = 0;
    bool m_Written = false;
    bool m_FailureShown = false;
    // Why the last write failed, for the log.
    QString m_LastError;
};
