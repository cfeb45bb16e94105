#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QVariant>

class CDataset;
class CMeasurement;
class CPreferences;

Q_DECLARE_LOGGING_CATEGORY(lcDatasetListModel)

// Presents one dataset to a QML table, selector or 3-D chart. The measurements are read live
// through the dataset at every call; the model itself only counts the rows it has announced, and
// rowCount() is always that count, so a view is never shown a row it was not told about. The
// owner tells the model when a measurement was appended (measurementAdded) or when the dataset
// changed as a whole (reloadData). Frequencies are given in the user's plot unit, converted with
// the gyromagnetic ratio the model holds; standard deviations (ppm) and slopes (ppm per
// hour) as stored.
//
// This class maps one row to each measurement and shows its first probe result; the subclasses
// change the mapping. GUI thread only.
class CDatasetListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum eRoles
    {
        ProbeNumberRole = Qt::UserRole + 1,  // 257
        NbValidAcquisitionsRole,             // 258
        FrequencyRole,                       // 259, plot unit
        StdDevRole,                          // 260, ppm
        IndexRole,                           // 261, 1-based measurement index
        SlopeRole,                           // 262, ppm per hour
        TimestampRole,                       // 263, ms since 1970-01-01
        DateTimeRole                         // 264, local date-time
    };
    Q_ENUM(eRoles)

    // The dataset and the preferences are not owned and must outlive the model's use; a dataset
    // that is destroyed first reads as empty. gyroRatio is in MHz per tesla.
    CDatasetListModel(const CDataset* dataset, double gyroRatio, const CPreferences* preferences,
                      QObject* parent = nullptr);
    // Announces the removal of the announced rows.
    ~CDatasetListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows the dataset holds now: what the next reloadData announces.
    virtual int datasetRowCount() const;
    double gyroRatio() const { return m_GyroRatio; }
    // A new ratio (MHz per tesla) for the frequencies in tesla; the owner reloads the model.
    void setGyroRatio(double gyroRatio) { m_GyroRatio = gyroRatio; }

public slots:
    // The measurement with the 1-based index was appended to the dataset. Announces the rows the
    // dataset holds beyond the announced ones; an index naming no measurement announces nothing.
    virtual void measurementAdded(int index);
    // Re-reads the whole dataset: clears, announces every row, then always emits dataReloaded.
    virtual void reloadData();
    // Announces the removal of every announced row.
    virtual void clearData();
    // The 0-based measurement position shown in the row, or -1 while the dataset has no data.
    virtual int measurementIndex(int row) const;
    // The 0-based probe-result position shown in the row, or -1 while the dataset has no data.
    virtual int probeIndex(int row) const;

signals:
    // The whole model was re-read (tables resize their columns on it).
    void dataReloaded();

protected:
    // The dataset, or null when there is none (any more).
    const CDataset* dataset() const;
    // At least one measurement, and the first one carries at least one probe result.
    bool hasData() const;
    int measurementCount() const;
    // Probe results per measurement: those of the first measurement.
    int probeCount() const;
    // The measurement at a 0-based position, or null.
    CMeasurement* measurementAt(int position) const;
    int announcedRowCount() const { return m_AnnouncedRowCount; }

    // Brings the announced rows up to datasetRowCount() by announcing the new rows at the end.
    // When the dataset holds fewer rows than announced it changed as a whole: the model is
    // reloaded instead and false is returned.
    bool announceNewRows();

private:
    QVariant l_RoleValue(CMeasurement* measurement, int probePosition, int role) const;

    QPointer<const CDataset> m_Dataset;
    double m_GyroRatio;
    QPointer<const CPreferences> m_Preferences;
    int m_AnnouncedRowCount = 0;
};
