#pragma once

#include "db.h"
#include "http.h"
#include "result.h"

#include <optional>
#include <string>

namespace qv::standin {

struct App;

enum class Permission { Read, Write };

// How much of a space a reader is shown. The owner sees everything; an
// invitee also sees who else it is shared with; anybody else (a share-link
// holder, a signed-in user who opens a public space) sees the owner's id and
// name but no e-mail address and no invitee.
enum class SpaceView { Owner, Member, Visitor };

// The openings every handler shares. Each answers the error the handler
// sends back as it is.

// The answer when a request names a user other than the one whose token it
// carries.
ApiError not_yourself();

// The user a request names must be the signed-in user.
Status require_self(RequestContext const& ctx, std::string const& user_id);

// An e-mail address a request names must be the signed-in user's own (in
// any letter case); anything that is no address at all is a 400.
Status require_own_address(RequestContext const& ctx, std::string const& email);

// The space must exist and belong to the user.
Status require_owner(Tx& tx, std::string const& space_id, AuthUser const& user);

// The space must exist and the user may read it: its owner, an invitee, or
// anybody signed in when it is public. Answers what the user gets to see.
Result<SpaceView> require_reader(Tx& tx, std::string const& space_id, AuthUser const& user);

// Either of the two above, as the permission says.
Status require_space(Tx& tx, std::string const& space_id, AuthUser const& user, Permission permission);

// Access through a share link: the space must be public and the token must
// match its current public token.
Status require_share_token(Tx& tx, std::string const& space_id, std::optional<std::string> const& token);

// The same for the space a resource belongs to; answers that space's id.
Result<std::string> require_resource(
    Tx& tx, std::string const& resource_id, AuthUser const& user, Permission permission);
Result<std::string> require_public_resource(
    Tx& tx, std::string const& resource_id, std::optional<std::string> const& token);

// The resource must belong to the space (whose access was checked already).
Status require_resource_in_space(Tx& tx, std::string const& resource_id, std::string const& space_id);

std::string owner_of(Tx& tx, std::string const& space_id);

// The caller of a route that a visitor without a session may also use: no
// Authorization header is a visitor (nullopt inside); a header must carry a
// valid session, anything else is refused rather than taken for a visitor.
Result<std::optional<AuthUser>> optional_session(App& app, RequestContext const& ctx);

} // namespace qv::standin
