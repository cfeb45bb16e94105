// The instrument manager in a process whose VISA library cannot be loaded (KVBTOOL_VISA_LIBRARY
// names a missing one): every resource search fails for as long as the process runs.
#include "CManagerOnBench.h"

#include <string>

namespace {

const std::string kSearchFailure = "Could not look for resources : ";

class ManagerWithoutVisa : public CManagerOnBench
{
};

TEST_F(ManagerWithoutVisa, LastingSearchFailureReachesTheUserInterfaceOnce)
{
    m_Manager = std::make_unique<VQL::CKVBManager>(m_Catalog, m_DefaultScript, m_ScriptFolder);
    m_Manager->SyncControls();
    m_Manager->SyncObservers();
    m_Manager->Subscribe();
    EXPECT_FALSE(m_Manager->Operate());
    // Six scans, 200 ms apart: the user interface hears of the failure once, not five times a
    // second, and gets the empty instrument list once.
    ASSERT_TRUE(m_Logs.WaitFor([&](const auto&) { return Logs("VQL::CKVBController::l_ScanResources") >= 6; }));
    m_Manager->Stop();
    const auto failures = m_Errors.CountIf([](const sError& e) { return e.Message.rfind(kSearchFailure, 0) == 0; });
    EXPECT_EQ(failures, 1u);
    ASSERT_EQ(m_Lists.Count(), 1u);
    EXPECT_TRUE(m_Lists.Values().front().empty());
    for (const sError& error : m_Errors.Values())
    {
        if (error.Message.rfind(kSearchFailure, 0) == 0)
        {
            EXPECT_EQ(error.Code, -2);
        }
    }
}

} // namespace
