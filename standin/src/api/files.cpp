// Files: screenshots stored with a resource, listed, previewed through signed addresses and deleted.

#include "api/records.h"
#include "app.h"
#include "crypto.h"
#include "text.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>

namespace qv::standin {

namespace {

constexpr int64_t kPreviewLifetimeSeconds = 3600;

// What one file may weigh, and what one user's files may weigh together.
constexpr size_t kFileMaxBytes = 10 * 1024 * 1024;
// Room for five files of the largest size. It is signed because it is compared with a sum read
// from the database as int64_t.
constexpr int64_t kUserQuotaBytes = 50 * 1024 * 1024;

// The name of what a file shows, in characters, as other names.
constexpr size_t kEntityNameMaxChars = 200;

// Covers both the file id and the expiry, so a signature fits neither another file nor a later
// time. preview_url makes it and get_file_content computes it again to compare, so a change to the
// signed text must go through here for both.
std::string signature(App const& app, std::string const& file_id, int64_t expires)
{
    return base64url_encode(hmac_sha256(app.file_url_key, file_id + "." + std::to_string(expires)));
}

// Image elements cannot send a bearer token, so a preview is a signed address
// that stops working after an hour.
std::string preview_url(App const& app, std::string const& file_id)
{
    // Read once, because the same number must appear in the address and under the signature.
    int64_t expires = unix_now() + kPreviewLifetimeSeconds;
    return "http://127.0.0.1:" + std::to_string(app.port) + "/api/v1/file/content/" + file_id
        + "?expires=" + std::to_string(expires) + "&sig=" + signature(app, file_id, expires);
}

// Checks no permission itself; its callers do that in the same transaction before they call. The
// size comes from LENGTH(data), so the image bytes are not put in the list, and the id settles the
// order of files with the same creation time.
Json files_of(Tx& tx, std::string const& resource_id)
{
    Json out = Json::array();
    auto q = tx.query("SELECT id, file_name, file_type, content_type, created_at, LENGTH(data) FROM files WHERE "
                      "resource_id = ?1 ORDER BY created_at, id");
    q.bind(1, resource_id);
    while (q.step())
        out.push_back({ { "id", q.text(0) }, { "fileName", q.text(1) }, { "fileType", q.text(2) },
            { "contentType", q.text(3) }, { "createdAt", q.text(4) }, { "size", q.integer(5) } });
    return out;
}

// Permissions hang on the resource, not on the file, so the handlers that are given a file id look
// up its resource first. nullopt means there is no such file, which they answer with a 404.
std::optional<std::string> resource_of_file(Tx& tx, std::string const& file_id)
{
    auto q = tx.query("SELECT resource_id FROM files WHERE id = ?1");
    q.bind(1, file_id);
    if (!q.step())
        return std::nullopt;
    return q.text(0);
}

// Lists the same four types that sniffed_image_type can return. A type added there but not here
// would be stored, and then served as a plain download.
bool is_image_type(std::string const& type)
{
    for (char const* allowed : { "image/jpeg", "image/png", "image/webp", "image/gif" }) {
        if (type == allowed)
            return true;
    }
    return false;
}

// The image type the bytes themselves show, by their signature; nullopt for
// anything that is not a PNG, JPEG, GIF or WebP image, whatever the upload
// claimed it was.
std::optional<std::string> sniffed_image_type(std::string_view data)
{
    auto starts = [&](std::string_view magic, size_t at = 0) {
        // The size test must stay in front: substr throws when its start lies past the end, as
        // offset 8 would in a very short upload.
        return data.size() >= at + magic.size() && data.substr(at, magic.size()) == magic;
    };
    if (starts(std::string_view("\x89PNG\r\n\x1a\n", 8)))
        return "image/png";
    if (starts("\xFF\xD8\xFF"))
        return "image/jpeg";
    if (starts("GIF87a") || starts("GIF89a"))
        return "image/gif";
    // RIFF is a container that other formats such as WAV use too. Bytes 4 to 7 hold a length, so
    // the format's own name is looked for at offset 8.
    if (starts("RIFF") && starts("WEBP", 8))
        return "image/webp";
    return std::nullopt;
}

// The kinds of image the client uploads.
bool is_file_type(std::string const& type)
{
    for (char const* known : { "screenshot", "webpage_image", "pdf_image" }) {
        if (type == known)
            return true;
    }
    return false;
}

// The name a file is listed under: what the client called it, without any
// folder part, control or bidi characters; a name of its own when nothing is
// left.
std::string listed_file_name(std::string const& given, std::string const& file_type)
{
    // Both separators count, whatever system the client runs on: "C:\shots\a.png" becomes "a.png".
    // A name that ends in a separator leaves nothing and gets the made-up name below.
    auto separator = given.find_last_of("/\\");
    std::string name = stored_text(
        separator == std::string::npos ? given : std::string_view(given).substr(separator + 1), TextLines::One);
    // Browsers send "blob" as the file name when a script adds image data to a form without naming
    // it, so it says nothing about the file.
    if (name.empty() || name == "blob" || name == "." || name == "..")
        return file_type + "-" + iso_now() + ".jpg";
    return std::string(utf8_prefix_bytes(name, 255));
}

// Works in two passes over the "file" parts. The first checks size and type without touching the
// database, so a bad file refuses the whole upload before anything is written. The second, inside
// the write, checks permission and quota and then stores the files.
Reply upload_files(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    auto const& req = ctx.request();
    if (!req.is_multipart_form_data())
        return Reply::error(400, "Send the file as multipart form data");
    // Tells a part that is absent (nullopt) from one that was sent empty. The required fields
    // refuse both; an empty entityId is treated as not sent.
    auto field = [&](char const* name) -> std::optional<std::string> {
        if (!req.has_file(name))
            return std::nullopt;
        return req.get_file_value(name).content;
    };
    auto file_type = field("fileType");
    auto entity_id = field("entityId");
    auto entity_name = field("entityName");
    auto resource_id = field("userResourceId");
    if (!file_type || file_type->empty())
        return Reply::error(400, "fileType is required");
    if (!is_file_type(*file_type))
        return Reply::error(400, "fileType must be screenshot, webpage_image or pdf_image");
    if (!resource_id || resource_id->empty())
        return Reply::error(400, "userResourceId is required");
    if (entity_name && utf8_length(*entity_name) > kEntityNameMaxChars)
        return Reply::error(400, "entityName is too long");
    if (entity_id && !entity_id->empty()) {
        QV_TRY(require_self(ctx, *entity_id));
    }
    // One request may carry several parts named "file". The range is walked again in the write
    // below, which is sound because the request is not changed in between.
    auto range = req.files.equal_range("file");
    if (range.first == range.second)
        return Reply::error(400, "file is required");
    std::vector<std::string> types;
    int64_t incoming = 0;
    for (auto it = range.first; it != range.second; ++it) {
        auto const& content = it->second.content;
        if (content.empty())
            return Reply::error(400, "file must not be empty");
        if (content.size() > kFileMaxBytes)
            return Reply::error(413, "A file may be at most " + std::to_string(kFileMaxBytes / (1024 * 1024)) + " MiB");
        // The type found in the bytes is what gets stored, not the one the upload declares. types
        // gets one entry per part, in the order of the range.
        auto type = sniffed_image_type(content);
        if (!type)
            return Reply::error(415, "file must be a PNG, JPEG, GIF or WebP image");
        types.push_back(*type);
        incoming += static_cast<int64_t>(content.size());
    }
    return db.write([&](Tx& tx) {
        QV_TRY(require_resource(tx, *resource_id, ctx.user(), Permission::Write));
        // SUM over no rows is NULL, so COALESCE turns a user's first upload into 0. The sum is
        // read in the same write as the inserts, and it counts by uploader, not by who owns the
        // resource.
        auto used = tx.query("SELECT COALESCE(SUM(LENGTH(data)), 0) FROM files WHERE user_id = ?1");
        used.bind(1, ctx.user().id);
        used.step();
        // Reaching the limit exactly is allowed: 45 MiB stored plus 5 MiB incoming passes, one
        // byte more is refused. The request counts as a whole, so it is not stored in part up to
        // the limit.
        if (used.integer(0) + incoming > kUserQuotaBytes)
            return Reply::error(413,
                "Your files may take at most " + std::to_string(kUserQuotaBytes / (1024 * 1024))
                    + " MiB together; delete some before uploading more");
        Json stored = Json::array();
        size_t index = 0;
        for (auto it = range.first; it != range.second; ++it) {
            auto const& part = it->second;
            std::string id = new_id();
            // Pairs with the first pass by position: this loop must visit the parts in the same
            // order and skip none, or files would get each other's types.
            std::string const& type = types[index++];
            std::string name = listed_file_name(part.filename, *file_type);
            tx.query("INSERT INTO files (id, resource_id, user_id, file_name, content_type, file_type, "
                     "entity_name, data, created_at) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
                .bind(1, id)
                .bind(2, *resource_id)
                .bind(3, ctx.user().id)
                .bind(4, name)
                .bind(5, type)
                .bind(6, *file_type)
                .bind(7, stored_text(entity_name.value_or(""), TextLines::One))
                .bind_blob(8, part.content)
                .bind(9, iso_now())
                .run();
            stored.push_back({ { "id", id }, { "fileName", name } });
        }
        return Reply::envelope(stored, 201);
    });
}

// For visitors without an account: the share token in the query takes the place of the user that
// list_files checks.
Reply list_public_files(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    return db.read([&](Tx& tx) {
        QV_TRY(require_public_resource(tx, ctx.param("resourceId"), ctx.query("token")));
        return Reply::envelope(files_of(tx, ctx.param("resourceId")));
    });
}

Reply list_files(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    return db.read([&](Tx& tx) {
        QV_TRY(require_resource(tx, ctx.param("resourceId"), ctx.user(), Permission::Read));
        return Reply::envelope(files_of(tx, ctx.param("resourceId")));
    });
}

// The public twin of get_preview_url: the two differ in how access to the resource is checked, and
// the address they return is made the same way.
Reply get_public_preview_url(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    return db.read([&](Tx& tx) {
        auto resource_id = resource_of_file(tx, ctx.param("fileId"));
        if (!resource_id)
            return Reply::error(404, "File not found");
        QV_TRY(require_public_resource(tx, *resource_id, ctx.query("token")));
        return Reply::envelope({ { "url", preview_url(app, ctx.param("fileId")) } });
    });
}

Reply get_preview_url(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    return db.read([&](Tx& tx) {
        auto resource_id = resource_of_file(tx, ctx.param("fileId"));
        if (!resource_id)
            return Reply::error(404, "File not found");
        QV_TRY(require_resource(tx, *resource_id, ctx.user(), Permission::Read));
        return Reply::envelope({ { "url", preview_url(app, ctx.param("fileId")) } });
    });
}

// A file without a name in the database's folder (or the temporary one),
// open for reading and writing; -1 when none can be made.
int unnamed_file(std::string const& db_path)
{
    // A bare file name such as "data.db" has an empty parent path, which open would refuse, so the
    // current folder is named instead.
    auto folder = std::filesystem::path(db_path).parent_path();
    if (folder.empty())
        folder = ".";
    // O_TMPFILE makes a file that has no name from the start, but not every file system supports
    // it; a failure here leads to the second way below.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string name = (std::filesystem::temp_directory_path() / "qv-standin-file-XXXXXX").string();
    // mkostemp writes the chosen name over the X's in place, which is why it gets the string's own
    // buffer.
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.c_str());
    return fd;
}

// The route is public, so the signature is what grants access: no user or share token is looked
// at. The checks on the address come before the database is opened for reading.
Reply get_file_content(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    auto const& id = ctx.param("fileId");
    auto expires_text = ctx.query("expires").value_or("");
    auto sig = ctx.query("sig").value_or("");
    int64_t expires = 0;
    // from_chars reports errors instead of throwing. Requiring end to be the end of the text
    // refuses trailing characters, as in "12x", and an empty text fails through ec.
    auto [end, ec] = std::from_chars(expires_text.data(), expires_text.data() + expires_text.size(), expires);
    // An address still works in the very second it expires. The signature is computed last, when
    // the number is known to be readable, and compared in constant time so that the duration does
    // not tell how much of it matched.
    if (ec != std::errc() || end != expires_text.data() + expires_text.size() || expires < unix_now()
        || !constant_time_equals(sig, signature(app, id, expires)))
        return Reply::error(403, "This file address has expired or is not valid");
    return db.read([&](Tx& tx) {
        auto q = tx.query("SELECT content_type, rowid, LENGTH(data) FROM files WHERE id = ?1");
        q.bind(1, id);
        if (!q.step())
            return Reply::error(404, "File not found");
        std::string type = q.text(0);
        // The contents are sent from a file of their own beside the
        // database, which no other name reaches and which goes when the
        // answer ends: a client that reads slowly holds a socket's buffer,
        // not the file.
        int fd = unnamed_file(app.settings.db_path);
        // The order counts: the descriptor is tested before it is written to, and the offset goes
        // back to 0 because copying leaves it at the end, where a reader would find nothing.
        if (fd < 0 || !tx.copy_file_data(q.integer(1), fd) || ::lseek(fd, 0, SEEK_SET) != 0) {
            // On failure the descriptor still belongs to this function, which has to close it or
            // leak it. On success it is handed to Reply::file.
            if (fd >= 0)
                ::close(fd);
            return Reply::error(500, "The file cannot be read now");
        }
        // Only images are served as what they claim to be; anything
        // else downloads as plain bytes and cannot run as a page.
        return Reply::file(
            fd, static_cast<uint64_t>(q.integer(2)), is_image_type(type) ? type : "application/octet-stream");
    });
}

// Two people may delete a file: the one who uploaded it and the owner of the space it lies in,
// even when the file is someone else's.
Reply delete_file(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    auto id = ctx.query("id");
    if (!id || id->empty())
        return Reply::error(400, "id is required");
    return db.write([&](Tx& tx) {
        // Fetches both user ids in one row. These are inner joins, so a file whose resource or
        // space is gone gives no row and is answered as not found.
        auto q = tx.query("SELECT f.user_id, s.owner_id FROM files f JOIN resources r ON r.id = "
                          "f.resource_id JOIN spaces s ON s.id = r.space_id WHERE f.id = ?1");
        q.bind(1, *id);
        if (!q.step())
            return Reply::error(404, "File not found");
        if (q.text(0) != ctx.user().id && q.text(1) != ctx.user().id)
            return Reply::error(403, "You can only delete your own files");
        tx.query("DELETE FROM files WHERE id = ?1").bind(1, *id).run();
        return Reply::envelope({ { "id", *id } });
    });
}

} // namespace

// The names after the colons must match what the handlers pass to ctx.param. The content route is
// public because an image element sends no token; get_file_content checks the signature instead.
// The upload route carries a body limit of its own from the settings.
std::vector<RouteSpec> files_routes(App& app)
{
    return {
        { "POST", "/api/v1/uploadFile", Access::SignedIn, to_handler(app, upload_files), app.settings.upload_max_bytes,
            BodyKind::Multipart },
        { "GET", "/api/v1/getFiles/public/:resourceId", Access::Public, to_handler(app, list_public_files) },
        { "GET", "/api/v1/getFiles/:resourceId", Access::SignedIn, to_handler(app, list_files) },
        { "GET", "/api/v1/file/previewUrl/public/:fileId", Access::Public, to_handler(app, get_public_preview_url) },
        { "GET", "/api/v1/file/previewUrl/:fileId", Access::SignedIn, to_handler(app, get_preview_url) },
        { "GET", "/api/v1/file/content/:fileId", Access::Public, to_handler(app, get_file_content) },
        { "DELETE", "/api/v1/deleteFile", Access::SignedIn, to_handler(app, delete_file) },
    };
}

} // namespace qv::standin
