/*
 * Gives QML and C++ one probe's number and limits as properties that signal their changes.
 */
#pragma once

#include <QObject>

// One probe of the connected probe array: its 1-based number and its own frequency range (MHz).
class CProbeProperties : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int ProbeNumber READ ProbeNumber WRITE setProbeNumber NOTIFY ProbeNumberChanged)
    Q_PROPERTY(double FreqMin READ FreqMin WRITE setFreqMin NOTIFY FreqMinChanged)
    Q_PROPERTY(double FreqMax READ FreqMax WRITE setFreqMax NOTIFY FreqMaxChanged)

public:
    explicit CProbeProperties(QObject* parent = nullptr);

    int ProbeNumber() const { return m_ProbeNumber; }
    void setProbeNumber(int probe);
    double FreqMin() const { return m_FreqMin; }
    void setFreqMin(double mhz);
    double FreqMax() const { return m_FreqMax; }
    void setFreqMax(double mhz);

signals:
    void ProbeNumberChanged(int probe);
    void FreqMinChanged(double mhz);
    void FreqMaxChanged(double mhz);

private:
    // 0 is no probe's number, since numbering starts at 1; it stands until setProbeNumber() is
    // called.
    int m_ProbeNumber = 0;
    // No initialiser here: the constructor sets both limits to NaN, meaning not known yet.
    double m_FreqMin;
    double m_FreqMax;
};
