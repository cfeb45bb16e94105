#pragma once

#include "CVISABuffer.h"
#include "CVISAInstrument.h"
#include "CVISAResourceManager.h"
#include "RQ7310Types.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace VQL {
namespace Instrument {

// The SCPI driver of an RQ7310 main unit. Every command goes through WriteAndRead, which holds
// the session's exclusive VISA lock for one exchange, appends the completion query ";*OPC?"
// (except to "*IDN?"), waits on the status byte, reads the whole reply and drains the unit's
// error queue into the error history when anything fails. Every public method returns a success
// flag and never throws; each holds the driver's recursive mutex from building its command until
// its outputs are filled, so the manager and controller threads may share one driver.
class CRQ7310Instrument : public CVISAInstrument {
public:
    static constexpr std::uint32_t kDefaultTimeoutMs = 5000;
    static constexpr std::size_t kReplyCapacity = 65535;
    static constexpr std::size_t kErrorHistoryLimit = 20;
    // Error-queue entries read per drain at most.
    static constexpr int kErrorDrainLimit = 64;

    // Sends nothing; the time-out is 5000 ms until Connect.
    CRQ7310Instrument(CVISAResourceManager& resourceManager, const std::string& resourceName);
    // Stops any running measurement (":INIT:CONT 0;:ABOR"), releases the front-panel lock
    // (":SYST:LOCK:REL") and closes the session.
    ~CRQ7310Instrument() override;

    // ---- Connection and transport ----------------------------------------------------------

    // Opens the session exclusively, sets the I/O time-out, clears the device and sends "*CLS".
    // The time-out (ms) is kept as open, I/O and VISA lock time-out of every exchange.
    bool Connect(std::uint32_t timeoutMs);
    // One exchange: the command (a byte string; zero bytes are sent as they are) and the reply
    // without the completion answer in `reply`.
    bool WriteAndRead(const std::string& command, CVISABuffer& reply);
    // WriteAndRead into the driver's reply buffer; the reply stays there (GetReply).
    bool SendCommand(const std::string& command);
    // A copy of the last exchange's reply bytes.
    std::string GetReply() const;
    // The unit's error texts read so far, oldest first, at most 20.
    std::deque<sErrorEntry> GetErrorHistory() const;
    // Entries added to the history since construction (also those pushed out of it), so that a
    // reader can tell how many are new since its last look.
    std::uint64_t GetErrorCount() const;
    std::uint32_t GetTimeout() const;

    // ---- Identification --------------------------------------------------------------------

    // The "*IDN?" reply as read, trailing newline included; empty on failure.
    bool GetIdentification(std::string& identification);
    // Manufacturing and calibration dates (six digits YYMMDD each) and their local midnights
    // in seconds since 1970; on failure empty texts and -1.
    bool ReadInformationDates(std::string& mdat, std::int64_t& mdatTime, std::string& cdat,
                              std::int64_t& cdatTime);
    // Releases the front-panel lock.
    bool UnlockInterface();

    // ---- Channels --------------------------------------------------------------------------

    // The route scan's groups, appended to `channels`.
    bool ChannelsGetList(std::vector<sChannelInformation>& channels);
    bool ChannelsSelect(const tChannelList& channels);
    bool ChannelsSetLimitedListState(bool limited);

    // ---- Probe-array memory ----------------------------------------------------------------

    // The memory image of the module at `channel`; `image` is replaced.
    bool DeviceROMRead(const tChannel& channel, std::vector<std::uint8_t>& image);
    bool DeviceROMWrite(const tChannel& channel, const std::vector<std::uint8_t>& image);
    // The normalization table, appended to `table`.
    bool NormalizationGet(const tChannel& channel, std::vector<float>& table);
    bool NormalizationSet(const tChannel& channel, const std::vector<float>& table);

    // ---- Averaging, RF pulse, search, units ------------------------------------------------

    bool ParmAveragingSet(const sAveragingParms& parms);
    bool ParmRFPulseGet(sRFPulseParms& parms);
    bool ParmSearchGet(sSearchParms& parms);
    // Search limits in the unit's current units (MHz on the instrument side).
    bool ParmSearchLimitsSet(double low, double high);
    bool ParmUnitsSet(eUnits units);
    // Search progress in percent and the value the search reports with it.
    bool GetSearchProgress(std::uint8_t& progress, double& value);

    // ---- Status and acquisition ------------------------------------------------------------

    // ":INIT:CONT 0;:ABOR" when stopContinuous, else ":ABOR".
    bool Abort(bool stopContinuous);
    // ":INIT:CONT 1" when continuous, else ":INIT:CONT 0;:INIT".
    bool Initiate(bool continuous);
    // A status register, for example :STAT:OPER:COND?; 0 on failure.
    bool StatusGet(sStatusRegister reg, std::uint16_t& value);

    // ---- Measurement -----------------------------------------------------------------------

    // The flux values of n probes (appended; exactly n must arrive) and their units.
    bool MeasurementsGet(std::uint32_t n, std::vector<double>& flux, eUnits& units);
    // The selected items for n probes. `result` is reset first; result.Delivered tells how many
    // values each per-probe item delivered, so that a short reply can be refused.
    bool MeasurementsGet(std::uint32_t n, const sFetchSelection& selection, sFetchResult& result,
                         eUnits& units);

private:
    bool l_GetErrorList(const std::string& context);
    void l_AddError(sErrorEntry entry);

    std::uint32_t m_Timeout = kDefaultTimeoutMs;
    std::deque<sErrorEntry> m_ErrorHistory;
    std::uint64_t m_ErrorCount = 0;
    CVISABuffer m_Reply;
};

}  // namespace Instrument
}  // namespace VQL
