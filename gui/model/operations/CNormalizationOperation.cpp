/*
 * Measures the probes of an array one at a time, rates them against a reference frequency and a
 * tolerance, and keeps the table of corrections that is read from and written to the array. A
 * measurement runs from start() to onNewMeasResults(), which rates the table and selects the next
 * open probe. Table writes wait in m_PendingWrites, in the order sent, until onNewNormalization()
 * confirms the oldest or onNewError() fails it. A change of the table keeps writes under way from
 * counting as its commit. A probe array connected during a measurement is taken up when the
 * measurement ends.
 */
#include "operations/CNormalizationOperation.h"

#include "instrument/CInstrumentProperties.h"
#include "instrument/CProbeProperties.h"
#include "operations/COperationConstants.h"
#include "operations/COperationFiles.h"
#include "preferences/CSystemPreferences.h"
#include "results/CMeasurement.h"
#include "results/CProbeResult.h"
#include "results/CServiceFilesSerializer.h"
#include "results/CXmlResultsSerializer.h"
#include "utils/CUtils.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

Q_LOGGING_CATEGORY(lcNormalizationOperation, "KVBGUI.Model.Operations.CNormalizationOperation")

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using Catalog = VQL::CInstrumentCatalog;
} // namespace

CNormalizationOperation::CNormalizationOperation(CInstrument* instrument, QObject* parent)
    : COperation(instrument, parent),
      m_ReferenceParameters(new CReferenceParameters(this)),
      m_RangeParameters(new CRangeParameters(instrument->InstrumentProperties()->InstrumentType(), true, this)),
      m_Comment(new CComment(this)),
      m_ProbesToBeValidated(instrument->InstrumentProperties()->ProbesCount())
{
    setName(COperationConstants::normalizationName());
    // The new results take their reference frequency from m_ReferenceParameters, which the
    // initializer list has already created. Their corrections are read later, in initialize().
    createNormProbeResults();
    qCDebug(lcNormalizationOperation) << "CNormalizationOperation()";
}

CNormalizationOperation::~CNormalizationOperation()
{
    // The results are created without a parent, so no QObject tree deletes them and the operation
    // has to.
    qDeleteAll(m_NormProbeResults);
    m_NormProbeResults.clear();
    qCDebug(lcNormalizationOperation) << "~CNormalizationOperation()";
}

// ---- properties ----

void CNormalizationOperation::setCurrentProbe(int probe)
{
    if (m_CurrentProbe == probe)
        return;
    m_CurrentProbe = probe;
    emit CurrentProbeChanged(probe);
}

void CNormalizationOperation::setProbesValidated(int count)
{
    if (m_ProbesValidated == count)
        return;
    m_ProbesValidated = count;
    emit ProbesValidatedChanged(count);
}

void CNormalizationOperation::setProbesOutOfTolerance(int count)
{
    if (m_ProbesOutOfTolerance == count)
        return;
    m_ProbesOutOfTolerance = count;
    emit ProbesOutOfToleranceChanged(count);
}

void CNormalizationOperation::setProbesToBeValidated(int count)
{
    if (m_ProbesToBeValidated == count)
        return;
    m_ProbesToBeValidated = count;
    emit ProbesToBeValidatedChanged(count);
}

void CNormalizationOperation::setCorrectionsCommited(bool on)
{
    // This comes before the check for an unchanged value on purpose: the flag can already be off
    // while an EEPROM write is still waiting, and its confirmation would otherwise turn the flag
    // on for a table that has changed since.
    if (!on)
        l_ForgetPendingCommit();
    if (m_CorrectionsCommited == on)
        return;
    m_CorrectionsCommited = on;
    emit CorrectionsCommitedChanged(on);
}

// Turning the flag on means that the table has changed, so writes already sent no longer count as
// its commit. Turning it off only records that the table has been sent and leaves the waiting
// writes alone.
void CNormalizationOperation::setPendingCorrection(bool on)
{
    if (on)
        l_ForgetPendingCommit();
    l_StorePendingCorrection(on);
}

// Stores the flag without touching the waiting writes, for the case in which a RAM write failed
// and the table itself is still the one that was sent.
void CNormalizationOperation::l_StorePendingCorrection(bool on)
{
    if (m_PendingCorrection == on)
        return;
    m_PendingCorrection = on;
    emit PendingCorrectionChanged(on);
}

void CNormalizationOperation::setNormalizationInitDone(bool on)
{
    if (m_NormalizationInitDone == on)
        return;
    m_NormalizationInitDone = on;
    emit NormalizationInitDoneChanged(on);
}

void CNormalizationOperation::setNormErrorMax(double mhz)
{
    if (m_NormErrorMax == mhz)
        return;
    m_NormErrorMax = mhz;
    emit NormErrorMaxChanged(mhz);
}

// ---- probe table ----

CNormProbeResult* CNormalizationOperation::findNormProbeResult(int probeNumber) const
{
    for (CNormProbeResult* result : m_NormProbeResults)
        if (result->ProbeNumber() == probeNumber)
            return result;
    return nullptr;
}

void CNormalizationOperation::createNormProbeResults()
{
    // One result per probe of the connected array, with the array's own probe numbers, so that
    // the table written back always names the probes the array has.
    const QVector<CProbeProperties*>* probes = Instrument()->ProbeProperties();
    int index = 1;
    for (const CProbeProperties* probe : *probes)
    {
        auto* result = new CNormProbeResult();
        // An object without a parent can be taken over by the QML engine when it is handed to QML,
        // and then be garbage collected while m_NormProbeResults still points to it. Explicit C++
        // ownership prevents that.
        QQmlEngine::setObjectOwnership(result, QQmlEngine::CppOwnership);
        result->setProbeNumber(probe->ProbeNumber());
        // Indexes start at 1 and follow the order of the array's probe list, whatever the probe
        // numbers are. setCurrentIndex() counts places the same way.
        result->setIndex(index++);
        result->setReferenceFrequency(m_ReferenceParameters->ReferenceFreq());
        m_NormProbeResults.append(result);
    }
    if (!m_NormProbeResults.isEmpty())
        setCurrentProbe(m_NormProbeResults.first()->ProbeNumber());
}

void CNormalizationOperation::deleteNormProbeResults()
{
    const QVector<CNormProbeResult*> results = m_NormProbeResults;
    // The member list is emptied before the objects are released, so a lookup made from here on
    // cannot return one that is due for deletion.
    m_NormProbeResults.clear();
    // QML may still hold the table's objects until the event loop turns.
    for (CNormProbeResult* result : results)
        result->deleteLater();
}

// Clears what was measured but keeps each probe's correction, which belongs to the array and not
// to the session.
void CNormalizationOperation::resetNormProbeResults()
{
    for (CNormProbeResult* result : qAsConst(m_NormProbeResults))
    {
        result->setProbeStatus(CNormProbeResult::KNotMeasured);
        result->setFrequency(kNaN);
        result->setCorrectedFrequency(kNaN);
        result->setError(kNaN);
    }
    setNormErrorMax(0.0);
    // All corrected frequencies have just become NaN, so the average has no valid value and the
    // reference becomes NaN until the first probe is measured.
    if (m_ReferenceParameters->UsePAAverage())
        averageValidFrequencies();
    if (!m_NormProbeResults.isEmpty())
        setCurrentProbe(m_NormProbeResults.first()->ProbeNumber());
    m_Unsaved = false;
}

bool CNormalizationOperation::l_TableMatchesProbeArray() const
{
    // Another probe array was connected during the measurement: until the table is rebuilt it is
    // the previous array's, even with the same probe numbers.
    if (m_ProbeArrayChangePending)
        return false;
    QVector<int> table;
    for (const CNormProbeResult* result : m_NormProbeResults)
        table << result->ProbeNumber();
    QVector<int> array;
    for (const CProbeProperties* probe : *Instrument()->ProbeProperties())
        array << probe->ProbeNumber();
    // Only the set of probe numbers counts, not the order: a table of 1, 2, 3 matches an array
    // that lists 3, 1, 2. An array without probes matches nothing, so nothing is written for it.
    std::sort(table.begin(), table.end());
    std::sort(array.begin(), array.end());
    return !array.isEmpty() && table == array;
}

// ---- lifecycle ----

void CNormalizationOperation::initialize()
{
    m_Connections << connect(Instrument(), &CInstrument::newMeasResults, this, &CNormalizationOperation::onNewMeasResults)
                  << connect(Instrument(), &CInstrument::newNormalization, this, &CNormalizationOperation::onNewNormalization)
                  << connect(Instrument(), &CInstrument::remoteTriggered, this, &COperation::onRemoteTrigerred)
                  << connect(m_ReferenceParameters, &CReferenceParameters::UsePAAverageChanged, this,
                             &CNormalizationOperation::onUsePAAverageChanged)
                  << connect(m_ReferenceParameters, &CReferenceParameters::ReferenceFreqChanged, this,
                             &CNormalizationOperation::onReferenceFreqChanged)
                  << connect(m_ReferenceParameters, &CReferenceParameters::RelativeToleranceChanged, this,
                             &CNormalizationOperation::onRelativeToleranceChanged)
                  << connect(Instrument(), &CInstrument::newInstrumentInformation, this,
                             &CNormalizationOperation::onNewInstrumentInformation)
                  << connect(Instrument(), &CInstrument::newPAinformation, this, &CNormalizationOperation::onNewPAInformation);
    // The read comes after the connections because its answer arrives as newNormalization, and
    // onNewNormalization() has to be listening to fill in the corrections.
    ReadCorrections(true);
    updateReadyToOperate();
}

void CNormalizationOperation::uninitialize()
{
    setReadyToOperate(false);
    for (const QMetaObject::Connection& connection : qAsConst(m_Connections))
        disconnect(connection);
    m_Connections.clear();
    // The error connection is not kept in m_Connections, so it is cut separately; otherwise errors
    // would still reach onNewError() after uninitialize().
    disconnect(Instrument(), &CInstrument::newError, this, &COperation::onNewError);
}

void CNormalizationOperation::resetResults() {}

// Once the base class has stopped the measurement, a probe array change that was held back during
// it can be applied.
void CNormalizationOperation::stop()
{
    COperation::stop();
    l_MeasurementEnded();
}

bool CNormalizationOperation::hasUnsavedResults() const
{
    return m_Unsaved;
}

bool CNormalizationOperation::canStartRemotely() const
{
    // The flag is off while no probe array is connected, and the current probe is -1 after a
    // rebuild for an array without probes. Either one blocks a remote start.
    return m_NormalizationInitDone && findNormProbeResult(m_CurrentProbe) != nullptr;
}

void CNormalizationOperation::start()
{
    // Corrections changed since the last write go to RAM before the measurement.
    // onNewMeasResults() subtracts the table's correction from the reported value, which is right
    // only if the main unit has applied that same correction.
    if (m_PendingCorrection)
        commitCorrections(true);
    setCorrectionsCommited(false);
    // Only the first start of a session clears the table. Later starts in the same session measure
    // one more probe and keep the results of the others.
    if (!SessionInProgress())
        resetNormProbeResults();
    setProgressPercent(0);
    setSessionInProgress(true);
    setMeasurementInProgress(true);
    Instrument()->measureSingleProbe(false, m_CurrentProbe, m_RangeParameters->Fmin(), m_RangeParameters->Fmax(),
                                     m_RangeParameters->Averaging());
    qCInfo(lcNormalizationOperation) << "Start measurement on current probe.";
}

// ---- measurements ----

void CNormalizationOperation::onNewMeasResults(CMeasurement* measurement)
{
    if (!MeasurementInProgress() || measurement == nullptr)
        return;
    for (const sProbeResultValues& measured : measurement->probeResultValues())
    {
        CNormProbeResult* result = findNormProbeResult(measured.ProbeNumber);
        if (result == nullptr)
            continue;
        // The main unit applies the stored correction to what it reports.
        result->setCorrectedFrequency(measured.Frequency);
        // Subtracting the correction gives back the uncorrected frequency: 63.8702 reported with a
        // correction of 0.0002 is 63.8700.
        result->setFrequency(measured.Frequency - result->Correction());
        result->setMeasureUpToDate(true);
        if (result->ProbeStatus() == CNormProbeResult::KNotMeasured)
            result->setProbeStatus(CNormProbeResult::KToBeValidated);
        qCDebug(lcNormalizationOperation) << "Probe measurement result received.";
    }
    // The steps from here on depend on their order. The average sets the reference that the
    // statuses are judged by, and the evaluation refreshes the counters that selectNextProbe()
    // reads. The measurement flag has to be off before l_MeasurementEnded(), which does nothing
    // while it is on and may replace the whole table.
    if (m_ReferenceParameters->UsePAAverage())
        averageValidFrequencies();
    evaluateProbesStatus();
    setMeasurementInProgress(false);
    selectNextProbe();
    m_Unsaved = true;
    l_MeasurementEnded();
}

// Probes without a valid corrected frequency are left out of both sum and count: 63.1, NaN and
// 63.3 give 63.2. If no probe is valid the reference becomes NaN, which also avoids dividing by
// zero.
void CNormalizationOperation::averageValidFrequencies()
{
    if (!m_ReferenceParameters->UsePAAverage())
        return;
    double sum = 0.0;
    int count = 0;
    for (const CNormProbeResult* result : qAsConst(m_NormProbeResults))
    {
        if (std::isnan(result->CorrectedFrequency()))
            continue;
        sum += result->CorrectedFrequency();
        ++count;
    }
    m_ReferenceParameters->setReferenceFreq(count > 0 ? sum / count : kNaN);
}

void CNormalizationOperation::onUsePAAverageChanged(bool on)
{
    if (on)
        averageValidFrequencies();
}

void CNormalizationOperation::onReferenceFreqChanged(double mhz)
{
    for (CNormProbeResult* result : qAsConst(m_NormProbeResults))
        result->setReferenceFrequency(mhz);
    evaluateProbesStatus();
}

void CNormalizationOperation::onRelativeToleranceChanged(double)
{
    evaluateProbesStatus();
}

// Rates every probe again, because a new reference or tolerance can change the status of probes
// measured earlier. A NaN reference compares unequal even to itself and is therefore handed to
// each result on every pass.
void CNormalizationOperation::evaluateProbesStatus()
{
    double errorMax = 0.0;
    const double reference = m_ReferenceParameters->ReferenceFreq();
    for (CNormProbeResult* result : qAsConst(m_NormProbeResults))
    {
        // The errors are taken against the reference the statuses are judged by, also when it
        // was set before the operation listened to it.
        if (!(result->ReferenceFrequency() == reference))
            result->setReferenceFrequency(reference);
        result->evaluateStatus(m_ReferenceParameters->ReferenceFreq(), m_ReferenceParameters->RelativeTolerance());
        // The sign is dropped for the maximum: errors of -0.003 and 0.002 give 0.003. Probes
        // without an error value do not count, and if none has one the maximum is 0.
        if (!std::isnan(result->Error()))
            errorMax = std::max(errorMax, std::fabs(result->Error()));
    }
    setNormErrorMax(errorMax);
    updateProbesCounters();
}

// The counters are rebuilt from zero through their setters, so views bound to them receive the
// intermediate values as well.
void CNormalizationOperation::updateProbesCounters()
{
    setProbesOutOfTolerance(0);
    setProbesToBeValidated(0);
    setProbesValidated(0);
    for (const CNormProbeResult* result : qAsConst(m_NormProbeResults))
    {
        switch (result->ProbeStatus())
        {
        case CNormProbeResult::KValidated:
            setProbesValidated(m_ProbesValidated + 1);
            break;
        case CNormProbeResult::KOutOfTolerance:
            setProbesOutOfTolerance(m_ProbesOutOfTolerance + 1);
            break;
        case CNormProbeResult::KToBeValidated:
        case CNormProbeResult::KNotMeasured:
            setProbesToBeValidated(m_ProbesToBeValidated + 1);
            break;
        }
    }
    // A table with a probe still open does not count as committed. Clearing the flag also keeps an
    // EEPROM write under way from setting it again.
    if (m_ProbesToBeValidated > 0 && m_CorrectionsCommited)
        setCorrectionsCommited(false);
}

void CNormalizationOperation::selectNextProbe()
{
    const CNormProbeResult* current = findNormProbeResult(m_CurrentProbe);
    // With no probe left to validate, the current one stays selected.
    if (current == nullptr || m_ProbesToBeValidated <= 0)
        return;
    const int count = m_NormProbeResults.size();
    const int place = m_NormProbeResults.indexOf(const_cast<CNormProbeResult*>(current));
    // From the place after the current one to the end, then once from the start: the current
    // probe comes again only when it is the only one left.
    for (int step = 1; step <= count; ++step)
    {
        // The remainder wraps the search round the end of the table: with five probes and the
        // current one at place 3, the places visited are 4, 0, 1, 2 and 3.
        const CNormProbeResult* candidate = m_NormProbeResults.at((place + step) % count);
        if (candidate->ProbeStatus() == CNormProbeResult::KToBeValidated ||
            candidate->ProbeStatus() == CNormProbeResult::KNotMeasured)
        {
            setCurrentProbe(candidate->ProbeNumber());
            return;
        }
    }
}

// ---- corrections ----

void CNormalizationOperation::onNewNormalization(VQL::CInstrumentCatalog::sNormalization normalization)
{
    switch (normalization.Access)
    {
    case Catalog::kReadROM:
        if (m_NormProbeResults.isEmpty())
            return;
        // The values carry no probe numbers; their position stands for it, so value 0 belongs to
        // probe 1. Values for probes that are not in the table are skipped.
        for (int i = 0; i < static_cast<int>(normalization.Values.size()); ++i)
        {
            CNormProbeResult* result = findNormProbeResult(i + 1);
            if (result != nullptr)
                result->setCorrection(static_cast<double>(normalization.Values[static_cast<size_t>(i)]));
        }
        // The table just read is sent on to RAM, so that the main unit applies the corrections the
        // table shows. The errors are then evaluated again.
        commitCorrections(true);
        evaluateProbesStatus();
        return;
    case Catalog::kWriteRAM:
    case Catalog::kWriteROM:
    {
        const bool toRAM = normalization.Access == Catalog::kWriteRAM;
        // The instrument side confirms each write, in the order they were sent.
        if (m_PendingWrites.isEmpty() || m_PendingWrites.first().ToRAM != toRAM ||
            m_PendingWrites.first().Values != normalization.Values)
        {
            qCDebug(lcNormalizationOperation) << "Unexpected normalization write confirmation ignored.";
            return;
        }
        // The write is taken out of the queue before anything is announced, so a listener to
        // eepromWriteFinished finds EepromWritePending already updated. A RAM confirmation needs
        // no more than this.
        const sPendingWrite write = m_PendingWrites.takeFirst();
        l_UpdateEepromWritePending();
        if (toRAM)
            return;
        // The flag is still set only if the table has not changed since the write was sent.
        // Otherwise the EEPROM holds an older table, and the write is reported as not finished for
        // the present one.
        if (write.ConfirmsCommit)
        {
            setCorrectionsCommited(true);
            m_Unsaved = false;
            qCInfo(lcNormalizationOperation) << "Normalization corrections table written to Probe Array EEPROM.";
            emit eepromWriteFinished(true, QString());
        }
        else
        {
            emit eepromWriteFinished(false, tr("The corrections changed while they were written."));
        }
        return;
    }
    default:
        return;
    }
}

// With correctAll every probe that has an error value is corrected, otherwise only those out of
// tolerance. Nothing is sent from here: the pending flag makes the next start() write the table to
// RAM.
void CNormalizationOperation::calculateCorrections(bool correctAll)
{
    for (CNormProbeResult* result : qAsConst(m_NormProbeResults))
    {
        if (std::isnan(result->Error()))
            continue;
        if (!correctAll && result->ProbeStatus() != CNormProbeResult::KOutOfTolerance)
            continue;
        // The error is taken off the correction in force: a correction of 0.010 with an error of
        // 0.003 becomes 0.007.
        result->setCorrection(result->Correction() - result->Error());
        setPendingCorrection(true);
        m_Unsaved = true;
        qCInfo(lcNormalizationOperation) << "Normalization auto correction done.";
    }
    updateProbesCounters();
}

// Sends the whole table to RAM or to the EEPROM and returns without knowing the outcome, which
// comes later through onNewNormalization() or onNewError(). Only EEPROM writes are announced by
// eepromWriteFinished, also when they are refused here.
void CNormalizationOperation::commitCorrections(bool writeToRAM)
{
    // A table of another array (or of none) would write corrections to the wrong probes.
    if (!l_TableMatchesProbeArray())
    {
        qCWarning(lcNormalizationOperation)
            << "Normalization corrections not written: the corrections table does not match the connected Probe Array.";
        if (!writeToRAM)
            emit eepromWriteFinished(false, tr("The corrections table does not match the connected Probe Array."));
        return;
    }
    setMeasurementInProgress(true);
    QVector<int> probes;
    for (const CProbeProperties* probe : *Instrument()->ProbeProperties())
        probes << probe->ProbeNumber();
    // The values are sent without probe numbers, so they have to go out in ascending order of
    // probe number, however the array lists its probes.
    std::sort(probes.begin(), probes.end());
    std::vector<double> corrections;
    std::vector<float> sent;
    for (int probe : qAsConst(probes))
    {
        // The lookup cannot fail here, because the check at the top has shown that table and array
        // have the same probe numbers.
        const CNormProbeResult* result = findNormProbeResult(probe);
        corrections.push_back(result->Correction());
        // The confirmation is compared with this copy for equality. It has to be in single
        // precision, since a double such as 0.1 is not equal to its float value.
        sent.push_back(static_cast<float>(result->Correction()));
    }
    // The write is queued before it is sent, so that even an immediate answer finds its entry.
    // Only an EEPROM write can confirm a commit.
    m_PendingWrites.append(sPendingWrite{writeToRAM, sent, !writeToRAM});
    l_UpdateEepromWritePending();
    Instrument()->writeNormalization(writeToRAM, corrections);
    setMeasurementInProgress(false);
    setPendingCorrection(false);
}

void CNormalizationOperation::l_UpdateEepromWritePending()
{
    const bool pending = std::any_of(m_PendingWrites.cbegin(), m_PendingWrites.cend(),
                                     [](const sPendingWrite& write) { return !write.ToRAM; });
    if (pending == m_EepromWritePending)
        return;
    m_EepromWritePending = pending;
    emit EepromWritePendingChanged(pending);
}

// The entries stay in the queue, because their answers still arrive and have to be matched in
// order. Only their effect on CorrectionsCommited is taken away.
void CNormalizationOperation::l_ForgetPendingCommit()
{
    // A confirmation that arrives after the table changed no longer describes the table.
    for (sPendingWrite& write : m_PendingWrites)
        write.ConfirmsCommit = false;
}

bool CNormalizationOperation::normProbeResultEmpty() const
{
    return !m_NormProbeResults.isEmpty();
}

void CNormalizationOperation::ReadCorrections(bool forNewTable)
{
    // With an empty table the method returns with the flag still off, which keeps
    // canStartRemotely() false.
    setNormalizationInitDone(false);
    if (m_NormProbeResults.isEmpty())
        return;
    Instrument()->readNormalization();
    setNormalizationInitDone(true);
    // NormNewTable is for a table whose objects were newly created or are shown for the first
    // time; a reload by the user keeps the objects and only replaces their corrections.
    if (forNewTable)
        emit NormNewTable();
    qCInfo(lcNormalizationOperation) << "Read corrections table from Probe Array.";
}

void CNormalizationOperation::reloadPaCorrections()
{
    // The user is asked first because the values read replace the corrections in the table,
    // including calculated ones not yet written to the array.
    if (CUtils::confirmReloadPaCorrections())
        ReadCorrections(false);
}

void CNormalizationOperation::setCurrentIndex(int place)
{
    // Places count from 1, so place 1 is the first element of the list. A place outside the table
    // is ignored and the current probe stays.
    if (place < 1 || place > m_NormProbeResults.size())
        return;
    setCurrentProbe(m_NormProbeResults.at(place - 1)->ProbeNumber());
}

int CNormalizationOperation::getCurrentIndex() const
{
    const CNormProbeResult* result = findNormProbeResult(m_CurrentProbe);
    // The result is -1 when the current probe is not in the table, as with an empty one.
    return result != nullptr ? result->Index() : -1;
}

// ---- errors and probe-array changes ----

bool CNormalizationOperation::isWriteFailure(bool toRAM, const VQL::CInstrumentCatalog::sError& error)
{
    // The failures the instrument side reports for a write of the corrections table.
    static const std::vector<std::string> ramFailures = {"No device connected", "Cannot set normalization table in RAM"};
    static const std::vector<std::string> romFailures = {"No device connected", "Cannot retrieve device ROM",
                                                         "Cannot parse device ROM", "Invalid device ROM",
                                                         "Cannot write device ROM"};
    const std::vector<std::string>& failures = toRAM ? ramFailures : romFailures;
    // The whole text has to match. The lists must therefore follow the wording used on the
    // instrument side: a failure that is not recognised leaves its write at the head of the queue,
    // where it blocks the confirmations of later writes.
    return std::find(failures.cbegin(), failures.cend(), error.Message) != failures.cend();
}

void CNormalizationOperation::onNewError(VQL::CInstrumentCatalog::sError error)
{
    // The instrument side answers the writes in the order they were sent, a failed one with an
    // error instead of its confirmation: only an error of the oldest pending write's own exchange
    // fails it. Other errors (of a measurement, of the connection) leave the writes waiting for
    // their confirmations.
    if (error.Code < 0 && !m_PendingWrites.isEmpty() && isWriteFailure(m_PendingWrites.first().ToRAM, error))
    {
        const sPendingWrite write = m_PendingWrites.takeFirst();
        l_UpdateEepromWritePending();
        // The table is unchanged by a failed RAM write: it is sent again before the next
        // measurement, and a confirmation of its EEPROM write still counts.
        if (write.ToRAM)
        {
            // setPendingCorrection(true) would not do here, as it would also take the commit from
            // an EEPROM write that is still waiting.
            l_StorePendingCorrection(true);
        }
        else
        {
            qCWarning(lcNormalizationOperation) << "Normalization corrections table not written to Probe Array EEPROM.";
            emit eepromWriteFinished(false, QString::fromStdString(error.Message));
        }
    }
    // The probe being measured gets no result and stays the current one, so the next start()
    // measures it again.
    if (isStoppingError(error) && MeasurementInProgress())
    {
        setMeasurementInProgress(false);
        l_MeasurementEnded();
    }
}

void CNormalizationOperation::onNewInstrumentInformation() {}

void CNormalizationOperation::onNewPAInformation()
{
    // Without an array the old table stays in place, but it can neither be written nor be used for
    // a remote start.
    if (Instrument()->InstrumentProperties()->PAType() == Catalog::kNoProbeArray)
    {
        setNormalizationInitDone(false);
        return;
    }
    if (MeasurementInProgress())
    {
        // Rebuilding now would replace the table while a result for it is still expected. The flag
        // puts the rebuild off and meanwhile makes l_TableMatchesProbeArray() refuse any write.
        m_ProbeArrayChangePending = true;
        return;
    }
    l_RebuildForProbeArray();
}

void CNormalizationOperation::l_MeasurementEnded()
{
    if (!m_ProbeArrayChangePending || MeasurementInProgress())
        return;
    m_ProbeArrayChangePending = false;
    // The array may have been removed again before the measurement ended, so its type is checked
    // once more.
    if (Instrument()->InstrumentProperties()->PAType() != Catalog::kNoProbeArray)
        l_RebuildForProbeArray();
}

void CNormalizationOperation::l_RebuildForProbeArray()
{
    // Remembered before the queue is cleared, since clearing it resets the member.
    const bool eepromWriteLost = m_EepromWritePending;
    // The waiting writes belong to the previous array. They are dropped before the new corrections
    // are read, because the answer to that read queues a RAM write of its own.
    m_PendingWrites.clear();
    l_UpdateEepromWritePending();
    deleteNormProbeResults();
    createNormProbeResults();
    if (m_NormProbeResults.isEmpty())
        setCurrentProbe(-1);
    ReadCorrections(true);
    // The lost write is reported last, when listeners already find the new table in place.
    if (eepromWriteLost)
        emit eepromWriteFinished(false, tr("Another Probe Array was connected."));
}

// ---- report ----

bool CNormalizationOperation::saveToFile(const QString& path)
{
    // Adding the extension can lead to another file than the one the caller named, so replacing
    // that file needs a confirmation of its own. A refusal returns false without an error message.
    const QString reportPath = COperationFiles::pathWithExtension(path, systemPreferences()->XmlExtension());
    if (!COperationFiles::confirmReplaceOfOtherPath(path, reportPath))
    {
        qCInfo(lcNormalizationOperation).noquote() << QStringLiteral("Save cancelled: %1 kept").arg(QFileInfo(reportPath).fileName());
        return false;
    }
    CServiceFilesSerializer serializer;
    QString reason;
    if (serializer.saveToFile(m_NormProbeResults, reportPath, Instrument()->InstrumentProperties(), m_ReferenceParameters,
                              m_RangeParameters, CXmlResultsSerializer::sourceText(), m_Comment->Text(), &reason))
    {
        qCInfo(lcNormalizationOperation).noquote()
            << QStringLiteral("Normalization report saved in file: %1").arg(QFileInfo(reportPath).fileName());
        // A saved report counts as saving the results, just as a confirmed EEPROM write does.
        // After a cancelled or failed save they still count as unsaved.
        m_Unsaved = false;
        return true;
    }
    qCDebug(lcNormalizationOperation) << "Error: Cannot create xml file : " << reportPath << reason;
    qCWarning(lcNormalizationOperation) << "Error while saving Normalization report to file.";
    CUtils::showErrorMessage(COperationConstants::saveFailureText(), COperationConstants::saveFailureDetail(), reason);
    return false;
}
