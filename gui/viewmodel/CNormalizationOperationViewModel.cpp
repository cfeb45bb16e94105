/*
 * Connects the normalization page to its operation, which holds the probe results. Their order is
 * mirrored in m_Sequence as text: setSequence() parses an edited text and swaps results into the
 * new order, and rebuildSequence() derives the text again from the operation. When the operation
 * announces a new table, the text and the parameters are refreshed before QML is told. Starting a
 * run first stores the parameters in the user preferences.
 */
#include "CNormalizationOperationViewModel.h"

#include "utils/CUtils.h"

#include <QLoggingCategory>
#include <QQmlEngine>
#include <QSet>

namespace {
Q_LOGGING_CATEGORY(lcNormalizationOperationViewModel, "KVBGUI.ViewModel.CNormalizationOperationViewModel")
} // namespace

CNormalizationOperationViewModel::CNormalizationOperationViewModel(COperation* operation, QQmlContext* rootContext,
                                                                   QObject* parent)
    : COperationViewModel(rootContext, parent)
    , m_Operation(qobject_cast<CNormalizationOperation*>(operation))
{
    m_Name = QStringLiteral("NormalizationOperation");
    // The qobject_cast gives null for an operation of another type. Q_ASSERT stops that in debug
    // builds only, and the code after it dereferences the pointer.
    Q_ASSERT(m_Operation != nullptr);
    m_Connections << connect(m_Operation, &CNormalizationOperation::NormNewTable, this,
                             &CNormalizationOperationViewModel::onNormNewTable);
    rebuildSequence();
    qCDebug(lcNormalizationOperationViewModel) << "CNormalizationOperationViewModel()";
}

CNormalizationOperationViewModel::~CNormalizationOperationViewModel()
{
    for (const QMetaObject::Connection& connection : qAsConst(m_Connections))
        disconnect(connection);
    qCDebug(lcNormalizationOperationViewModel) << "~CNormalizationOperationViewModel()";
}

QString CNormalizationOperationViewModel::helpName() const
{
    return QStringLiteral("normalization");
}

// An unknown probe number is ignored. The counters are recounted even when the value is unchanged.
void CNormalizationOperationViewModel::setCorrection(int probeNumber, double correction)
{
    CNormProbeResult* result = m_Operation->findNormProbeResult(probeNumber);
    if (result == nullptr)
        return;
    if (result->Correction() != correction)
        result->setCorrection(correction);
    m_Operation->updateProbesCounters();
}

QList<QObject*> CNormalizationOperationViewModel::NormProbeResults() const
{
    QList<QObject*> results;
    for (CNormProbeResult* result : m_Operation->normProbeResults())
    {
        // The operation owns its results; QML must never collect them.
        QQmlEngine::setObjectOwnership(result, QQmlEngine::CppOwnership);
        results.append(result);
    }
    return results;
}

// With probes 1, 2 and 3, the lines "3", "", "1" give the list 3, 1. A line such as "x", "4" or a
// second "3" refuses the whole text. A text with blank lines only also gives an empty list, so
// callers cannot tell it from a refused one.
QList<int> CNormalizationOperationViewModel::parseSequence(const QString& text, const QList<int>& probeNumbers)
{
    QList<int> sequence;
    QSet<int> taken;
    const int count = probeNumbers.size();
    for (const QString& line : text.split(QLatin1Char('\n')))
    {
        // A file with CR LF line ends leaves a carriage return on every line; a line of white
        // space only is an empty line.
        const QString part = line.trimmed();
        if (part.isEmpty())
            continue;
        bool ok = false;
        const int number = part.toInt(&ok);
        if (!ok || number <= 0 || number > count || !probeNumbers.contains(number) || taken.contains(number))
            return {};
        taken.insert(number);
        sequence.append(number);
    }
    return sequence;
}

// Works like a selection sort. From the order 1, 2, 3 and the lines "3", "1", "2", the first pass
// swaps places 0 and 2 (3, 2, 1) and the second swaps places 1 and 2 (3, 1, 2). A text may name
// only some probes; the others stay where the swaps leave them.
bool CNormalizationOperationViewModel::setSequence(const QString& text)
{
    const QVector<CNormProbeResult*>& results = m_Operation->normProbeResults();
    QList<int> probeNumbers;
    for (const CNormProbeResult* result : results)
        probeNumbers.append(result->ProbeNumber());
    const QList<int> sequence = parseSequence(text, probeNumbers);
    if (sequence.isEmpty())
        return false;

    for (int place = 0; place < sequence.size(); ++place)
    {
        // Looked up again in each pass, because earlier swaps may have moved the probe. Index()
        // counts from 1, the vector from 0.
        CNormProbeResult* listed = m_Operation->findNormProbeResult(sequence.at(place));
        const int from = listed->Index() - 1;
        if (from >= 0 && from < results.size())
            results.at(place)->swapContents(*results.at(from));
        rebuildSequence();
    }
    // An accepted sequence holds at least one number taken from the results, so first() is valid
    // here.
    m_Operation->setCurrentProbe(results.first()->ProbeNumber());
    return true;
}

void CNormalizationOperationViewModel::start()
{
    saveParametersToPreferences();
    m_Operation->start();
}

void CNormalizationOperationViewModel::stop()
{
    // The user is asked only while the corrections are not committed; otherwise the operation
    // stops straight away.
    if (m_Operation->CorrectionsCommited() || CUtils::confirmStop())
        m_Operation->stop();
}

void CNormalizationOperationViewModel::save()
{
    saveRecordFile(m_Operation, [this](const QString& path) { return m_Operation->saveToFile(path); });
}

void CNormalizationOperationViewModel::loadParametersFromPreferences()
{
    // The range comes from the first source that succeeds: the preset, then the probe array's
    // smallest relative range, then the stored parameters.
    m_Operation->ReferenceParameters()->loadParameters();
    CRangeParameters* range = m_Operation->RangeParameters();
    if (range->loadFromPreset())
        return;
    if (range->loadFromProbeArrayMinRelativeRange(m_Operation->Instrument()))
        return;
    range->loadParameters();
}

void CNormalizationOperationViewModel::saveParametersToPreferences()
{
    m_Operation->ReferenceParameters()->saveParameters();
    m_Operation->RangeParameters()->saveParameters();
    storeUserPreferences();
}

void CNormalizationOperationViewModel::onNormNewTable()
{
    // The text is rebuilt before normTableChanged, so QML that reacts to the signal reads the new
    // order.
    rebuildSequence();
    loadParametersFromPreferences();
    emit normTableChanged();
}

void CNormalizationOperationViewModel::rebuildSequence()
{
    QString sequence;
    // Each number ends with a line feed, the last one too. parseSequence() skips the resulting
    // empty line, so the text can be fed back unchanged.
    for (const CNormProbeResult* result : m_Operation->normProbeResults())
        sequence += QString::number(result->ProbeNumber()) + QLatin1Char('\n');
    if (sequence == m_Sequence)
        return;
    m_Sequence = sequence;
    emit SequenceChanged(sequence);
}
