/*
 * Counts recent wrong passwords per account and per address, and the sign-ins each address has
 * under way, all under one mutex. ask() drops aged entries, then answers a wait or hands out a
 * Pass that holds one of the address's places until it is destroyed. The outcome comes back
 * through failed(), which adds to both counts, or succeeded(), which clears the account's.
 */
#include "sign_in_guard.h"

#include <algorithm>
#include <utility>

namespace qv::standin {

SignInGuard::Pass::Pass(SignInGuard& guard, std::string address)
    : m_guard(&guard)
    , m_address(std::move(address))
{
}

// Nulls the source's guard, so that its destructor neither frees the place a second time nor locks
// the mutex, which ask() still holds when it moves the new pass into its answer.
SignInGuard::Pass::Pass(Pass&& other) noexcept
    : m_guard(std::exchange(other.m_guard, nullptr))
    , m_address(std::move(other.m_address))
{
}

SignInGuard::Pass::~Pass()
{
    if (!m_guard)
        return;
    std::lock_guard lock(m_guard->m_mutex);
    auto hashing = m_guard->m_hashing.find(m_address);
    if (hashing != m_guard->m_hashing.end() && --hashing->second == 0)
        m_guard->m_hashing.erase(hashing);
}

SignInGuard::Clock::time_point SignInGuard::open_at(
    Failures& failures, std::string const& key, size_t most, Clock::time_point now)
{
    auto known = failures.find(key);
    if (known == failures.end())
        return now;
    auto& times = known->second;
    while (!times.empty() && times.front() + m_limits.window <= now)
        times.pop_front();
    if (times.empty()) {
        failures.erase(known);
        return now;
    }
    // Times run from oldest to newest. With a most of 10 and 10 times kept, the index below is 0:
    // once that one ages out, 9 remain and a sign-in passes.
    if (times.size() < most)
        return now;
    // The one whose ageing out brings the count below the most.
    return times[times.size() - most] + m_limits.window;
}

void SignInGuard::forget_old(Clock::time_point now)
{
    if (now - m_last_sweep < m_limits.window)
        return;
    m_last_sweep = now;
    for (auto* failures : { &m_accounts, &m_addresses }) {
        std::erase_if(*failures,
            [&](auto const& entry) { return entry.second.empty() || entry.second.back() + m_limits.window <= now; });
    }
}

SignInGuard::Decision SignInGuard::ask(std::string const& address, std::string const& account, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    forget_old(now);
    auto const open = std::max(open_at(m_accounts, account, m_limits.failures_per_account, now),
        open_at(m_addresses, address, m_limits.failures_per_address, now));
    if (open > now) {
        // Rounded up, so that a retry after the told seconds isn't early: 1.2 s left is answered
        // as 2.
        auto const wait = std::chrono::ceil<std::chrono::seconds>(open - now);
        return { std::nullopt, static_cast<int>(std::max<std::chrono::seconds::rep>(1, wait.count())) };
    }
    auto& hashing = m_hashing[address];
    if (hashing >= m_limits.at_once_per_address)
        return { std::nullopt, 1 };
    ++hashing;
    return { Pass(*this, address), 0 };
}

void SignInGuard::failed(std::string const& address, std::string const& account, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    // Kept to the most that counts, so a key holds little however often it
    // is tried.
    auto note = [&](Failures& failures, std::string const& key, size_t most) {
        auto& times = failures[key];
        times.push_back(now);
        while (times.size() > std::max<size_t>(1, most))
            times.pop_front();
    };
    note(m_accounts, account, m_limits.failures_per_account);
    note(m_addresses, address, m_limits.failures_per_address);
}

void SignInGuard::succeeded(std::string const& account)
{
    std::lock_guard lock(m_mutex);
    m_accounts.erase(account);
}

} // namespace qv::standin
