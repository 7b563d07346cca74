#pragma once

#include "db.h"
#include "http.h"

#include <optional>
#include <string>

namespace qv::standin {

enum class Permission { Read, Write };
enum class IncludeResources { Yes, No };

// How much of a space a reader is shown. The owner sees everything; an
// invitee also sees who else it is shared with; anybody else (a share-link
// holder, a signed-in user who opens a public space) sees the owner's id and
// name but no e-mail address and no invitee.
enum class SpaceView { Owner, Member, Visitor };

// The answer every handler gives when a request names a user other than the
// one whose token it carries.
inline ApiError not_yourself()
{
    return { 403, "You can only act on your own account" };
}

// Access to a space: its owner may change it; shared users and, when it is
// public, every signed-in user may read it.
std::optional<ApiError> check_space(Tx& tx, const std::string& space_id, const AuthUser& user, Permission permission);

// Access through a share link: the space must be public and the token must
// match its current public token.
std::optional<ApiError> check_public_space(
    Tx& tx, const std::string& space_id, const std::optional<std::string>& token);

// The space a resource belongs to, when the user may access it.
struct ResourceAccess {
    std::string space_id;
    std::optional<ApiError> error;
};
ResourceAccess check_resource(Tx& tx, const std::string& resource_id, const AuthUser& user, Permission permission);
ResourceAccess check_public_resource(Tx& tx, const std::string& resource_id, const std::optional<std::string>& token);

// The view a user who may read the space gets of it.
SpaceView space_view(Tx& tx, const std::string& space_id, const AuthUser& user);

// Answers whose shape the client reads. `viewer_id` selects whose learning
// progress the counts show (the owner's on public pages).
Json space_json(Tx& tx, const std::string& space_id, const std::optional<std::string>& viewer_id,
    IncludeResources include, SpaceView view);
Json resource_json(Tx& tx, const std::string& resource_id, const std::string& viewer_id);
Json sharing_setting_json(Tx& tx, const std::string& space_id);
std::string owner_of(Tx& tx, const std::string& space_id);

// Parses "page" and "limit" query values; bad values are an error, not a
// silent default.
struct Paging {
    int64_t page { 1 };
    int64_t limit { 50 };
};
std::optional<ApiError> read_paging(const RequestContext& ctx, Paging& paging, int64_t default_limit);
Json pagination_json(const Paging& paging, int64_t total);

// Escapes LIKE wildcards so that a search for "%" finds a literal percent.
std::string like_pattern(const std::string& text);

std::string trimmed(const std::string& text);

// The longest start of the text of at most `max_bytes` bytes that does not
// end inside a UTF-8 character.
std::string utf8_prefix(const std::string& text, size_t max_bytes);

} // namespace qv::standin
