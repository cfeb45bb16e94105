/*
 * Presents a dataset as a table with a header row and keeps the value, index and time ranges of
 * the chart axes. An appended measurement passes through updateRanges() first and is then
 * announced by l_AnnounceTable(); reloadData() runs the same range code over the whole dataset
 * inside a model reset. Views are answered from the announced row and column counts, which change
 * only between the begin and end calls of the Qt model, while the dataset itself may already hold
 * more. Time ends are worked out as plain millisecond counts and turned into date-times by
 * l_PublishTimeRange() only when they differ from what is shown.
 */
#include "CChart2DData.h"

#include "preferences/CPreferences.h"
#include "preferences/CUserPreferences.h"
#include "results/CDataset.h"
#include "results/CMeasurement.h"
#include "results/CProbeResult.h"
#include "utils/CLocalTime.h"
#include "utils/CUnit.h"
#include "utils/CUtils.h"

#include <cmath>

Q_LOGGING_CATEGORY(lcChart2DData, "KVBGUI.ViewModel.Chart2DData.Chart2DData")

namespace {

// The value range of a fresh model: frequencies in MHz; slopes (ppm per hour) a tenth of it.
constexpr double kInitialYmin = 0.1;
constexpr double kInitialYmax = 99.9;
constexpr double kSlopeScale = 10.0;

// Margin around the values and decimals of the range ends: 5 Hz (in MHz) and a micro-MHz for
// frequencies, half a ppm per hour and a tenth for slopes.
constexpr double kFrequencyMargin = 0.000005;
constexpr int kFrequencyDecimals = 6;
constexpr double kSlopeMargin = 0.5;
constexpr int kSlopeDecimals = 1;

constexpr qint64 kMsecsPerSecond = 1000;

// A wall-clock count (ms from local midnight of 1 January 1970, CUtils::msecsToDateTime) as a
// local date-time. The time range is kept as such counts: reading a measurement's needs no
// time-zone look-up, while comparing or shifting local date-times asks the C library every time.
QDateTime wallClockDateTime(qint64 msecs)
{
    // msecsToDateTime() takes an unsigned count, so a time before 1970 is reached by stepping back
    // from zero; a plain cast would turn it into a huge positive number.
    return msecs >= 0 ? CUtils::msecsToDateTime(static_cast<quint64>(msecs))
                      : CUtils::msecsToDateTime(0).addMSecs(msecs);
}

qint64 msecsIntoSecond(qint64 msecs)
{
    // The C++ remainder takes the sign of the dividend, so a second is added and the remainder
    // taken again to land in 0 to 999. For -1 this gives 999, which makes the whole second -1000
    // and the next one 0.
    return ((msecs % kMsecsPerSecond) + kMsecsPerSecond) % kMsecsPerSecond;
}

qint64 wholeSecondOf(qint64 msecs)
{
    return msecs - msecsIntoSecond(msecs);
}

// The next whole second after t; a t on a whole second moves on by one full second.
qint64 nextWholeSecondAfter(qint64 msecs)
{
    return msecs + kMsecsPerSecond - msecsIntoSecond(msecs);
}

} // namespace

CChart2DData::CChart2DData(const CDataset* dataset, double gyroRatio, const CPreferences* preferences,
                           bool slopeMode, QObject* parent)
    : QAbstractTableModel(parent),
      m_Dataset(dataset),
      m_GyroRatio(gyroRatio),
      m_Preferences(preferences),
      m_SlopeMode(slopeMode)
{
    qCDebug(lcChart2DData) << "CChart2DData()";
    // Starts as 00:00:00 to 00:00:01 and takes the whole-second rule: 00:00:00 to 00:00:02.
    m_XminWallClock = wholeSecondOf(0);
    m_XmaxWallClock = nextWholeSecondAfter(kMsecsPerSecond);
    // The shown counts start equal to the computed ones, so the first publication signals only an
    // end that a measurement really moved.
    m_XminShown = m_XminWallClock;
    m_XmaxShown = m_XmaxWallClock;
    m_XminDateTime = wallClockDateTime(m_XminWallClock);
    m_XmaxDateTime = wallClockDateTime(m_XmaxWallClock);
    l_InitialValueRange();
}

CChart2DData::~CChart2DData()
{
    qCDebug(lcChart2DData) << "~CChart2DData()";
}

int CChart2DData::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_AnnouncedRowCount;
}

int CChart2DData::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_AnnouncedColumnCount;
}

QVariant CChart2DData::data(const QModelIndex& index, int role) const
{
    if ((role != Qt::DisplayRole && role != EpochMsecsRole) || !index.isValid() || index.parent().isValid())
        return QVariant();
    if (role == EpochMsecsRole)
        return l_EpochMsecs(index);
    const int row = index.row();
    const int column = index.column();
    // Checked against the announced size, not the dataset's: a measurement already stored but not
    // yet announced must stay invisible to the views.
    if (row < 0 || row >= m_AnnouncedRowCount || column < 0 || column >= m_AnnouncedColumnCount)
        return QVariant();
    if (row == 0)
    {
        // The header row: the probe numbers, taken from the first measurement.
        if (column < 2)
            return QVariant();
        const sProbeResultValues* result = CDataset::probeValuesAt(l_MeasurementAt(0), column - 2);
        return result != nullptr ? QVariant(result->ProbeNumber) : QVariant();
    }
    // Row 0 is the header, so row 1 reads measurement 0; likewise column 2 reads probe result 0.
    CMeasurement* measurement = l_MeasurementAt(row - 1);
    if (measurement == nullptr)
        return QVariant();
    if (column == 0)
        return measurement->Index();
    if (column == 1)
        return *measurement->DateTime();
    const sProbeResultValues* result = CDataset::probeValuesAt(measurement, column - 2);
    if (result == nullptr)
        return QVariant();
    if (m_SlopeMode)
        return result->Slope;
    // Without preferences the frequency is given in MHz. The unit is looked up on each call, so a
    // changed plot unit shows as soon as a cell is read again.
    const CUserPreferences* user = m_Preferences ? m_Preferences->UserPreferences() : nullptr;
    const int unit = user != nullptr ? user->PlotUnit() : CUnit::MHZ;
    return CUtils::convertFromMHzTo(result->Frequency, unit, m_GyroRatio);
}

QHash<int, QByteArray> CChart2DData::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(EpochMsecsRole, QByteArrayLiteral("epochMsecs"));
    return names;
}

QVariant CChart2DData::l_EpochMsecs(const QModelIndex& index) const
{
    // This role does its own bounds check because data() branches off before the general one. The
    // header row has no time stamp, hence rows from 1.
    if (index.column() != 1 || index.row() < 1 || index.row() >= m_AnnouncedRowCount ||
        index.column() >= m_AnnouncedColumnCount)
        return QVariant();
    const CMeasurement* measurement = l_MeasurementAt(index.row() - 1);
    qint64 msecs = 0;
    if (measurement == nullptr || !measurement->epochMsecs(msecs))
        return QVariant();
    return static_cast<double>(msecs);
}

int CChart2DData::datasetRowCount() const
{
    const int count = l_MeasurementCount();
    // One measurement already gives two rows, which is also the point from which
    // datasetColumnCount() reports columns.
    return count == 0 ? 0 : count + 1;
}

int CChart2DData::datasetColumnCount() const
{
    return datasetRowCount() < 2 ? 0 : l_ProbeCount() + 2;
}

void CChart2DData::setVisible(bool value)
{
    if (m_Visible == value)
        return;
    m_Visible = value;
    emit VisibleChanged(value);
}

void CChart2DData::setXmax(double value)
{
    if (m_Xmax == value)
        return;
    m_Xmax = value;
    emit XmaxChanged(value);
}

void CChart2DData::setXmin(double value)
{
    if (m_Xmin == value)
        return;
    m_Xmin = value;
    emit XminChanged(value);
}

void CChart2DData::setXmaxDateTime(const QDateTime& value)
{
    if (m_XmaxDateTime == value)
        return;
    m_XmaxDateTime = value;
    // Both the computed and the shown count take the new value; otherwise the next publication
    // would compare against a stale one and signal wrongly or not at all. The next measurement
    // works out the right end anew.
    m_XmaxWallClock = m_XmaxShown = CLocalTime::wallClockMsecs(value);
    emit XmaxDateTimeChanged(value);
}

void CChart2DData::setXminDateTime(const QDateTime& value)
{
    if (m_XminDateTime == value)
        return;
    m_XminDateTime = value;
    // A left end set here stays until a measurement at position 0 is taken in, and later stamps
    // are compared with it.
    m_XminWallClock = m_XminShown = CLocalTime::wallClockMsecs(value);
    emit XminDateTimeChanged(value);
}

void CChart2DData::setYmax(double value)
{
    if (m_Ymax == value)
        return;
    m_Ymax = value;
    emit YmaxChanged(value);
}

void CChart2DData::setYmin(double value)
{
    if (m_Ymin == value)
        return;
    m_Ymin = value;
    emit YminChanged(value);
}

void CChart2DData::setRange(double value)
{
    if (m_Range == value)
        return;
    m_Range = value;
    emit RangeChanged(value);
}

void CChart2DData::setMeasurementsCount(int value)
{
    if (m_MeasurementsCount == value)
        return;
    m_MeasurementsCount = value;
    emit MeasurementsCountChanged(value);
}

void CChart2DData::setProbeArraySize(int value)
{
    if (m_ProbeArraySize == value)
        return;
    m_ProbeArraySize = value;
    emit ProbeArraySizeChanged(value);
}

void CChart2DData::measurementAdded(int index)
{
    const int count = l_MeasurementCount();
    setMeasurementsCount(count);
    // The ranges go first, so a view reacting to the inserted rows finds axes that already cover
    // the new values.
    if (index >= 1 && index <= count)
        updateRanges(index - 1);
    l_AnnounceTable();
}

void CChart2DData::reloadData()
{
    const int count = l_MeasurementCount();
    setMeasurementsCount(count);
    if (count >= 1)
        setProbeArraySize(l_ProbeCount());
    // Nothing was announced and nothing is there now, so the views are spared an empty reset.
    if (count == 0 && m_AnnouncedRowCount == 0)
        return;
    beginResetModel();
    // Makes the first measurement with finite values replace the old value range instead of
    // widening it. If none has such values, the old range stays.
    m_RangesInitialised = false;
    m_Reloading = true;
    for (int i = 0; i < count; ++i)
        updateRanges(i);
    // Must be cleared before publishing resumes for single measurements; while it was set,
    // updateRanges() only worked out the time ends, and they are now signalled at most once each.
    m_Reloading = false;
    l_PublishTimeRange();
    m_AnnouncedRowCount = datasetRowCount();
    m_AnnouncedColumnCount = datasetColumnCount();
    endResetModel();
}

void CChart2DData::resetRanges()
{
    beginResetModel();
    // The table is announced with what the dataset holds at this moment; only the ranges and
    // counters below go back to their starting values.
    m_AnnouncedRowCount = datasetRowCount();
    m_AnnouncedColumnCount = datasetColumnCount();
    endResetModel();
    // Without this the next measurement would only widen the starting range rather than replace
    // it.
    m_RangesInitialised = false;
    l_InitialValueRange();
    setXmin(1.0);
    setXmax(2.0);
    setRange(1.0);
    setMeasurementsCount(0);
    setProbeArraySize(1);
}

int CChart2DData::l_MeasurementCount() const
{
    // The pointer clears itself when the dataset is destroyed, and the count of 0 then makes
    // l_MeasurementAt() return null before it touches the dataset.
    return m_Dataset ? m_Dataset->Measurements()->size() : 0;
}

int CChart2DData::l_ProbeCount() const
{
    return m_Dataset ? m_Dataset->probeCount() : 0;
}

CMeasurement* CChart2DData::l_MeasurementAt(int position) const
{
    if (position < 0 || position >= l_MeasurementCount())
        return nullptr;
    return m_Dataset->Measurements()->at(position);
}

// Takes one measurement into the ranges: the value range from its finite values, widened by a
// margin, then the index range from the dataset's size, then the time range from its stamp. Index
// and time ranges move even when it has no finite value.
void CChart2DData::updateRanges(int position)
{
    CMeasurement* measurement = l_MeasurementAt(position);
    if (measurement == nullptr)
        return;
    double margin = m_SlopeMode ? kSlopeMargin : kFrequencyMargin;
    const int decimals = m_SlopeMode ? kSlopeDecimals : kFrequencyDecimals;

    double minimum = 0.0;
    double maximum = 0.0;
    // NaN (no value) and infinite slopes (all samples at one time stamp) take no part.
    const bool finite = m_SlopeMode ? measurement->finiteSlopeRange(minimum, maximum)
                                    : measurement->finiteFrequencyRange(minimum, maximum);
    if (finite)
    {
        // A spread smaller than the margin would be lost in it, so the margin shrinks to a tenth.
        // Slopes of 1.0 to 1.2 spread by 0.2, less than 0.5, and get a margin of 0.05: 0.95 to
        // 1.25.
        if (margin > maximum - minimum)
            margin /= 10.0;
        const double lo = CUtils::roundToDecimalPlaces(minimum, decimals) - margin;
        const double hi = CUtils::roundToDecimalPlaces(maximum, decimals) + margin;
        if (m_RangesInitialised)
        {
            if (lo < m_Ymin)
                setYmin(lo);
            if (hi > m_Ymax)
                setYmax(hi);
        }
        else
        {
            setYmin(lo);
            setYmax(hi);
            m_RangesInitialised = true;
        }
        // A range that grew past ten margins gets a tenth of its width on either side, so the
        // curve does not touch the chart's edges.
        const double span = m_Ymax - m_Ymin;
        // m_Range still holds the width left by the previous measurement, so a range that did not
        // grow is not widened again; without this test it would swell with each measurement.
        // Slopes of -2 to 3 in a fresh model give -2.5 to 3.5, a span of 6 against limits of 1 and
        // 5, and a widening of 0.6 makes it -3.1 to 4.1.
        if (m_Range < span && span > 10.0 * margin && std::isfinite(span))
        {
            const double widening = CUtils::roundToDecimalPlaces(span / 10.0, decimals);
            setYmin(m_Ymin - widening);
            setYmax(m_Ymax + widening);
        }
    }
    // Stored last among the value steps, as the next call's growth test compares with it.
    setRange(m_Ymax - m_Ymin);

    const int rows = datasetRowCount();
    // The row count includes the header, so 3 measurements give an end of 4, one past the last. It
    // depends on the dataset's size, not on the position, and stays the same throughout a reload.
    setXmax(rows > 1 ? rows : m_Xmin + 1.0);

    const qint64 stamp = measurement->wallClockMsecs();
    // The dataset's first measurement starts the time axis: its place, not its number (the
    // positioning operation numbers on across sessions while each session starts a new dataset).
    if (position == 0)
    {
        // A first stamp of 5300 ms gives an axis from 5000 to 6000.
        m_XminWallClock = wholeSecondOf(stamp);
        m_XmaxWallClock = m_XminWallClock + kMsecsPerSecond;
    }
    else
    {
        // The right end is the whole second after this stamp: 7200 gives 8000. A stamp not after
        // the left end is replaced by one a second after it, so with a left end of 5000 a stamp of
        // 4000 gives 7000 and the axis keeps a positive length.
        const qint64 t = stamp > m_XminWallClock ? stamp : m_XminWallClock + kMsecsPerSecond;
        m_XmaxWallClock = nextWholeSecondAfter(t);
    }
    if (!m_Reloading)
        l_PublishTimeRange();
}

void CChart2DData::l_PublishTimeRange()
{
    if (m_XminShown != m_XminWallClock)
    {
        // The shown count is updated before the signal, so a handler that leads back here does not
        // signal the same end twice.
        m_XminShown = m_XminWallClock;
        m_XminDateTime = wallClockDateTime(m_XminWallClock);
        emit XminDateTimeChanged(m_XminDateTime);
    }
    if (m_XmaxShown != m_XmaxWallClock)
    {
        m_XmaxShown = m_XmaxWallClock;
        m_XmaxDateTime = wallClockDateTime(m_XmaxWallClock);
        emit XmaxDateTimeChanged(m_XmaxDateTime);
    }
}

// Frequencies start at 0.1 to 99.9 MHz, slopes at 0.01 to 9.99 ppm per hour.
void CChart2DData::l_InitialValueRange()
{
    const double scale = m_SlopeMode ? kSlopeScale : 1.0;
    setYmin(kInitialYmin / scale);
    setYmax(kInitialYmax / scale);
}

void CChart2DData::l_AnnounceTable()
{
    const int rows = datasetRowCount();
    const int columns = datasetColumnCount();
    // An empty table may gain its columns by insertion; a changed column count on a filled table,
    // or fewer rows than announced, cannot be told as an append and needs the reset.
    const bool empty = m_AnnouncedRowCount == 0 && m_AnnouncedColumnCount == 0;
    if (rows < m_AnnouncedRowCount || (columns != m_AnnouncedColumnCount && !empty))
    {
        beginResetModel();
        m_AnnouncedRowCount = rows;
        m_AnnouncedColumnCount = columns;
        endResetModel();
        return;
    }
    // The first rows of an empty table: its columns first, then the header row and the rows.
    if (columns > m_AnnouncedColumnCount)
    {
        // Columns can differ here only when none were announced, so the insertion starts at 0.
        // With 4 probes, the first measurement inserts columns 0 to 5, then rows 0 to 1; the
        // second inserts just row 2.
        beginInsertColumns(QModelIndex(), 0, columns - 1);
        m_AnnouncedColumnCount = columns;
        endInsertColumns();
    }
    if (rows > m_AnnouncedRowCount)
    {
        beginInsertRows(QModelIndex(), m_AnnouncedRowCount, rows - 1);
        // Qt expects rowCount() to give the old count until beginInsertRows() has returned and the
        // new one by endInsertRows(), so the count changes between the two.
        m_AnnouncedRowCount = rows;
        endInsertRows();
    }
}
