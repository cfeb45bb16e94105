/*
 * In-process control of the simulated bench that libkvbvisa serves when no vendor VISA
 * library is forwarded to. Tests use it to choose what is connected, to inject faults, to act
 * on the devices (remote-start button, unplug, replug) and to read what the devices received.
 *
 * A device is named by any of its resource strings (case-insensitive), by its alias or by its
 * serial number; the empty name means the first main unit (or, for the remote-box calls, the
 * first remote box). Every call is thread-safe and may be made while VISA sessions are open.
 * Calls that name an unknown device, or that get malformed JSON, throw std::invalid_argument.
 */
#ifndef KVBTOOL_KVBSIMBENCH_H
#define KVBTOOL_KVBSIMBENCH_H

#include <cstdint>
#include <string>
#include <vector>

namespace KVBSim
{

// One entry of a device's command log.
struct KVBSimLogEntry
{
    std::int64_t TimeMs = 0;   // wall-clock time of reception, milliseconds since 1970-01-01 UTC
    std::uint64_t Sequence = 0;  // increasing over the whole bench, so logs of devices interleave
    // "write" (Data: the bytes exactly as received), "short-write" (a write the short-write
    // fault cut: not received), "clear" (device clear),
    // "control-in" / "control-out" (Data: "bmRequestType bRequest wValue wIndex wLength" in hex,
    // control-out data follows as hex bytes), "open", "close".
    std::string Kind;
    std::string Data;
};

// The static control interface of the bench.
class KVBSimBench
{
public:
    // Replaces the whole bench with the one described by the JSON text (bench-file format).
    // Open sessions on the old devices lose their connection (VI_ERROR_CONN_LOST).
    static void LoadJson(const std::string& json);
    // Same as LoadJson with the contents of a file.
    static void LoadFile(const std::string& path);
    // Applies a bench description to the running bench: devices whose identity (serials,
    // resources, channels, probe array) is unchanged keep their state and sessions and take
    // the new faults, field, plug state and remote-start presses; the others are replaced.
    // This is what happens when the file named by KVBTOOL_SIM_BENCH changes.
    static void UpdateJson(const std::string& json);
    // Back to the default bench (one main unit with a 32-probe KVB8230 array, one remote box).
    static void ResetToDefault();
    // The JSON text of the default bench, a starting point for a test's own bench.
    static std::string DefaultBenchJson();

    // Replaces the faults of a device (JSON object of the bench file's "faults" form; "{}"
    // clears every fault). Fault counters start again.
    static void SetFaults(const std::string& device, const std::string& faultsJson);
    // Replaces the field model of a main unit (JSON object of the "field" form). Values that
    // the object does not name keep their defaults.
    static void SetField(const std::string& device, const std::string& fieldJson);
    // Acquisition (RF pulse) period of a main unit in milliseconds (0 allowed).
    static void SetAcquisitionPeriodMs(const std::string& device, double periodMs);

    // Presses the remote-start button: a main unit latches bit 0x80 in its
    // :STAT:OPER:BIT12 event register; a remote box reports flag 0x2 at its next exchange and
    // its main unit latches the remote start too.
    static void PressRemoteStart(const std::string& device = std::string());
    // Flags that a remote box reports at its next exchange; sticky flags are reported at every
    // exchange until changed.
    static void SetRemoteBoxFlags(const std::string& device, std::uint32_t flags, bool sticky);
    // The last state word a remote box received (0 before any).
    static std::uint32_t RemoteBoxState(const std::string& device = std::string());

    // Unplugs a device (its sessions lose their connection, the search no longer lists it) or
    // plugs it back in (it is found again and can be opened; old sessions stay dead).
    static void Unplug(const std::string& device);
    static void Replug(const std::string& device);
    static bool IsPlugged(const std::string& device);

    // Attaches or detaches the probe array of a main unit: its channel list changes.
    static void SetProbeArrayAttached(const std::string& device, bool attached);

    // Every resource string the bench serves while plugged, in search order.
    static std::vector<std::string> Resources();

    // What a device received, oldest first (the most recent 50000 entries).
    static std::vector<KVBSimLogEntry> CommandLog(const std::string& device = std::string());
    // Only the "write" entries, as text (the bytes of each message).
    static std::vector<std::string> ReceivedMessages(const std::string& device = std::string());
    static void ClearCommandLog(const std::string& device = std::string());

    // The probe array's memory image (what ROUT:MMEM:DATA? returns) and its replacement.
    static std::vector<std::uint8_t> MemoryImage(const std::string& device = std::string());
    static void SetMemoryImage(const std::string& device, const std::vector<std::uint8_t>& image);
    // The main unit's normalization table in RAM (values as the unit holds them, in Hz).
    static std::vector<float> NormalizationTable(const std::string& device = std::string());
    static void SetNormalizationTable(const std::string& device, const std::vector<float>& table);

    // Frequency (MHz) that probe `probe` (1-based) of a main unit sees now, before the
    // probe's own error and the normalization are applied.
    static double TrueFrequencyMHz(const std::string& device, int probe);
    // The frequency (MHz) a probe reads now without noise: true frequency plus the probe's own
    // error plus its normalization value.
    static double ExpectedReadingMHz(const std::string& device, int probe);
};

} // namespace KVBSim

#endif // KVBTOOL_KVBSIMBENCH_H
