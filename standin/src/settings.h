#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::standin {

enum class TestSurface { Disabled, Enabled };

struct Settings {
    int port { 8790 };
    std::string db_path;
    TestSurface test_control { TestSurface::Disabled };
    bool seed_demo { false };
    std::string demo_email { "demo@quorvandelle.test" };
    std::optional<std::string> demo_password;
    int analysis_daily_limit { 50 };
    // The stand-in's own origin as the page knows it (its compiled-in
    // services address), used in the addresses of the checkout and billing
    // pages it hands out.
    std::string public_origin { "http://127.0.0.1:8790" };
    int64_t session_ttl_seconds { 900 };
    // How long a checkout or billing page handed out still works.
    int64_t billing_page_ttl_seconds { 24 * 3600 };
    int64_t refresh_ttl_seconds { 30 * 24 * 3600 };
    // How long a refresh token that was just exchanged still works. A page
    // that reloads while its refresh is in flight never sees the new token,
    // so without this window it would lose the session.
    int64_t refresh_reuse_grace_seconds { 30 };
    size_t bug_report_max_bytes { 10 * 1024 * 1024 };
    // What the anonymous receivers (analytics, bug reports) take within an
    // hour from one site (by its Origin) and from everyone together.
    size_t intake_origin_bytes_per_hour { 64 * 1024 * 1024 };
    size_t intake_total_bytes_per_hour { 256 * 1024 * 1024 };
    size_t upload_max_bytes { 20 * 1024 * 1024 };
    size_t json_max_bytes { 2 * 1024 * 1024 };
    int analysis_step_ms { 300 };
    int password_iterations { 600000 };
    // Requests answered at once, a thread each (a progress stream keeps its
    // thread while it is open); later requests wait for one to end. Open
    // connections between requests, and while their requests arrive, hold
    // no thread.
    int max_connections { 1024 };
    // Of those, what the requests from one client address may hold at once;
    // its later ones wait for one of its own to end, while the other
    // clients' go on.
    int max_connections_per_client { 256 };
    // How long a request may be silent, while its head or body arrives or
    // while its answer waits for the client to read on, before its
    // connection is closed.
    int request_timeout_seconds { 10 };
    // How long a connection may stay open with no request on it: before its
    // first one (a client opens some ahead of time) and between requests
    // once kept alive. The page's clients keep connections they hold unused
    // for up to 60 s (libsoup) and retry a request only on a connection they
    // have used before, so one closed under them as they send is a failed
    // call: this is kept above their limits. A request that begins on it
    // has the request time-out again.
    int idle_connection_seconds { 120 };
    // How long a request head may take in all, from its first line to its
    // end, however steadily its bytes come: the time-outs above count only
    // silence, so a client sending a header line every few seconds would
    // otherwise keep its connection for good. Its first line is bounded by
    // the idle time-out in all (a connection with no request begun on it
    // is closed that long after it went idle, bytes or not).
    int head_timeout_seconds { 15 };
    // What one connection may hold of its request head and of the body
    // bytes not yet handed on; a longer head is answered 431. The library
    // holds it for every open connection, an idle one too (it clears it
    // after each answer), so it is what a connection costs: the page's
    // heads take a few KiB.
    size_t connection_memory_bytes { 16 * 1024 };
    // What the bodies still arriving may hold together, charged with what
    // their buffers hold as their pieces arrive. A body that finds no room
    // is answered 503 with Retry-After.
    size_t waiting_bodies_max_bytes { 256 * 1024 * 1024 };
    // What of that the bodies from one client address may hold: a client
    // that sends many bodies and stops leaves the others room.
    size_t client_bodies_max_bytes { 64 * 1024 * 1024 };
    // A body still arriving must average at least this many bytes a second
    // once the grace has passed since its head was taken (each byte that came
    // buys it 1/rate s more), or it is answered 408 and its connection
    // closed. Without it, clients that send bodies and then hold them, a
    // byte now and then within the request time-out, keep the budget above
    // for as long as they like.
    // Loopback clients send at hundreds of MB/s, and a slow page or a machine
    // five times busier than usual still at MB/s: 256 KiB/s after 10 s slows
    // none of them, and a body that holds its room is let go after at most
    // grace + size / rate (50 s for a 10 MiB report, 90 s for a 20 MiB upload).
    int body_grace_seconds { 10 };
    size_t body_min_bytes_per_second { 256 * 1024 };
    // Progress streams open at once; one more is answered 503.
    int max_streams { 256 };
    // Of those, the most that one signed-in user, or the anonymous visitors
    // from one network address, may hold at once; one more is answered 429.
    // A crowd of visitors then cannot take the streams of signed-in users.
    int max_streams_per_reader { 32 };
    // A stream whose resource has no analysis run ends after this long, so a
    // page that never sends its analyze call does not hold it for ever. It is
    // longer than a page takes between opening a stream and starting the run.
    int stream_idle_seconds { 30 };
    // Sign-ins whose password was wrong, within the window: past this many
    // for one account, or from one client address, a sign-in is answered
    // 429 with Retry-After before its password is hashed. And the sign-ins
    // that one address may have hashing at once; one more is answered 429
    // too (a hash takes a core a good part of a second).
    int sign_in_failures_per_account { 10 };
    int sign_in_failures_per_address { 50 };
    int sign_in_failure_window_seconds { 900 };
    int sign_ins_at_once_per_address { 4 };
};

struct SettingsResult {
    std::optional<Settings> settings;
    std::string error;
    bool show_help { false };
};

using EnvLookup = std::function<std::optional<std::string>(char const*)>;

// Reads the command line first and falls back to the environment, so scripts
// can configure the program either way.
SettingsResult parse_settings(std::vector<std::string> const& args, EnvLookup const& env);

std::string default_db_path(EnvLookup const& env);

extern char const* const kUsage;

} // namespace qv::standin
