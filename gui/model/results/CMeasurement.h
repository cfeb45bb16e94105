#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVector>

#include "CResult.h"

#include <limits>
#include <vector>

class CDataset;
class CProbeResult;

// One measurement: a time stamp, an angle and one probe result per probe (in the order they were
// added), with its statistics. Frequencies in MHz. Created without a Qt parent. GUI thread only.
//
// The probe results are kept as plain values, one contiguous slot per probe; everything inside the
// model reads them there (probeResultValues, probeResultValuesAt). The CProbeResult objects of
// ProbeResults() / probeResults() are made when first asked for, show their slots, and are owned by
// the measurement (QObject children, C++ ownership for QML): they go with it. A probe result added
// by a caller (addProbeResult) is not taken over: it gets its values back when the measurement goes
// first, except that the dataset that releases the measurement last deletes it with the
// measurement, as destroyMeasurement does.
class CMeasurement : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quint64 Timestamp READ Timestamp WRITE setTimestamp NOTIFY TimestampChanged)
    Q_PROPERTY(QDateTime* DateTime READ DateTime WRITE setDateTime NOTIFY DateTimeChanged)
    Q_PROPERTY(QString Comment READ Comment WRITE setComment NOTIFY CommentChanged)
    Q_PROPERTY(double Angle READ Angle WRITE setAngle NOTIFY AngleChanged)
    Q_PROPERTY(int Index READ Index WRITE setIndex NOTIFY IndexChanged)
    Q_PROPERTY(QVector<CProbeResult*>* ProbeResults READ ProbeResults CONSTANT)

public:
    // The finite ranges of the frequencies and of the slopes of a set of slots (NaN and infinite
    // values take no part), as a measurement keeps them for the charts.
    struct sRange
    {
        double Min = 0.0;
        double Max = 0.0;
        bool Finite = false;
    };
    struct sValueRanges
    {
        sRange Frequency;
        sRange Slope;
    };
    static sValueRanges valueRangesOf(const std::vector<sProbeResultValues>& values);

    explicit CMeasurement(QObject* parent = nullptr);
    ~CMeasurement() override;

    // milliseconds counted from 1 January 1970, read as local wall-clock time
    quint64 Timestamp() const;
    void setTimestamp(quint64 value);
    // free text
    QString Comment() const;
    void setComment(const QString& value);
    // degrees; NaN without an angle
    double Angle() const;
    void setAngle(double value);
    // 1-based number of the measurement in its dataset
    int Index() const;
    void setIndex(int value);

    // The local date-time of Timestamp; the pointer is the measurement's own object.
    QDateTime* DateTime();
    // Copies the pointed-to date-time and always signals (a null pointer does nothing).
    void setDateTime(QDateTime* dateTime);
    // DateTime's reading as a wall-clock count (ms from local midnight of 1 January 1970), read
    // without making the date-time or asking for the time zone.
    qint64 wallClockMsecs() const;
    // DateTime's instant in ms since the epoch, as DateTime()->toMSecsSinceEpoch() gives it, but
    // without making the date-time (CLocalTime); false when that date-time is not valid (a
    // reading the zone skips, or none). For the charts, which convert many at a time.
    bool epochMsecs(qint64& msecs) const;

    // The measurement's vector of probe result objects, made for every slot that has none yet.
    // Appending to the vector adds the appended objects as addProbeResult does; reordering or
    // removing entries is not seen by the values.
    QVector<CProbeResult*>* ProbeResults();
    const QVector<CProbeResult*>& probeResults() const;
    // Appends a probe result: its values go to a new slot, which the object shows from then on.
    // A null pointer is ignored.
    void addProbeResult(CProbeResult* probeResult);

    // ---- probe result values (no objects made) ----
    int probeResultCount() const { return static_cast<int>(l_Values().size()); }
    const std::vector<sProbeResultValues>& probeResultValues() const { return l_Values(); }
    // The slot at a 0-based position, or null outside.
    const sProbeResultValues* probeResultValuesAt(int position) const;
    // Appends a slot.
    void appendProbeResultValues(const sProbeResultValues& values);
    // Replaces every slot (probe result objects made so far are let go as when the measurement
    // is deleted).
    void setProbeResultValues(std::vector<sProbeResultValues> values);
    // The same with the slots' ranges, which must be valueRangesOf(values): worked out where the
    // values are at hand (a record reader's worker thread), so that the measurement need not read
    // its slots again for them.
    void setProbeResultValues(std::vector<sProbeResultValues> values, const sValueRanges& ranges);
    // Sets a slot's slope, through its object (which signals) when one was made; nothing outside.
    void setProbeResultSlope(int position, double slope);

    // ---- statistics over the probe results, in vector order ----
    // Mean of the frequencies that are not NaN; NaN when there is none.
    double getMeanFrequency() const;
    // Largest frequency that is a number and above zero (the first probe wins a tie) and its
    // probe number; NaN and probe 0 when there is none.
    double getMaxFrequency(int& probeNumber) const;
    // Smallest frequency that is a number (the first probe wins a tie) and its probe number;
    // NaN and probe 0 when there is none.
    double getMinFrequency(int& probeNumber) const;
    // Sample standard deviation of all frequencies in ppm of their mean: NaN without probes, with
    // a single probe or when any frequency is NaN.
    double getStdDevPpm() const;
    // The smallest and largest finite frequency (MHz) or slope of the probe results; false, with
    // the ends left as they were, when none is finite. NaN and infinite values take no part. For
    // the charts' ranges, which read every measurement: both are worked out together at the first
    // call after any slot was written, or given with the slots (setProbeResultValues).
    bool finiteFrequencyRange(double& minimum, double& maximum) const;
    bool finiteSlopeRange(double& minimum, double& maximum) const;
    bool hasNanResult() const;
    bool hasValidResult() const;

public slots:
    // Sets DateTime to the local date-time of the milliseconds without signalling DateTimeChanged.
    void onTimestampChanged(quint64 msecs);

signals:
    void DateTimeChanged(QDateTime* value);
    void TimestampChanged(quint64 value);
    void CommentChanged(QString value);
    void AngleChanged(double value);
    void IndexChanged(int value);

private:
    friend class CDataset;
    friend class CProbeResult;

    const std::vector<sProbeResultValues>& l_Values() const
    {
        // Objects appended to the exposed vector become slots first.
        if (Q_UNLIKELY(m_ProbeResults.size() > static_cast<int>(m_Values.size())))
            l_AdoptAppended();
        return m_Values;
    }
    void l_AdoptAppended() const;
    void l_RangesOutOfDate() const { m_RangesOutOfDate = true; }
    bool l_KeptRange(const sRange& range, double& minimum, double& maximum) const;
    void l_Bind(CProbeResult* probeResult, int position) const;
    void l_Rebind(const sProbeResultValues* previousData) const;
    void l_MakeProbeResults() const;
    void l_ForgetProbeResult(CProbeResult* probeResult);
    void l_ReleaseProbeResults();
    // Deletes the measurement with every probe result object, added ones too.
    void l_DeleteWithProbeResults();

    quint64 m_Timestamp = 0;
    QString m_Comment = QString();
    double m_Angle = std::numeric_limits<double>::quiet_NaN();
    int m_Index = 0;
    // The local date-time is made when it is first asked for: converting to local time costs a
    // time-zone look-up, which a load of a long record would otherwise pay for every measurement
    // whose date-time nobody reads. m_DateTimeMsecs is the count it stands for while
    // m_DateTimePending is set; the conversion itself is the same either way.
    bool m_DateTimePending = true;
    quint64 m_DateTimeMsecs = 0;
    QDateTime m_DateTime;
    // the slots, and their objects (empty, or one entry per slot with null where none was made)
    mutable std::vector<sProbeResultValues> m_Values;
    mutable QVector<CProbeResult*> m_ProbeResults;
    // The ranges of the slots; every write to a slot (here, through a probe result object, or a
    // slot added) sets m_RangesOutOfDate, and the next reading works them out again.
    mutable sValueRanges m_Ranges;
    mutable bool m_RangesOutOfDate = true;
    // how many datasets hold the measurement (GUI thread only, like the datasets)
    int m_DatasetReferences = 0;
};

Q_DECLARE_METATYPE(QDateTime*)
Q_DECLARE_METATYPE(QVector<CProbeResult*>*)
