#pragma once

#include "COperationViewModel.h"
#include "operations/CNormalizationOperation.h"

#include <QList>

// View-model of the normalization page: the per-probe results for the table, one probe's
// correction, and the measuring order as editable text (one probe number per line).
// GUI thread only.
class CNormalizationOperationViewModel : public COperationViewModel
{
    Q_OBJECT
    Q_PROPERTY(CNormalizationOperation* Operation READ Operation CONSTANT)
    Q_PROPERTY(QString Sequence READ Sequence WRITE setSequence NOTIFY SequenceChanged)
    Q_PROPERTY(QList<QObject*> NormProbeResults READ NormProbeResults CONSTANT)

public:
    // The operation (not owned) must be a CNormalizationOperation and outlive the view-model.
    CNormalizationOperationViewModel(COperation* operation, QQmlContext* rootContext, QObject* parent = nullptr);
    ~CNormalizationOperationViewModel() override;

    CNormalizationOperation* Operation() const { return m_Operation; }
    QString Sequence() const { return m_Sequence; }
    QString helpName() const override;

    // Correction in MHz of the probe with that number; recounts the probe counters.
    Q_INVOKABLE void setCorrection(int probeNumber, double correction);
    // The operation's results (CNormProbeResult) in the vector's order.
    QList<QObject*> NormProbeResults() const;
    // Reorders the results after the probe numbers of the text (one per line); false, with
    // nothing changed, when the text is refused.
    Q_INVOKABLE bool setSequence(const QString& text);
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void save();

    // The probe numbers of the text in order, or an empty list when it is refused; the numbers
    // must be those of the results (`probeNumbers`), each at most their count, once each.
    static QList<int> parseSequence(const QString& text, const QList<int>& probeNumbers);

public slots:
    void loadParametersFromPreferences() override;
    void saveParametersToPreferences() override;
    void onNormNewTable();

signals:
    void SequenceChanged(const QString& sequence);
    void normTableChanged();

private:
    void rebuildSequence();

    CNormalizationOperation* const m_Operation;
    QString m_Sequence;
    QVector<QMetaObject::Connection> m_Connections;
};
