// Fuzzes the simulated main unit's SCPI parser: arbitrary bytes are written as one program
// message through the VISA interface and every reply is read back. Only crashes, hangs and
// sanitizer reports count; what the unit answers is not checked.
#include <KVBSimBench.h>
#include <visa.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
const char* const kUnit = "USB0::0x7E51::0x1C8E::73100042::INSTR";

ViSession g_rm = VI_NULL;
ViSession g_unit = VI_NULL;
int g_runs = 0;

void OpenUnit()
{
    if (g_unit != VI_NULL)
        viClose(g_unit);
    g_unit = VI_NULL;
    if (viOpen(g_rm, kUnit, VI_NULL, 1000, &g_unit) < VI_SUCCESS)
        std::abort();
    // A reply either is there at once or never comes: waiting would only slow the run down.
    viSetAttribute(g_unit, VI_ATTR_TMO_VALUE, 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (viOpenDefaultRM(&g_rm) < VI_SUCCESS)
        std::abort();
    // No acquisitions running behind the parser's back: each input sees the same idle unit.
    KVBSim::KVBSimBench::SetAcquisitionPeriodMs(kUnit, 1000000);
    OpenUnit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A message may have reset the unit, switched a run on or changed the memory image; start
    // from a fresh bench now and then so the state does not drift too far.
    if (++g_runs % 500 == 0)
    {
        KVBSim::KVBSimBench::ResetToDefault();
        KVBSim::KVBSimBench::SetAcquisitionPeriodMs(kUnit, 1000000);
        OpenUnit();
    }
    ViUInt32 written = 0;
    viWrite(g_unit, data, static_cast<ViUInt32>(size), &written);
    static ViByte reply[4096];
    for (int i = 0; i < 64; ++i)
    {
        ViUInt32 read = 0;
        const ViStatus status = viRead(g_unit, reply, sizeof reply, &read);
        if (status != VI_SUCCESS_MAX_CNT)
            break;
    }
    ViUInt16 stb = 0;
    viReadSTB(g_unit, &stb);
    viClear(g_unit);
    KVBSim::KVBSimBench::ClearCommandLog(kUnit);
    return 0;
}
