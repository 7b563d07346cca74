#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace qv::standin {

struct SignInGuardLimits {
    // Wrong passwords within `window`, past which a sign-in is refused for
    // that account, or from that address, until the oldest has aged out.
    size_t failures_per_account { 10 };
    size_t failures_per_address { 50 };
    std::chrono::seconds window { 900 };
    // Sign-ins one address may have hashing at once.
    size_t at_once_per_address { 4 };
};

// Keeps guessing of passwords slow and cheap to refuse: each sign-in asks
// for a pass before its password is hashed (a hash takes a core a good part
// of a second, by design), and is told when to try again instead once its
// account or its address has met too many wrong passwords lately, or its
// address has too many sign-ins hashing already.
class SignInGuard {
public:
    using Clock = std::chrono::steady_clock;

    explicit SignInGuard(SignInGuardLimits limits)
        : m_limits(limits)
    {
    }

    // Holds one of its address's sign-ins at once while it lives.
    class Pass {
    public:
        Pass(SignInGuard& guard, std::string address);
        Pass(Pass&& other) noexcept;
        Pass(Pass const&) = delete;
        Pass& operator=(Pass const&) = delete;
        Pass& operator=(Pass&&) = delete;
        ~Pass();

    private:
        SignInGuard* m_guard;
        std::string m_address;
    };

    struct Decision {
        std::optional<Pass> pass;
        // Without a pass: the seconds after which a sign-in may be tried again.
        int retry_after_seconds { 0 };
    };
    Decision ask(std::string const& address, std::string const& account, Clock::time_point now = Clock::now());

    // The password was wrong.
    void failed(std::string const& address, std::string const& account, Clock::time_point now = Clock::now());
    // The password was right: the account's wrong ones are forgotten.
    void succeeded(std::string const& account);

private:
    using Failures = std::unordered_map<std::string, std::deque<Clock::time_point>>;

    // With the mutex held: when the key's failures let a sign-in through
    // again (now, when they do already).
    Clock::time_point open_at(Failures& failures, std::string const& key, size_t most, Clock::time_point now);
    void forget_old(Clock::time_point now);

    SignInGuardLimits m_limits;
    std::mutex m_mutex;
    Failures m_accounts;
    Failures m_addresses;
    std::unordered_map<std::string, size_t> m_hashing;
    Clock::time_point m_last_sweep {};
};

} // namespace qv::standin
