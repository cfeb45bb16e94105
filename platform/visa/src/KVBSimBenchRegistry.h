#ifndef KVBTOOL_KVBSIMBENCHREGISTRY_H
#define KVBTOOL_KVBSIMBENCHREGISTRY_H

#include "KVBSimBenchConfig.h"
#include "KVBSimMainUnit.h"
#include "KVBSimRemoteBox.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace KVBSim
{

// The running bench of the process: its devices, loaded from the file named by
// KVBTOOL_SIM_BENCH (reloaded when the file changes) or the default bench. Thread-safe; its
// mutex is taken before any device mutex, never after.
class KVBSimBenchRegistry
{
public:
    static KVBSimBenchRegistry& Instance();

    // Where the bench came from, for the library's start-up line.
    std::string Origin();

    void Load(const KVBSimBenchConfig& config);
    void Update(const KVBSimBenchConfig& config);

    // Every device in search order (main units first).
    std::vector<std::shared_ptr<KVBSimDevice>> Devices();
    // The plugged device serving a resource string (compared by expanded name) or alias.
    std::shared_ptr<KVBSimDevice> FindByResource(const std::string& expandedKey, const std::string& alias);

    // Devices named as the control API names them; throw std::invalid_argument when unknown.
    std::shared_ptr<KVBSimDevice> Device(const std::string& name);
    std::shared_ptr<KVBSimMainUnit> MainUnit(const std::string& name);
    std::shared_ptr<KVBSimRemoteBox> RemoteBox(const std::string& name);

    void PressRemoteStart(const std::string& name);

    // Reloads the bench file when it changed; cheap, checks the file at most every 200 ms.
    void CheckFile();

private:
    KVBSimBenchRegistry();
    void l_Load(const KVBSimBenchConfig& config);
    void l_Press(const std::shared_ptr<KVBSimMainUnit>& unit, const std::shared_ptr<KVBSimRemoteBox>& box);
    std::shared_ptr<KVBSimMainUnit> l_UnitOfBox(const KVBSimRemoteBox& box);
    bool l_FileStamp(std::string& stamp);

    std::mutex m_mutex;
    std::vector<std::shared_ptr<KVBSimMainUnit>> m_units;
    std::vector<std::shared_ptr<KVBSimRemoteBox>> m_boxes;
    std::string m_origin;
    std::string m_file;
    std::string m_fileStamp;
    std::atomic<long long> m_nextFileCheck{0};
};

} // namespace KVBSim

#endif
