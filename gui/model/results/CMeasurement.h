#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVector>

#include <limits>

class CProbeResult;

// One measurement: a time stamp, an angle and one probe result per probe (in the order they were
// added), with its statistics. Frequencies in MHz. Created without a Qt parent; it holds its probe
// results by pointer and never deletes them (the dataset that releases it last does). GUI thread only.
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

    // The measurement's own vector of probe results (not owned: whoever releases the
    // measurement releases its probe results too).
    QVector<CProbeResult*>* ProbeResults();
    const QVector<CProbeResult*>& probeResults() const;
    // Appends a probe result (not taken over).
    void addProbeResult(CProbeResult* probeResult);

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
    QVector<CProbeResult*> m_ProbeResults;
};

Q_DECLARE_METATYPE(QDateTime*)
Q_DECLARE_METATYPE(QVector<CProbeResult*>*)
