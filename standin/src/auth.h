#pragma once

#include "db.h"
#include "http.h"
#include "settings.h"
#include "sign_in_guard.h"

#include <optional>
#include <string>
#include <variant>

namespace qv::standin {

struct SignInResult {
    std::string session_jwt;
    std::string refresh_jwt;
    AuthUser user;
    std::string created_at;
    std::string session_id;
    bool first_seen { false };
};

using AuthOutcome = std::variant<SignInResult, ApiError>;

// Our own small sign-in service: accounts with salted PBKDF2 password hashes,
// short-lived HS256 session tokens and rotating refresh tokens stored only as
// SHA-256 hashes.
class AuthService {
public:
    AuthService(Database& db, Settings const& settings);

    AuthOutcome sign_up_or_in(std::string const& email, std::string const& name, std::string const& password);
    AuthOutcome refresh(std::string const& refresh_token);
    void logout(std::string const& refresh_token);

    // The user a session token names, when its signature and lifetime hold.
    std::optional<AuthUser> verify_session(std::string_view token) const;

    // A session token of the sign-in `session_id`; it works until it expires
    // or that sign-in is logged out.
    std::string issue_session(AuthUser const& user, std::string const& session_id) const;

    void register_routes(Router& router);

    static std::optional<std::string> normalize_email(std::string const& email);

private:
    std::string issue_refresh(Tx& tx, std::string const& user_id, std::string const& session_id);
    std::string begin_session(Tx& tx, std::string const& user_id);
    Json user_json(AuthUser const& user, std::string const& created_at) const;
    Reply answer(AuthOutcome const& outcome) const;

    // The sign-in routes.
    Reply sign_up_or_in_call(RequestContext& ctx);
    Reply refresh_call(RequestContext& ctx);
    Reply me_call(RequestContext& ctx);
    Reply logout_call(RequestContext& ctx);

    Database& m_db;
    Settings const& m_settings;
    std::string m_secret;
    SignInGuard m_guard;
};

} // namespace qv::standin
