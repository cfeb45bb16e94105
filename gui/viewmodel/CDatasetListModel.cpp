/*
 * Feeds dataset rows to Qt views while keeping its own count of the rows announced so far. A read
 * goes from data() through the virtual row mapping to measurementAt() and l_RoleValue(), which
 * picks the value out of one probe result. Growth comes in through measurementAdded() and
 * announceNewRows(), a wholesale change through reloadData(). The count changes only between the
 * begin and end calls of Qt's model protocol.
 */
#include "CDatasetListModel.h"

#include "preferences/CPreferences.h"
#include "preferences/CUserPreferences.h"
#include "results/CDataset.h"
#include "results/CMeasurement.h"
#include "results/CProbeResult.h"
#include "utils/CUnit.h"
#include "utils/CUtils.h"

#include <QDateTime>

#include <limits>

Q_LOGGING_CATEGORY(lcDatasetListModel, "KVBGUI.ViewModel.TableData.CDatasetListModel")

namespace {

// Stands for a cell whose row is announced but whose value cannot be read, so a chart still
// receives a number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

CDatasetListModel::CDatasetListModel(const CDataset* dataset, double gyroRatio,
                                     const CPreferences* preferences, QObject* parent)
    : QAbstractListModel(parent), m_Dataset(dataset), m_GyroRatio(gyroRatio), m_Preferences(preferences)
{
    qCDebug(lcDatasetListModel) << "CDatasetListModel()";
}

CDatasetListModel::~CDatasetListModel()
{
    // The subclass part of the object is already gone here, so virtual calls a view makes during
    // the removal resolve to this class's versions.
    if (m_AnnouncedRowCount > 0)
    {
        beginRemoveRows(QModelIndex(), 0, m_AnnouncedRowCount - 1);
        m_AnnouncedRowCount = 0;
        endRemoveRows();
    }
    qCDebug(lcDatasetListModel) << "~CDatasetListModel()";
}

int CDatasetListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_AnnouncedRowCount;
}

QVariant CDatasetListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.column() != 0)
        return QVariant();
    const int row = index.row();
    if (row < 0 || row >= m_AnnouncedRowCount)
        return QVariant();
    // Roles of the framework (display, size hint, font, ...) are not this model's: an invalid
    // value tells a view to use its default.
    if (role < ProbeNumberRole || role > DateTimeRole)
        return QVariant();
    // Both calls are virtual, so a subclass can map the row differently. In this class row 3 gives
    // measurement 3 and probe 0.
    const int measurement = measurementIndex(row);
    const int probe = probeIndex(row);
    // The dataset is read live and may have shrunk since the rows were announced: with 5 rows
    // announced and 3 measurements left, rows 3 and 4 give NaN until the next reload.
    if (measurement < 0 || measurement >= measurementCount() || probe < 0 || probe >= probeCount())
        return kNaN;
    return l_RoleValue(measurementAt(measurement), probe, role);
}

QVariant CDatasetListModel::l_RoleValue(CMeasurement* measurement, int probePosition, int role) const
{
    // data() checks the probe position against the first measurement's count only, so a missing
    // result in this measurement is caught here, cell by cell.
    const sProbeResultValues* result = CDataset::probeValuesAt(measurement, probePosition);
    if (result == nullptr)
        return kNaN;
    switch (role)
    {
    case ProbeNumberRole:
        return result->ProbeNumber;
    case NbValidAcquisitionsRole:
        return result->NbValidAcquisitions;
    case FrequencyRole:
    {
        // The unit is looked up at each read, so a changed plot unit shows as soon as a view asks
        // again. Without user preferences the frequency stays in MHz.
        const CUserPreferences* user = m_Preferences ? m_Preferences->UserPreferences() : nullptr;
        const int unit = user != nullptr ? user->PlotUnit() : CUnit::MHZ;
        return CUtils::convertFromMHzTo(result->Frequency, unit, m_GyroRatio);
    }
    case StdDevRole:
        return result->StdDev;
    case IndexRole:
        return measurement->Index();
    case SlopeRole:
        return result->Slope;
    case TimestampRole:
        return QVariant::fromValue<quint64>(measurement->Timestamp());
    case DateTimeRole:
        return *measurement->DateTime();
    default:
        return kNaN;
    }
}

QHash<int, QByteArray> CDatasetListModel::roleNames() const
{
    return {
        {ProbeNumberRole, "ProbeNumber"},
        {NbValidAcquisitionsRole, "NbValidAcquisitions"},
        {FrequencyRole, "Frequency"},
        {StdDevRole, "StdDev"},
        {IndexRole, "Index"},
        {SlopeRole, "Slope"},
        {TimestampRole, "Timestamp"},
        {DateTimeRole, "DateTime"},
    };
}

int CDatasetListModel::datasetRowCount() const
{
    return hasData() ? measurementCount() : 0;
}

void CDatasetListModel::measurementAdded(int index)
{
    // The index is only a check. What gets announced is the gap between the dataset and the
    // announced count, so one call catches up on several appended measurements and a repeated call
    // adds nothing.
    if (!hasData() || index < 1 || index > measurementCount())
        return;
    announceNewRows();
}

void CDatasetListModel::reloadData()
{
    // The old rows are withdrawn before the new ones are announced, even if the count is the same.
    // With 4 rows announced and 6 now held, rows 0 to 3 are removed and 0 to 5 inserted.
    clearData();
    const int rows = datasetRowCount();
    if (rows > 0)
    {
        beginInsertRows(QModelIndex(), 0, rows - 1);
        m_AnnouncedRowCount = rows;
        endInsertRows();
    }
    emit dataReloaded();
}

void CDatasetListModel::clearData()
{
    if (m_AnnouncedRowCount > 0)
    {
        beginRemoveRows(QModelIndex(), 0, m_AnnouncedRowCount - 1);
        m_AnnouncedRowCount = 0;
        endRemoveRows();
    }
}

int CDatasetListModel::measurementIndex(int row) const
{
    // Only a negative row is refused here; data() checks the upper bound.
    return hasData() && row >= 0 ? row : -1;
}

int CDatasetListModel::probeIndex(int row) const
{
    return hasData() && row >= 0 ? 0 : -1;
}

const CDataset* CDatasetListModel::dataset() const
{
    return m_Dataset.data();
}

bool CDatasetListModel::hasData() const
{
    return measurementCount() > 0 && probeCount() > 0;
}

int CDatasetListModel::measurementCount() const
{
    return m_Dataset ? m_Dataset->Measurements()->size() : 0;
}

int CDatasetListModel::probeCount() const
{
    return m_Dataset ? m_Dataset->probeCount() : 0;
}

CMeasurement* CDatasetListModel::measurementAt(int position) const
{
    // A destroyed dataset counts 0 measurements, so this check also keeps the null pointer from
    // being followed below.
    if (position < 0 || position >= measurementCount())
        return nullptr;
    return m_Dataset->Measurements()->at(position);
}

bool CDatasetListModel::announceNewRows()
{
    const int rows = datasetRowCount();
    // With 5 rows announced, a dataset of 2 leads to a reload, one of 8 inserts rows 5 to 7, and
    // one of 5 announces nothing and still returns true.
    if (rows < m_AnnouncedRowCount)
    {
        reloadData();
        return false;
    }
    if (rows > m_AnnouncedRowCount)
    {
        beginInsertRows(QModelIndex(), m_AnnouncedRowCount, rows - 1);
        m_AnnouncedRowCount = rows;
        endInsertRows();
    }
    return true;
}
