#include "area.h"

#include <zlib.h>

namespace standin {

namespace {

QByteArray gzip(const QByteArray &bytes)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

} // namespace

// JSON and text replies are compressed by the HTTP library when the client
// accepts it; plans and other files are compressed here, as a service behind a
// compressing proxy would send them.
void compressFileReply(const HeaderList &requestHeaders, Reply &reply)
{
    const QByteArray accepted = headerValue(requestHeaders, "Accept-Encoding").value_or(QByteArray());
    const bool file = reply.contentType == "application/geo+json" || reply.contentType == "application/octet-stream"
        || reply.contentType == "application/pdf";
    if (!file || reply.body.isEmpty() || !accepted.contains("gzip") || headerValue(reply.headers, "Content-Encoding"))
        return;
    const QByteArray compressed = gzip(reply.body);
    if (compressed.isEmpty())
        return;
    reply.body = compressed;
    reply.headers.append(qMakePair(QByteArrayLiteral("Content-Encoding"), QByteArrayLiteral("gzip")));
}

} // namespace standin
