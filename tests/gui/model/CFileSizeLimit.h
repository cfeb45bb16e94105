#pragma once

#include <csignal>
#include <sys/resource.h>

// While alive, no file of this process can grow beyond the given size (RLIMIT_FSIZE): a write
// past it fails with EFBIG the way a write on a full disk fails with ENOSPC, without a mount or
// special rights. SIGXFSZ is ignored so that the failing write returns its error. Lowering the
// soft limit is always allowed; the destructor restores it. One at a time.
class CFileSizeLimit
{
public:
    explicit CFileSizeLimit(long long bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &m_Previous) != 0)
            return;
        rlimit limited = m_Previous;
        limited.rlim_cur = static_cast<rlim_t>(bytes);
        m_Active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~CFileSizeLimit() { lift(); }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

    bool isActive() const { return m_Active; }
    void lift()
    {
        if (m_Active)
            setrlimit(RLIMIT_FSIZE, &m_Previous);
        m_Active = false;
    }

private:
    rlimit m_Previous{};
    bool m_Active = false;
};
