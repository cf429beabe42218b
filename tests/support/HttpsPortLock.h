#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace orvento::test {

// HTTPS is chosen only for the port text "4567", so the stand-in must listen on that very port.
// It does so on the IPv6 loopback, and test processes running in parallel take turns through
// this lock.
class HttpsPortLock {
public:
    HttpsPortLock()
    {
        m_fd = ::open("/tmp/orvento-test-ipv6-loopback-4567.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX) != 0)
            throw std::runtime_error("cannot take the lock for port 4567");
    }
    ~HttpsPortLock() { ::close(m_fd); }
    HttpsPortLock(const HttpsPortLock&) = delete;
    HttpsPortLock& operator=(const HttpsPortLock&) = delete;

    // yazarkasa-sim arguments for HTTPS on [::1]:4567 (its plain listener on a free port there).
    static std::vector<std::string> SimArguments() { return { "--bind", "::1", "--https-port", "4567" }; }

private:
    int m_fd = -1;
};

} // namespace orvento::test
