// Site plans: the file of one plan of the caller's company, the upload of a
// new plan (multipart, members who may write, replayed per Idempotency-Key)
// and the map tiles drawn under geographic plans.

#include "area.h"
#include "store.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

namespace standin {

namespace {

// Ids may be JSON numbers or strings, and this gives both one text form for comparing and for
// keys: 12 and "12" both become "12". Seventeen significant digits are enough to tell any two
// doubles apart. Values of other types give an empty string.
QString text(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toDouble(), 'g', 17) : value.toString();
}

// The buffer writes straight into `bytes`, so the array holds the encoded picture once save()
// returns.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An image plan drawn in code: lawn, paths and beds on a pale ground, sized
// as the plan record says.
QByteArray imagePlan(const QJsonObject &plan)
{
    // A missing or non-integer size falls back to 800 by 600. The clamp keeps the image from being
    // empty or huge, whatever the record says: a width of 5000 is drawn as 2000.
    const int width = std::clamp(plan.value(QLatin1String("width")).toInt(800), 16, 2000);
    const int height = std::clamp(plan.value(QLatin1String("height")).toInt(600), 16, 2000);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0xf4, 0xf1, 0xe8));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xbf, 0xd8, 0xa8));
    // Positions are fractions of the size, so the picture keeps its layout at any size: at 800 by
    // 600 the lawn starts at (48, 48) and measures 400 by 330.
    painter.drawRoundedRect(QRectF(width * 0.06, height * 0.08, width * 0.5, height * 0.55), 18, 18);
    painter.setBrush(QColor(0x9c, 0xc4, 0x86));
    painter.drawEllipse(QRectF(width * 0.62, height * 0.15, width * 0.3, height * 0.35));
    painter.setBrush(QColor(0xd9, 0xcf, 0xb8));
    painter.drawRect(QRectF(0, height * 0.72, width, height * 0.07));
    painter.drawRect(QRectF(width * 0.58, 0, width * 0.04, height));
    painter.setPen(QPen(QColor(0x6f, 0x8f, 0xb3), 4, Qt::DashLine));
    painter.drawLine(QPointF(width * 0.1, height * 0.9), QPointF(width * 0.9, height * 0.9));
    // The painter must let go of the image before it is encoded.
    painter.end();
    return png(image);
}

// The plan file: an uploaded file as it came, a picture for an image plan,
// otherwise a GeoJSON feature collection of the plan's "features".
QByteArray planFile(Store &store, const QJsonObject &plan)
{
    const QString id = text(plan.value(QLatin1String("id")));
    // Uploaded bytes live in the area's state under "files", as base64 keyed by plan id, and not
    // in the plan record. upload() puts them there, and a plan without an entry gets a generated
    // file below.
    const QJsonValue uploaded = store.areaState(QStringLiteral("site_maps")).value(QLatin1String("files")).toObject().value(id);
    if (uploaded.isString())
        return QByteArray::fromBase64(uploaded.toString().toLatin1());
    if (plan.value(QLatin1String("source_type")).toString() == QLatin1String("image"))
        return imagePlan(plan);
    const QJsonObject collection{
        {QStringLiteral("type"), QStringLiteral("FeatureCollection")},
        {QStringLiteral("name"), plan.value(QLatin1String("name"))},
        {QStringLiteral("features"), plan.value(QLatin1String("features")).toArray()},
    };
    return QJsonDocument(collection).toJson(QJsonDocument::Compact);
}

// GET /api/site-maps?id=<plan id>[&export=geojson]
Reply download(Store &store, const Call &call)
{
    const Session &session = store.requireCompany(call);
    const QString planID = call.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    // Only the plans of the session's company are searched, so the id of another company's plan
    // gets the same 404 as an id that does not exist.
    const QJsonArray plans = store.companyData(session.companyID).value(QLatin1String("site_maps")).toArray();
    for (const QJsonValue &plan : plans) {
        if (text(plan.toObject().value(QLatin1String("id"))) == planID) {
            const bool image = plan.toObject().value(QLatin1String("source_type")).toString() == QLatin1String("image");
            return {200, planFile(store, plan.toObject()), image ? "image/png" : "application/geo+json", {}};
        }
    }
    return Reply::error(404, QStringLiteral("This site plan no longer exists."));
}

// POST /api/site-maps: multipart "name", "project_id" and "file". Members
// other than viewers only; the first answer for a key is replayed for the same
// content and the key refused for different content.
Reply upload(Store &store, const Call &call)
{
    const Session &session = store.requireCompany(call);
    if (session.role == QLatin1String("viewer"))
        return Reply::error(403, QStringLiteral("Your role cannot upload site plans."));
    const QString key = QString::fromUtf8(call.header("Idempotency-Key"));
    if (key.isEmpty())
        return Reply::error(400, QStringLiteral("Changes must carry an idempotency key."));
    const FormPart *name = call.part(QStringLiteral("name"));
    const FormPart *project = call.part(QStringLiteral("project_id"));
    const FormPart *file = call.part(QStringLiteral("file"));
    if (!name || !project || !file || QString::fromUtf8(name->content).trimmed().isEmpty())
        return Reply::error(400, QStringLiteral("Name the plan and choose a file."));
    // The limit is 5 * 1024 * 1024 bytes; a file of exactly that size still passes.
    if (file->content.size() > 5242880)
        return Reply::error(413, QStringLiteral("Choose a plan under 5 MB."));

    // `state` is a reference into the store, but "kept" and "files" are taken out of it as copies.
    // A change to either counts only once it is inserted back.
    QJsonObject &state = store.areaState(QStringLiteral("site_maps"));
    // The fingerprint is the full content of the request's parts, not a hash. It is base64 because
    // a JSON string holds text and the file may be any bytes.
    const QString fingerprint = QString::fromLatin1(
        (name->content + '\n' + project->content + '\n' + file->filename.toUtf8() + '\n' + file->contentType.toUtf8() + '\n'
         + file->content).toBase64());
    // The company is part of the slot, so two companies can use the same key without meeting each
    // other's answers.
    const QString slot = session.companyID + QLatin1Char('|') + key;
    QJsonObject kept = state.value(QLatin1String("kept")).toObject();
    if (kept.contains(slot)) {
        const QJsonObject earlier = kept.value(slot).toObject();
        if (earlier.value(QLatin1String("content")).toString() != fingerprint)
            return Reply::error(422, QStringLiteral("This idempotency key was already used for a different change."));
        // The stored answer goes out again with its first id and "updated_at"; no second plan is
        // made.
        Reply replayed = Reply::json(earlier.value(QLatin1String("reply")).toObject());
        replayed.headers.append({QByteArray("Idempotent-Replayed"), QByteArray("true")});
        return replayed;
    }

    const bool image = file->contentType.startsWith(QLatin1String("image/"));
    // The number comes from the count of kept answers, which grows by one with each successful
    // upload of any company: after two uploads the next id is "m-up-3". Dropping entries from
    // "kept" would make ids repeat, and a repeated id would overwrite an earlier file.
    QJsonObject plan{
        {QStringLiteral("id"), QStringLiteral("m-up-%1").arg(kept.size() + 1)},
        {QStringLiteral("project_id"), QString::fromUtf8(project->content)},
        {QStringLiteral("name"), QString::fromUtf8(name->content)},
        {QStringLiteral("source_type"), image ? QStringLiteral("image") : QStringLiteral("geojson")},
        {QStringLiteral("updated_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
    };
    // Both checks below return before the state is touched, so a refused file leaves its key
    // unused and the client may send a corrected one under the same key.
    if (image) {
        const QImage picture = QImage::fromData(file->content);
        if (picture.isNull())
            return Reply::error(400, QStringLiteral("The plan image could not be read."));
        plan.insert(QStringLiteral("width"), picture.width());
        plan.insert(QStringLiteral("height"), picture.height());
    } else {
        QJsonParseError error;
        // Parsed only for its error; the bytes are stored as they came.
        QJsonDocument::fromJson(file->content, &error);
        if (error.error != QJsonParseError::NoError)
            return Reply::error(400, QStringLiteral("The GeoJSON file could not be read."));
    }
    QJsonObject files = state.value(QLatin1String("files")).toObject();
    files.insert(plan.value(QLatin1String("id")).toString(), QString::fromLatin1(file->content.toBase64()));
    state.insert(QStringLiteral("files"), files);
    store.upsertRecord(session.companyID, QStringLiteral("site_maps"), plan);
    const QJsonObject reply{{QStringLiteral("ok"), true}, {QStringLiteral("map"), plan}};
    // The answer is kept only after the file and the record are in the store, so a replay refers
    // to a plan that was stored.
    kept.insert(slot, QJsonObject{{QStringLiteral("content"), fingerprint}, {QStringLiteral("reply"), reply}});
    state.insert(QStringLiteral("kept"), kept);
    return Reply::json(reply);
}

// GET /api/map-tiles?z=&x=&y=: a 256-point raster tile drawn in code (open to
// anyone, like a public tile server): parkland with a street grid, and the
// tile's address written small in its corner.
Reply tile(Store &, const Call &call)
{
    bool okZ = false, okX = false, okY = false;
    const int z = call.query.queryItemValue(QStringLiteral("z")).toInt(&okZ);
    const int x = call.query.queryItemValue(QStringLiteral("x")).toInt(&okX);
    const int y = call.query.queryItemValue(QStringLiteral("y")).toInt(&okY);
    // z is tested before the shifts, which keeps 1 << z within an int. Zoom z has 2^z tiles each
    // way: at z = 2, x and y run from 0 to 3. A missing or non-numeric parameter ends here too.
    if (!okZ || !okX || !okY || z < 0 || z > 22 || x < 0 || y < 0 || x >= (1 << z) || y >= (1 << z))
        return Reply::error(404, QStringLiteral("No such tile."));
    QImage image(256, 256, QImage::Format_RGB32);
    // Tiles are coloured in blocks of two by two, so parks span several tiles: x = 5, y = 3 gives
    // 2 + 1 = 3, a park.
    const bool park = ((x / 2) + (y / 2)) % 3 == 0;
    image.fill(park ? QColor(0xcd, 0xe6, 0xbe) : QColor(0xf2, 0xef, 0xe9));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0xff, 0xff, 0xff), 10));
    // The streets cross every tile at the same offsets, so they join up with those of the
    // neighbouring tiles.
    painter.drawLine(0, 64, 256, 64);
    painter.drawLine(160, 0, 160, 256);
    painter.setPen(QPen(QColor(0xe0, 0xdb, 0xd0), 4));
    painter.drawLine(0, 192, 256, 192);
    painter.drawLine(48, 0, 48, 256);
    // The ellipse ends at 240 across and 170 down, inside the tile, so it needs no matching half
    // next door.
    if (x % 5 == 2) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xaa, 0xd3, 0xdf));
        painter.drawEllipse(QRectF(180, 90, 60, 80));
    }
    painter.end();
    return {200, png(image), "image/png", {}};
}

} // namespace

void registerSiteMapsArea(Routes &routes)
{
    routes.add("GET", QStringLiteral("/api/site-maps"), download);
    routes.add("POST", QStringLiteral("/api/site-maps"), upload);
    routes.add("GET", QStringLiteral("/api/map-tiles"), tile);
}

} // namespace standin
