// Stored photographs: GET "/api/photo?id=" answers the bytes of one
// photograph of the caller's company. Photographs uploaded through POST
// "/api/photo" (records.cpp) are kept as sent; those of the sample data get a
// small picture of their own, drawn once.

#include "area.h"
#include "store.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLinearGradient>
#include <QPainter>
#include <memory>

namespace standin {

namespace {

// Ids may be JSON numbers or strings, while the query gives text: 42 and "42" both become "42".
// Null, missing and other kinds become an empty string.
QString text(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toDouble(), 'g', 17) : value.toString();
}

} // namespace

// A landscape picture whose colours follow the photograph's id.
QByteArray samplePicture(const QString &id)
{
    // Hashing makes the picture depend on the id alone, so a redrawn one looks the same. The
    // digest has 32 bytes, enough for the six read below.
    const QByteArray digest = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256);
    // Scales a byte to a hue below 360: 128 gives 180, and 255 gives 358.
    const int hue = (quint8(digest.at(0)) * 360) / 256;
    QImage image(640, 420, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(80 + hue % 40, 170, 100));
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 260);
    // The remainder keeps the shifted hue within the colour circle: 300 + 200 becomes 140.
    sky.setColorAt(0, QColor::fromHsv((hue + 200) % 360, 70, 235));
    sky.setColorAt(1, QColor::fromHsv((hue + 180) % 360, 30, 250));
    painter.fillRect(0, 0, 640, 260, sky);
    QLinearGradient ground(0, 240, 0, 420);
    ground.setColorAt(0, QColor::fromHsv(90 + hue % 40, 150, 170));
    ground.setColorAt(1, QColor::fromHsv(80 + hue % 40, 170, 100));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ground);
    // A hill wider than the image. Its top, at y 230, covers the lower edge of the sky, and near
    // the sides the fill colour shows between the two.
    painter.drawEllipse(QRectF(-200, 230, 1040, 420));
    painter.setBrush(QColor::fromHsv(hue, 120, 120));
    // Bytes 1 to 5 push each circle right by 0 to 29. Starts are thus at least 91 apart for a
    // width of 70, so circles do not touch, and the last ends at 639 at most, inside the 640.
    for (int i = 0; i < 5; ++i)
        painter.drawEllipse(QRectF(60 + i * 120 + quint8(digest.at(i + 1)) % 30, 250, 70, 70));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    writer.write(image);
    return bytes;
}

namespace {

class PhotoDesk {
public:
    Reply photo(Store &store, const Call &call)
    {
        const Session &session = store.requireCompany(call);
        const QString id = call.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
        if (id.isEmpty())
            throw Refusal{Reply::error(400, QStringLiteral("Name the photograph."))};
        // The company id is part of the key, so an id of another company's photograph gets the
        // same 404 as one that does not exist.
        const QString slot = session.companyID + QLatin1Char('|') + id;
        if (!m_uploaded.contains(slot) && !known(store, session.companyID, id))
            throw Refusal{Reply::error(404, QStringLiteral("This photograph is not available."))};
        QByteArray bytes = m_uploaded.value(slot);
        // Uploaded bytes win. Without them, or when the upload was empty, the drawn picture is
        // used and kept for the next request.
        if (bytes.isEmpty()) {
            bytes = m_drawn.value(slot);
            if (bytes.isEmpty())
                m_drawn.insert(slot, bytes = samplePicture(id));
        }
        return {200, bytes, "image/jpeg", {}};
    }

    // The upload as records.cpp answers it, keeping the image of a success.
    Reply keep(const Handler &upload, Store &store, const Call &call)
    {
        // The wrapped handler runs first because the photograph's id is taken from its answer. A
        // failed upload, or one without a "photo" part, passes through with nothing kept.
        Reply reply = upload(store, call);
        const FormPart *image = call.part(QStringLiteral("photo"));
        if (reply.status < 200 || reply.status >= 300 || !image)
            return reply;
        const QJsonObject stored = QJsonDocument::fromJson(reply.body).object();
        const Session &session = store.requireCompany(call);
        m_uploaded.insert(session.companyID + QLatin1Char('|') + text(stored.value(QLatin1String("id"))),
                          image->content);
        return reply;
    }

    // The uploaded photographs; the drawn ones are drawn again when asked for.
    QJsonObject save() const { return {{QStringLiteral("uploaded"), savedHash(m_uploaded, savedBytes)}}; }
    void restore(const QJsonObject &saved)
    {
        m_uploaded = restoredHash<QByteArray>(saved.value(QLatin1String("uploaded")), restoredBytes);
    }

private:
    static bool known(const Store &store, const QString &companyID, const QString &id)
    {
        for (const QJsonValue &row : store.companyData(companyID).value(QLatin1String("photos")).toArray())
            if (text(row.toObject().value(QLatin1String("id"))) == id)
                return true;
        return false;
    }

    QHash<QString, QByteArray> m_uploaded; // company id + "|" + photo id -> bytes
    // Same keys as above. Left out of save because samplePicture can make each one again from its
    // id.
    QHash<QString, QByteArray> m_drawn;
};

} // namespace

void registerPhotosArea(Routes &routes)
{
    const auto desk = std::make_shared<PhotoDesk>();
    routes.keep(QStringLiteral("photos"), desk);
    routes.add("GET", QStringLiteral("/api/photo"),
               [desk](Store &store, const Call &call) { return desk->photo(store, call); });
    // The handler is looked up once, here, so the area that serves uploads must be registered
    // before this one. With none found, GET still works but no uploads are kept.
    if (const Handler upload = routes.handler("POST", QStringLiteral("/api/photo")))
        routes.add("POST", QStringLiteral("/api/photo"), [desk, upload](Store &store, const Call &call) {
            return desk->keep(upload, store, call);
        });
}

} // namespace standin
