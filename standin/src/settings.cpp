/*
 * Turns the environment and the command line into one Settings value, an error text or a request
 * for help. The environment is read first and the options after it, so an option replaces the
 * value from its variable. Numbers and origins are checked as they are read, and the first bad
 * argument ends the parse. The rules that join two settings run after the last argument, because
 * options may come in any order.
 */
#include "settings.h"

#include "db.h"
#include "text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

namespace qv::standin {

// The defaults in this text are typed by hand, while the ones that take effect are the member
// initialisers of Settings, so a change to one needs the same change to the other. Some
// initialisers are written as products: 10 * 1024 * 1024 there is 10485760 here, and 24 * 3600 is
// 86400.
char const* const kUsage = R"(Usage: qv-standin [options]
  --port N                    port on 127.0.0.1 (QV_STANDIN_PORT, default 8790; 0 picks a free one)
  --db PATH                   database file (QV_STANDIN_DB)
  --test-control              enable the /__test/ control surface
  --seed-demo                 create the demo account and its spaces
  --demo-email ADDRESS        demo account address (default demo@quorvandelle.test)
  --demo-password TEXT        demo account password (QV_DEMO_PASSWORD; required with --seed-demo)
  --analysis-daily-limit N    automatic analyses per user and day (default 50)
  --app-origin ORIGIN         accepted and ignored: the billing pages end on their own page
  --public-origin ORIGIN      own origin in billing page addresses (default http://127.0.0.1:8790)
  --session-ttl SECONDS       lifetime of a session token (default 900)
  --billing-page-ttl SECONDS  lifetime of a checkout or billing page (default 86400)
  --bug-report-max-bytes N    largest accepted bug report (default 10485760)
  --intake-origin-bytes N     analytics and bug reports taken per hour from one site (default 67108864)
  --intake-total-bytes N      analytics and bug reports taken per hour in all (default 268435456)
  --upload-max-bytes N        largest accepted file upload (default 20971520)
  --analysis-step-ms N        pause between analysis progress messages (default 300)
  --password-iterations N     PBKDF2 iterations for new passwords (default 600000)
  --max-connections N         requests answered at once, a thread each (default 1024)
  --waiting-bodies-max-bytes N  request bodies still arriving, held together (default 268435456)
  --max-connections-per-client N  of the requests answered at once, those of one address (default 256)
  --client-bodies-max-bytes N  of the bodies still arriving, what one address's bodies hold (default 67108864)
  --request-timeout SECONDS   a request silent this long while it arrives or is answered ends (default 10)
  --idle-timeout SECONDS      a connection with no request on it this long ends (default 120)
  --head-timeout SECONDS      a request head not whole this long after its first line ends (default 15)
  --body-min-rate N           bytes a second a body must average after its grace (default 262144)
  --body-grace SECONDS        time a body has before the minimum rate counts (default 10)
  --max-streams N             progress streams open at once (default 256)
  --max-streams-per-reader N  of those, open at once for one user or one visitor's address (default 32)
  --stream-idle-seconds N     a stream with no analysis run ends after this long (default 30)
)";

namespace {

// Accepts text only when the whole of it is one number in T's range and not below min_value. out
// is written on success alone, so a failed parse leaves it as it was. A maximum is left to the
// caller, as the port checks do with 65535.
template <typename T> bool parse_number(std::string const& text, T& out, T min_value)
{
    T value {};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars skips no blanks and takes no leading plus sign, and it stops at the first
    // character that doesn't fit: for "80x" it reads 80 and end points at the x, which the second
    // test refuses. Empty text and a number too large for T give an error code. For an unsigned T
    // a minus sign is refused as well.
    if (ec != std::errc() || end != text.data() + text.size() || value < min_value)
        return false;
    out = value;
    return true;
}

// "http://host[:port]" or "https://host[:port]": a scheme, a host of
// letters, digits, dots and hyphens, an optional port, and nothing after.
bool is_http_origin(std::string const& text)
{
    std::string_view rest = text;
    for (std::string_view scheme : { "http://", "https://" }) {
        if (rest.substr(0, scheme.size()) == scheme) {
            rest.remove_prefix(scheme.size());
            break;
        }
    }
    // An unchanged size means that no scheme was removed; an empty rest is the bare scheme.
    if (rest.size() == text.size() || rest.empty())
        return false;
    size_t colon = rest.find(':');
    std::string_view host = rest.substr(0, colon);
    // The slash, the question mark and the at sign aren't in the allowed set, so a path, a query
    // or a user name fails here. The parameter is unsigned char because isalnum is undefined for
    // negative values.
    bool host_ok = !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '.' || c == '-';
    });
    if (!host_ok)
        return false;
    if (colon == std::string_view::npos)
        return true;
    std::string port(rest.substr(colon + 1));
    int number = 0;
    // After a colon a port from 1 to 65535 must follow; an empty one is refused, and so is "80/",
    // because parse_number doesn't accept the slash.
    return !port.empty() && parse_number(port, number, 1) && number <= 65535;
}

} // namespace

// Takes the first base folder that is set and not empty: XDG_DATA_HOME, then HOME with
// /.local/share added, then the current folder. Only the path is built here; no folder is created.
std::string default_db_path(EnvLookup const& env)
{
    std::string base;
    if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty())
        base = *xdg;
    else if (auto home = env("HOME"); home && !home->empty())
        base = *home + std::string("/.local/share");
    else
        base = ".";
    base.append("/").append(kDataFolderName).append("/standin.db");
    return base;
}

SettingsResult parse_settings(std::vector<std::string> const& args, EnvLookup const& env)
{
    Settings s;
    s.db_path = default_db_path(env);
    // An empty variable counts as unset here and below, so it can't blank out a default.
    if (auto v = env("QV_STANDIN_DB"); v && !v->empty())
        s.db_path = *v;
    // This check runs before the options are looked at, so a malformed port variable ends the
    // parse even when --port is given too.
    if (auto v = env("QV_STANDIN_PORT"); v && !v->empty()) {
        if (!parse_number(*v, s.port, 0) || s.port > 65535)
            return { std::nullopt, "QV_STANDIN_PORT must be a port number" };
    }
    if (auto v = env("QV_DEMO_PASSWORD"); v && !v->empty())
        s.demo_password = *v;

    for (size_t i = 0; i < args.size(); ++i) {
        std::string const& arg = args[i];
        // Takes the next argument as the option's value, whatever it looks like, and moves i past
        // it, so the loop doesn't read it as an option. At the end of the list it answers false
        // and the caller reports what is needed.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string v;
        // arg still refers to the option's own element after value() has moved i, so the message
        // names the option and not its value.
        auto bad = [&](char const* what) { return SettingsResult { std::nullopt, arg + " " + what }; };
        // Help returns with neither settings nor an error text, so a caller has to look at
        // show_help before it treats empty settings as a failure. Arguments after it aren't read.
        if (arg == "--help" || arg == "-h") {
            SettingsResult r;
            r.show_help = true;
            return r;
        } else if (arg == "--test-control") {
            s.test_control = TestSurface::Enabled;
        } else if (arg == "--seed-demo") {
            s.seed_demo = true;
        } else if (arg == "--port") {
            if (!value(v) || !parse_number(v, s.port, 0) || s.port > 65535)
                return bad("needs a port number");
        } else if (arg == "--db") {
            if (!value(v) || v.empty())
                return bad("needs a path");
            s.db_path = v;
        } else if (arg == "--demo-email") {
            if (!value(v) || v.empty())
                return bad("needs an address");
            s.demo_email = v;
        } else if (arg == "--demo-password") {
            if (!value(v) || v.empty())
                return bad("needs a value");
            s.demo_password = v;
        } else if (arg == "--app-origin" || arg == "--public-origin") {
            if (!value(v) || !is_http_origin(v))
                return bad("needs an http or https origin without a path");
            // The app's origin is no longer used; the option stays so that
            // older launch commands keep working.
            if (arg == "--public-origin")
                s.public_origin = v;
        } else if (arg == "--analysis-daily-limit") {
            if (!value(v) || !parse_number(v, s.analysis_daily_limit, 0))
                return bad("needs a number");
        } else if (arg == "--session-ttl") {
            // The type is spelled out for the int64_t and size_t settings because T would
            // otherwise be deduced from both the member and the int literal, which disagree. Plain
            // int settings need no such help.
            if (!value(v) || !parse_number<int64_t>(v, s.session_ttl_seconds, 1))
                return bad("needs a number of seconds");
        } else if (arg == "--billing-page-ttl") {
            if (!value(v) || !parse_number<int64_t>(v, s.billing_page_ttl_seconds, 1))
                return bad("needs a number of seconds");
        } else if (arg == "--bug-report-max-bytes") {
            if (!value(v) || !parse_number<size_t>(v, s.bug_report_max_bytes, 1))
                return bad("needs a number of bytes");
        } else if (arg == "--intake-origin-bytes") {
            if (!value(v) || !parse_number<size_t>(v, s.intake_origin_bytes_per_hour, 1))
                return bad("needs a number of bytes");
        } else if (arg == "--intake-total-bytes") {
            if (!value(v) || !parse_number<size_t>(v, s.intake_total_bytes_per_hour, 1))
                return bad("needs a number of bytes");
        } else if (arg == "--waiting-bodies-max-bytes") {
            if (!value(v) || !parse_number<size_t>(v, s.waiting_bodies_max_bytes, 1))
                return bad("needs a number of bytes");
        } else if (arg == "--request-timeout") {
            if (!value(v) || !parse_number(v, s.request_timeout_seconds, 1))
                return bad("needs a number of seconds");
        } else if (arg == "--idle-timeout") {
            if (!value(v) || !parse_number(v, s.idle_connection_seconds, 1))
                return bad("needs a number of seconds");
        } else if (arg == "--head-timeout") {
            if (!value(v) || !parse_number(v, s.head_timeout_seconds, 1))
                return bad("needs a number of seconds");
        } else if (arg == "--body-min-rate") {
            if (!value(v) || !parse_number<size_t>(v, s.body_min_bytes_per_second, 1))
                return bad("needs a number of bytes a second");
        } else if (arg == "--body-grace") {
            if (!value(v) || !parse_number(v, s.body_grace_seconds, 0))
                return bad("needs a number of seconds");
        } else if (arg == "--upload-max-bytes") {
            if (!value(v) || !parse_number<size_t>(v, s.upload_max_bytes, 1))
                return bad("needs a number of bytes");
        } else if (arg == "--analysis-step-ms") {
            if (!value(v) || !parse_number(v, s.analysis_step_ms, 0))
                return bad("needs a number of milliseconds");
        } else if (arg == "--password-iterations") {
            if (!value(v) || !parse_number(v, s.password_iterations, 1000))
                return bad("needs a number of at least 1000");
        } else if (arg == "--max-connections") {
            if (!value(v) || !parse_number(v, s.max_connections, 16))
                return bad("needs a number of at least 16");
        } else if (arg == "--max-connections-per-client") {
            if (!value(v) || !parse_number(v, s.max_connections_per_client, 1))
                return bad("needs a number of at least 1");
        } else if (arg == "--client-bodies-max-bytes") {
            if (!value(v) || !parse_number<size_t>(v, s.client_bodies_max_bytes, 1))
                return bad("needs a number of bytes");
        } else if (arg == "--max-streams") {
            if (!value(v) || !parse_number(v, s.max_streams, 1))
                return bad("needs a number of at least 1");
        } else if (arg == "--max-streams-per-reader") {
            if (!value(v) || !parse_number(v, s.max_streams_per_reader, 1))
                return bad("needs a number of at least 1");
        } else if (arg == "--stream-idle-seconds") {
            if (!value(v) || !parse_number(v, s.stream_idle_seconds, 1))
                return bad("needs a number of seconds");
        } else {
            return { std::nullopt, "unknown option " + arg };
        }
    }
    // An open stream keeps its thread, so streams must not be able to take every one. The test is
    // on the final values: --max-connections 256 alone is refused, since the default of 256
    // streams isn't below it.
    if (s.max_streams >= s.max_connections)
        return { std::nullopt, "--max-streams must be below --max-connections" };
    if (s.seed_demo && !s.demo_password)
        return { std::nullopt, "--seed-demo needs --demo-password or QV_DEMO_PASSWORD" };
    // Runs after the test above, which guarantees that demo_password holds a value to dereference.
    // Without --seed-demo the password's length isn't checked.
    if (s.seed_demo && utf8_length(*s.demo_password) < 8)
        return { std::nullopt, "the demo password must be at least 8 characters" };
    return { s, {} };
}

} // namespace qv::standin
