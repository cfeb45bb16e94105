#ifndef KVBTOOL_KVBSIMROMIMAGE_H
#define KVBTOOL_KVBSIMROMIMAGE_H

#include "KVBSimBenchConfig.h"

#include <cstdint>
#include <vector>

namespace KVBSim
{

// Builds the memory image that a probe array carries: header (version 1 with the identity,
// or version 2 without), directory of six sections, then text, probe table, search and
// measurement probe lists, normalization and the per-probe physical records; big-endian.
class KVBSimRomImage
{
public:
    static std::vector<std::uint8_t> Build(const KVBSimProbeArrayConfig& probeArray);
};

} // namespace KVBSim

#endif
