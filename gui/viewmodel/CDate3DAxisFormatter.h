#pragma once

#include <QString>
#include <QtDataVisualization/QValue3DAxisFormatter>

// Labels the 3-D chart's time axis: a value is a time stamp in milliseconds, shown as the local
// date-time of the instrument's clock in the axis's label format. QML type "Date3DAxisFormatter"
// 1.0 of the module "KVBGUI.Component.CDate3DAxisFormatter". GUI thread only.
//
// The axis works in single precision, which cannot tell apart time stamps of one run (about 2
// minutes between neighbouring floats near today's time stamps): the chart plots time stamps less
// `origin` (ms, the run's first time stamp) and the formatter adds it back.
class CDate3DAxisFormatter : public QtDataVisualization::QValue3DAxisFormatter
{
    Q_OBJECT
    Q_PROPERTY(double origin READ origin WRITE setOrigin NOTIFY originChanged)

public:
    explicit CDate3DAxisFormatter(QObject* parent = nullptr);

    // The framework's copies of the formatter.
    QtDataVisualization::QValue3DAxisFormatter* createNewInstance() const override;
    // The value truncated to whole milliseconds, as a local date-time (CUtils::msecsToDateTime)
    // in the given QDateTime format. A value that is no time stamp (not finite, beyond 64 bits)
    // gives an empty label; a negative one lies before local midnight of 1 January 1970.
    QString stringForValue(qreal value, const QString& format) const override;

    double origin() const { return m_Origin; }
    void setOrigin(double msecs);

signals:
    void originChanged(double msecs);

protected:
    void populateCopy(QtDataVisualization::QValue3DAxisFormatter& copy) const override;

private:
    double m_Origin = 0.0;
};
