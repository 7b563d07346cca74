/*
 * Signs people up and in with an email and a password, and keeps them signed in through
 * database-backed sessions. A sign-in writes a session row and then a refresh token tied to it,
 * and signs a session token that carries the session's id. Verifying a session token needs both a
 * good signature and a session row that is not revoked, so revoking that one row cuts off both
 * kinds of token. The route handlers at the end read the request, ask the sign-in guard where a
 * password is involved, call the matching method and turn its outcome into a JSON reply.
 */
#include "auth.h"

#include "crypto.h"
#include "text.h"

#include <algorithm>
#include <regex>

namespace qv::standin {

namespace {

constexpr char const* kBadCredentials = "Incorrect email or password";

std::string load_or_create_secret(Database& db)
{
    // Looking for the secret and inserting it share one write transaction. The stored value must
    // survive restarts: a new secret would make the session tokens signed with the old one fail
    // their signature check.
    return db.write([](Tx& tx) {
        auto q = tx.query("SELECT value FROM meta WHERE key = 'jwt_secret'");
        if (q.step())
            return q.text(0);
        std::string secret = random_bytes(32);
        // Bound as a blob because random bytes need not be valid text.
        tx.query("INSERT INTO meta (key, value) VALUES ('jwt_secret', ?1)").bind_blob(1, secret).run();
        return secret;
    });
}

} // namespace

// Settings are kept by reference, so they and the database must outlive the service. Each guard
// limit is raised to at least 1 before the cast: a setting of -1 would otherwise turn into an
// enormous size_t, and 0 would reach the guard as a limit of nothing.
AuthService::AuthService(Database& db, Settings const& settings)
    : m_db(db)
    , m_settings(settings)
    , m_secret(load_or_create_secret(db))
    , m_guard(SignInGuardLimits { static_cast<size_t>(std::max(1, settings.sign_in_failures_per_account)),
          static_cast<size_t>(std::max(1, settings.sign_in_failures_per_address)),
          std::chrono::seconds(std::max(1, settings.sign_in_failure_window_seconds)),
          static_cast<size_t>(std::max(1, settings.sign_ins_at_once_per_address)) })
{
}

std::optional<std::string> AuthService::normalize_email(std::string const& email)
{
    static std::regex const pattern(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
    std::string e = email;
    auto not_space = [](unsigned char c) { return !std::isspace(c); };
    e.erase(e.begin(), std::find_if(e.begin(), e.end(), not_space));
    e.erase(std::find_if(e.rbegin(), e.rend(), not_space).base(), e.end());
    if (e.empty() || e.size() > 254 || !std::regex_match(e, pattern))
        return std::nullopt;
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
    return e;
}

// Builds header.payload.signature, where the signature covers the two encoded parts and the dot
// between them. Email and name are there for whoever reads the token; verify_session takes them
// from the database instead.
std::string AuthService::issue_session(AuthUser const& user, std::string const& session_id) const
{
    int64_t now = unix_now();
    Json header = { { "alg", "HS256" }, { "typ", "JWT" } };
    Json payload = { { "sub", user.id }, { "sid", session_id }, { "email", user.email }, { "name", user.name },
        { "iat", now }, { "exp", now + m_settings.session_ttl_seconds } };
    // The payload holds text the user typed. With the replace handler, bytes that are not valid
    // UTF-8 become replacement characters, where the default handler would throw.
    std::string signing_input = base64url_encode(header.dump()) + "."
        + base64url_encode(payload.dump(-1, ' ', false, Json::error_handler_t::replace));
    return signing_input + "." + base64url_encode(hmac_sha256(m_secret, signing_input));
}

// Checks run from cheap to costly: shape, signature, claims, then the database. Any failure gives
// nullopt without telling which check it was.
std::optional<AuthUser> AuthService::verify_session(std::string_view token) const
{
    size_t first = token.find('.');
    if (first == std::string_view::npos)
        return std::nullopt;
    size_t second = token.find('.', first + 1);
    // Exactly two dots are allowed. For "aa.bb.cc", first is 2 and second is 5, so the signed part
    // is "aa.bb" and the payload is the 2 characters from offset 3.
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
        return std::nullopt;
    auto signing_input = token.substr(0, second);
    auto signature = base64url_decode(token.substr(second + 1));
    // The signature is checked over the text as received, before any of it is decoded or parsed,
    // so the JSON parser sees only what was signed with this secret.
    if (!signature || !constant_time_equals(*signature, hmac_sha256(m_secret, signing_input)))
        return std::nullopt;
    auto header_text = base64url_decode(token.substr(0, first));
    auto payload_text = base64url_decode(token.substr(first + 1, second - first - 1));
    if (!header_text || !payload_text)
        return std::nullopt;
    // With exceptions off, bad JSON gives a discarded value, which is not an object. That is why
    // is_object() must come before value(), which throws on anything else.
    Json header = Json::parse(*header_text, nullptr, false);
    Json payload = Json::parse(*payload_text, nullptr, false);
    // Only the one algorithm we sign with is accepted, so a token cannot
    // talk the server into a weaker check.
    if (!header.is_object() || header.value("alg", "") != "HS256" || !payload.is_object())
        return std::nullopt;
    if (!payload.contains("sub") || !payload["sub"].is_string() || !payload.contains("sid")
        || !payload["sid"].is_string() || !payload.contains("exp") || !payload["exp"].is_number_integer())
        return std::nullopt;
    // The expiry second itself is already too late: a token issued at 1000 with a lifetime of 900
    // is last accepted at 1899.
    if (payload["exp"].get<int64_t>() <= unix_now())
        return std::nullopt;
    std::string id = payload["sub"].get<std::string>();
    // A logged-out sign-in ends its session tokens too, not only its
    // refresh chain.
    return m_db.read([&](Tx& tx) -> std::optional<AuthUser> {
        // The join also requires that the session belongs to the user named in the token. Email
        // and name come from the row, so a change there shows without waiting for a new token.
        auto q = tx.query("SELECT u.email, u.name FROM users u JOIN sessions s ON s.user_id = u.id "
                          "WHERE u.id = ?1 AND s.id = ?2 AND s.revoked = 0");
        q.bind(1, id);
        q.bind(2, payload["sid"].get<std::string>());
        if (!q.step())
            return std::nullopt;
        return AuthUser { id, q.text(0), q.text(1) };
    });
}

// Must run before issue_refresh and in the same transaction, since the refresh token row stores
// the id returned here and refresh() finds a token only through its session row.
std::string AuthService::begin_session(Tx& tx, std::string const& user_id)
{
    std::string id = new_id();
    tx.query("INSERT INTO sessions (id, user_id) VALUES (?1, ?2)").bind(1, id).bind(2, user_id).run();
    return id;
}

std::string AuthService::issue_refresh(Tx& tx, std::string const& user_id, std::string const& session_id)
{
    // The plain token exists only in the return value; once lost it cannot be recovered from the
    // row. Its lifetime starts now, so each exchange in refresh() gives the sign-in a full new
    // period.
    std::string token = new_token();
    tx.query("INSERT INTO refresh_tokens (token_hash, user_id, expires_at, session_id) VALUES (?1, ?2, ?3, ?4)")
        .bind_blob(1, sha256(token))
        .bind(2, user_id)
        .bind(3, unix_now() + m_settings.refresh_ttl_seconds)
        .bind(4, session_id)
        .run();
    return token;
}

// A known email means a sign-in, where the name is ignored; an unknown one means a sign-up. The
// name and password rules are checked for sign-ups alone, so tightening them does not lock out
// existing accounts.
AuthOutcome AuthService::sign_up_or_in(
    std::string const& raw_email, std::string const& raw_name, std::string const& password)
{
    auto email = normalize_email(raw_email);
    if (!email)
        return ApiError { 400, "Please enter a valid email address" };

    struct Stored {
        AuthUser user;
        std::string hash, salt, created_at;
        int iterations;
    };
    auto stored = m_db.read([&](Tx& tx) -> std::optional<Stored> {
        auto q = tx.query("SELECT id, name, password_hash, password_salt, password_iterations, created_at FROM users "
                          "WHERE email = ?1");
        q.bind(1, *email);
        if (!q.step())
            return std::nullopt;
        return Stored { { q.text(0), *email, q.text(1) }, q.text(2), q.text(3), q.text(5),
            static_cast<int>(q.integer(4)) };
    });

    if (stored) {
        // Uses the iteration count stored with the account, not the current setting, so changing
        // the setting leaves older passwords working. The slow hash runs between the read and the
        // write, outside both transactions.
        std::string computed = pbkdf2_sha256(password, stored->salt, stored->iterations);
        if (!constant_time_equals(computed, stored->hash))
            return ApiError { 401, kBadCredentials };
        SignInResult result;
        result.user = stored->user;
        result.created_at = stored->created_at;
        // Session and refresh token are written together, so a failure cannot leave one without
        // the other.
        m_db.write([&](Tx& tx) {
            result.session_id = begin_session(tx, stored->user.id);
            result.refresh_jwt = issue_refresh(tx, stored->user.id, result.session_id);
        });
        result.session_jwt = issue_session(result.user, result.session_id);
        return result;
    }

    std::string name = raw_name;
    // A name of blanks alone is handled without a special case: the first erase gets npos and
    // clears the string, and the second then gets npos + 1, which is 0, and erases nothing. The
    // empty result is refused below.
    name.erase(0, name.find_first_not_of(" \t\r\n"));
    name.erase(name.find_last_not_of(" \t\r\n") + 1);
    if (name.empty())
        return ApiError { 400, "Name is required" };
    if (utf8_length(name) > 200)
        return ApiError { 400, "Name is too long" };
    if (utf8_length(password) < 8)
        return ApiError { 400, "Password must be at least 8 characters" };

    std::string salt = random_bytes(16);
    std::string hash = pbkdf2_sha256(password, salt, m_settings.password_iterations);
    SignInResult result;
    result.first_seen = true;
    result.created_at = iso_now();
    result.user = AuthUser { new_id(), *email, name };
    bool inserted = m_db.write([&](Tx& tx) {
        tx.query("INSERT OR IGNORE INTO users (id, email, name, password_hash, password_salt, password_iterations, "
                 "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
            .bind(1, result.user.id)
            .bind(2, *email)
            .bind(3, name)
            .bind_blob(4, hash)
            .bind_blob(5, salt)
            .bind(6, m_settings.password_iterations)
            .bind(7, result.created_at)
            .run();
        // Read straight after the insert, before begin_session's own insert changes the count.
        // Zero means the row was ignored, and returning here leaves no session for a user id that
        // was never stored.
        if (tx.changes() == 0)
            return false;
        result.session_id = begin_session(tx, result.user.id);
        result.refresh_jwt = issue_refresh(tx, result.user.id, result.session_id);
        return true;
    });
    // Two first sign-ins for the same address raced; the other one created
    // the account, so this one is an ordinary sign-in.
    if (!inserted)
        return sign_up_or_in(raw_email, raw_name, password);
    result.session_jwt = issue_session(result.user, result.session_id);
    return result;
}

AuthOutcome AuthService::refresh(std::string const& refresh_token)
{
    // Checking the old token, marking it spent and adding its successor happen in one write
    // transaction, so no other write comes between the check and the mark.
    auto outcome = m_db.write([&](Tx& tx) -> AuthOutcome {
        auto q = tx.query("SELECT t.user_id, t.expires_at, t.revoked, u.email, u.name, u.created_at, t.spent_at, "
                          "s.id, s.revoked FROM refresh_tokens t JOIN users u ON u.id = t.user_id "
                          "JOIN sessions s ON s.id = t.session_id WHERE t.token_hash = ?1");
        q.bind_blob(1, sha256(refresh_token));
        // step() has to come first, as the columns can be read only once there is a row. An
        // unknown, revoked or expired token and a revoked session all get the same answer.
        if (!q.step() || q.integer(2) != 0 || q.integer(8) != 0 || q.integer(1) <= unix_now())
            return ApiError { 401, "Session expired" };
        // Refresh tokens rotate: once exchanged, a token works only for a
        // short grace period, long enough for a reload that raced the
        // exchange to pick the session up again.
        if (!q.is_null(6) && unix_now() - q.integer(6) >= m_settings.refresh_reuse_grace_seconds)
            return ApiError { 401, "Session expired" };
        SignInResult result;
        result.user = AuthUser { q.text(0), q.text(3), q.text(4) };
        result.created_at = q.text(5);
        result.session_id = q.text(7);
        // COALESCE keeps the time of the first exchange. Writing the current time on each use
        // would let a spent token extend its own grace without end.
        tx.query("UPDATE refresh_tokens SET spent_at = COALESCE(spent_at, ?2) WHERE token_hash = ?1")
            .bind_blob(1, sha256(refresh_token))
            .bind(2, unix_now())
            .run();
        result.refresh_jwt = issue_refresh(tx, result.user.id, result.session_id);
        return result;
    });
    // An error has no SignInResult, so it passes through unchanged. The session token needs no
    // database work and is signed after the transaction.
    if (auto* ok = std::get_if<SignInResult>(&outcome))
        ok->session_jwt = issue_session(ok->user, ok->session_id);
    return outcome;
}

void AuthService::logout(std::string const& refresh_token)
{
    m_db.write([&](Tx& tx) {
        // Logging out ends the whole chain of this sign-in: the tokens this
        // one replaced, those issued beside it inside the reuse grace, and
        // the session tokens (checked against the session on every call).
        tx.query("UPDATE sessions SET revoked = 1 WHERE id = (SELECT session_id FROM refresh_tokens WHERE "
                 "token_hash = ?1)")
            .bind_blob(1, sha256(refresh_token))
            .run();
        tx.query("UPDATE refresh_tokens SET revoked = 1 WHERE session_id = (SELECT session_id FROM refresh_tokens "
                 "WHERE token_hash = ?1)")
            .bind_blob(1, sha256(refresh_token))
            .run();
    });
}

Json AuthService::user_json(AuthUser const& user, std::string const& created_at) const
{
    return { { "userId", user.id }, { "email", user.email }, { "name", user.name }, { "createdTime", created_at } };
}

Reply AuthService::answer(AuthOutcome const& outcome) const
{
    if (auto* e = std::get_if<ApiError>(&outcome))
        return Reply::json({ { "error", e->message } }, e->status);
    // The variant has two alternatives and the error was handled above, so this get cannot throw.
    auto const& r = std::get<SignInResult>(outcome);
    return Reply::json({ { "sessionJwt", r.session_jwt }, { "refreshJwt", r.refresh_jwt },
        { "user", user_json(r.user, r.created_at) }, { "firstSeen", r.first_seen } });
}

namespace {

Reply auth_error(ApiError const& e)
{
    return Reply::json({ { "error", e.message } }, e.status);
}

// The refresh token a refresh or logout call names; a missing or mistyped
// one answers `bad_token` when given.
Result<std::string> read_refresh_token(RequestContext const& ctx, std::optional<ApiError> const& bad_token)
{
    auto body = read_body(ctx);
    if (!body)
        return body.error();
    Fields f(*body);
    auto token = f.string("refreshJwt", Required::Yes, 200);
    // The substitute replaces only a bad field. A body that could not be read has already returned
    // its own error.
    if (f.error())
        return bad_token.value_or(*f.error());
    return *token;
}

} // namespace

Reply AuthService::sign_up_or_in_call(RequestContext& ctx)
{
    auto body = read_body(ctx);
    if (!body)
        return auth_error(body.error());
    Fields f(*body);
    // All three fields are optional here; a missing one becomes an empty string and sign_up_or_in
    // decides on the answer.
    auto email = f.string("email", Required::No, 320);
    auto name = f.text("name", Required::No, 400, TextLines::One);
    auto password = f.string("password", Required::No, 1024);
    if (f.error())
        return auth_error(*f.error());
    // Each sign-in hashes its password: guessing is slowed per account and
    // per address before the hash, and so is a flood of sign-ins at once.
    std::string const account = normalize_email(email.value_or("")).value_or("");
    std::string const& address = ctx.request().remote_addr;
    // The guard is asked with the normalized email, so changing case or adding blanks around it
    // does not start a new count for the same account.
    auto decision = m_guard.ask(address, account);
    if (!decision.pass) {
        auto const seconds = std::to_string(decision.retry_after_seconds);
        ctx.response().set_header("Retry-After", seconds);
        return auth_error(ApiError { 429, "Too many sign-in attempts. Try again in " + seconds + " seconds." });
    }
    auto outcome = sign_up_or_in(email.value_or(""), name.value_or(""), password.value_or(""));
    // Only a wrong password counts as a failure. A 400, such as a short password at sign-up, is
    // neither failure nor success and leaves the counts as they are.
    if (auto const* e = std::get_if<ApiError>(&outcome); e && e->status == 401)
        m_guard.failed(address, account);
    else if (!e)
        m_guard.succeeded(account);
    return answer(outcome);
}

Reply AuthService::refresh_call(RequestContext& ctx)
{
    // A missing or mistyped token gets the same 401 as an expired one, so a client needs one path
    // back to signing in.
    auto token = read_refresh_token(ctx, ApiError { 401, "Session expired" });
    if (!token)
        return auth_error(token.error());
    return answer(refresh(*token));
}

Reply AuthService::me_call(RequestContext& ctx)
{
    // The signed-in user carries no creation time, so it is read here; if the row is gone, the
    // reply holds an empty string.
    std::string created = m_db.read([&](Tx& tx) {
        auto q = tx.query("SELECT created_at FROM users WHERE id = ?1");
        q.bind(1, ctx.user().id);
        return q.step() ? q.text(0) : std::string();
    });
    return Reply::json({ { "user", user_json(ctx.user(), created) } });
}

Reply AuthService::logout_call(RequestContext& ctx)
{
    // Without a substitute error, a missing token is reported as the field error it is.
    auto token = read_refresh_token(ctx, std::nullopt);
    if (!token)
        return auth_error(token.error());
    logout(*token);
    return Reply::json({ { "ok", true } });
}

void AuthService::register_routes(Router& router)
{
    // Binds a member function to this object as a route handler. The handlers keep the pointer, so
    // the service must outlive their use by the router.
    auto call = [this](Reply (AuthService::*handler)(RequestContext&)) -> Handler {
        return [this, handler](RequestContext& ctx) { return (this->*handler)(ctx); };
    };
    // Refresh and logout are public because the refresh token in the body is their proof; they
    // must work after the session token has expired.
    router.add_all({
        { "POST", "/auth/sign-up-or-in", Access::Public, call(&AuthService::sign_up_or_in_call) },
        { "POST", "/auth/refresh", Access::Public, call(&AuthService::refresh_call) },
        { "GET", "/auth/me", Access::SignedIn, call(&AuthService::me_call) },
        { "POST", "/auth/logout", Access::Public, call(&AuthService::logout_call) },
    });
}

} // namespace qv::standin
