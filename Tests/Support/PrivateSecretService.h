#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace corvelle::testing {

// A private D-Bus session bus, and optionally a keyring daemon serving the Secret Service
// on it, with every file they write under `root`. Nothing of the user's session is
// reached: the bus activates no services. Both daemons are stopped on destruction.
class PrivateSecretService {
public:
    enum class Keyring { running, absent };

    PrivateSecretService(const std::filesystem::path& root, Keyring keyring);
    // A keyring daemon on a bus that already runs (a private desktop's); its files under root.
    PrivateSecretService(const std::filesystem::path& root, const std::string& busAddress);
    ~PrivateSecretService();
    PrivateSecretService(const PrivateSecretService&) = delete;
    PrivateSecretService& operator=(const PrivateSecretService&) = delete;

    // Empty when everything started; otherwise what failed.
    const std::string& failure() const { return failure_; }
    // What a client needs: the bus address, HOME and the XDG folders under root.
    const std::vector<std::pair<std::string, std::string>>& environment() const { return environment_; }
    // Puts environment() into this process and removes the desktop hints that would
    // steer a client to another keyring. Only for a process that has not used D-Bus yet.
    void applyEnvironment() const;

private:
    void prepare(const std::filesystem::path& root);
    void startKeyring();
    pid_t secretServicePid() const;

    std::string failure_;
    std::vector<std::pair<std::string, std::string>> environment_;
    pid_t busPid_ = 0;
    bool keyringStarted_ = false;
    pid_t keyringPid_ = 0;
};

// The configuration of a private session bus listening on `socket`. It activates no services:
// nothing of the user's session is ever started on it.
std::string privateBusConfig(const std::filesystem::path& socket);

// Runs a program to its end with the given environment and standard input; gives its exit
// status (-1 when it could not run) and its standard output.
int runProgram(const std::vector<std::string>& argv,
               const std::vector<std::pair<std::string, std::string>>& env, const std::string& input,
               std::string* output);

// Whether any file under `root` holds `bytes`.
bool anyFileContains(const std::filesystem::path& root, const std::string& bytes);

} // namespace corvelle::testing
