#pragma once

#include "parameters/CParameters.h"

// The angular positions of a field mapping: how many, the angle between two (degrees) and
// whether the first position is measured again at the end.
class CPositionsParameters : public CParameters
{
    Q_OBJECT
    Q_PROPERTY(int PositionsCount READ PositionsCount WRITE setPositionsCount NOTIFY PositionsCountChanged)
    Q_PROPERTY(double AngleIncrement READ AngleIncrement WRITE setAngleIncrement NOTIFY AngleIncrementChanged)
    Q_PROPERTY(bool RepeatFirstPosition READ RepeatFirstPosition WRITE setRepeatFirstPosition NOTIFY RepeatFirstPositionChanged)

public:
    explicit CPositionsParameters(QObject* parent = nullptr);

    int PositionsCount() const { return m_PositionsCount; }
    void setPositionsCount(int count);
    double AngleIncrement() const { return m_AngleIncrement; }
    void setAngleIncrement(double degrees);
    bool RepeatFirstPosition() const { return m_RepeatFirstPosition; }
    void setRepeatFirstPosition(bool on);

    void copyFrom(const CPositionsParameters* other);

    // PositionsCount := 360 / AngleIncrement truncated, or 0 when the increment is not positive.
    Q_INVOKABLE void computePositionsCount();
    // AngleIncrement := 360 / PositionsCount, or NaN when the count is not positive.
    Q_INVOKABLE void computeAngleIncrement();

public slots:
    // Ends by emitting userParametersLoaded.
    void loadParameters() override;
    void saveParameters() override;

signals:
    void PositionsCountChanged(int count);
    void AngleIncrementChanged(double degrees);
    void RepeatFirstPositionChanged(bool on);
    void userParametersLoaded();

private:
    int m_PositionsCount = 1;
    double m_AngleIncrement = 360.0;
    bool m_RepeatFirstPosition = true;
};
