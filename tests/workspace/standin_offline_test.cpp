// The stand-in service's site downloads and plans, as the workspace relies on them.

#include "foundation/model/tarvel_error.h"
#include "foundation/storage/keychain.h"
#include "foundation/transport/api_client.h"
#include "service/standin_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

// Runs against a real service object over the API client. The service is a member, so it is
// already built when SetUp reads its certificate path, and it outlives TearDown.
class StandinOfflineTest : public testing::Test {
protected:
    void SetUp() override
    {
        // get() hands sessions to the client through the current keychain, so an in-memory one is
        // installed for every test and taken away again in TearDown.
        setCurrentKeychain(std::make_shared<MemoryKeychain>());
        ASSERT_TRUE(trustCertificateFile(service.certificatePath()));
    }
    void TearDown() override { setCurrentKeychain(nullptr); }

    // GET as the member (none: without a session) for the company; the HTTP
    // status and the body.
    std::pair<int, QByteArray> get(const QString &path, const QString &email, const QString &company = "c-greenline")
    {
        const QUrl origin = APIClient::validateOrigin(service.origin());
        // This throwaway client exists to compute the keychain account name. The session has to be
        // stored under that name before the client that sends the request is built.
        const QString account = APIClient(origin, std::nullopt, "pellard_session").key();
        // The removal matters because one test calls get() many times: the site map request
        // without a session follows rows that stored the supervisor's session.
        if (email.isEmpty())
            currentKeychain()->remove(account);
        else
            currentKeychain()->save(service.openSession(email).toUtf8(), account);
        APIClient client(origin, std::nullopt, "pellard_session");
        RequestHeaders headers;
        headers.companyID = company;
        try {
            // Whatever success code the service gave is reported as 200. A TarvelError becomes its
            // status and message, and other exceptions pass through and fail the test.
            return {200, runTask(client.send(path, "GET", std::nullopt, headers)).body};
        } catch (const TarvelError &error) {
            return {error.status(), error.errorDescription().toUtf8()};
        }
    }

    standin::Service service;
};

TEST_F(StandinOfflineTest, RefusesWhatTheCallerMayNotHave)
{
    struct Case {
        const char *path;
        const char *email;
        const char *company;
        int status;
    };
    // The rows separate three refusals: 401 without a session, 403 when the company header is not
    // one the member's session may use, and 404 for a project or map that the company does not
    // have, or when no project is named.
    const Case cases[] = {
        {"/api/offline/bootstrap?project=p-kings-park", "", "c-greenline", 401},
        {"/api/offline/bootstrap?project=p-kings-park", "supervisor@greenline.example", "c-harbourside", 403},
        {"/api/offline/bootstrap?project=p-fremantle-port", "supervisor@greenline.example", "c-greenline", 404},
        {"/api/offline/bootstrap", "supervisor@greenline.example", "c-greenline", 404},
        {"/api/site-maps?id=m-kp-1", "", "c-greenline", 401},
        {"/api/site-maps?id=m-kp-1", "supervisor@greenline.example", "c-harbourside", 403},
        {"/api/site-maps?id=m-404", "supervisor@greenline.example", "c-greenline", 404},
        {"/api/site-maps?id=m-kp-1", "supervisor@greenline.example", "c-greenline", 200},
    };
    for (const Case &c : cases)
        EXPECT_EQ(get(c.path, c.email, c.company).first, c.status) << c.path << " " << c.email << " " << c.company;
}

TEST_F(StandinOfflineTest, PacketCarriesTheSiteAndALeaseForTheRole)
{
    for (const char *email : {"supervisor@greenline.example", "viewer@greenline.example"}) {
        SCOPED_TRACE(email);
        const auto [status, body] = get("/api/offline/bootstrap?project=p-kings-park", email);
        // ASSERT leaves the whole test, so a refused download is reported with its message and the
        // checks below never parse an error text as a packet.
        ASSERT_EQ(status, 200) << body.toStdString();
        const Record packet = json::parseObject(body);
        const Record lease = packet.value("lease").toObject();
        EXPECT_EQ(lease.value("project_id").toString(), "p-kings-park");
        EXPECT_FALSE(lease.value("id").toString().isEmpty());
        // Both times are in milliseconds and the lease lasts eight hours: 8 * 3600 * 1000 =
        // 28,800,000.
        EXPECT_EQ(lease.value("expires_at").toDouble() - lease.value("issued_at").toDouble(), 8 * 3600 * 1000.0);
        // The role is read from the start of the address, so an address added to the loop must
        // begin with "viewer" exactly when its member is one.
        const bool viewer = QByteArray(email).startsWith("viewer");
        EXPECT_EQ(lease.value("access").toString(), viewer ? "read" : "write");
        EXPECT_EQ(json::lookup(packet.value("user"), "role").toString(), viewer ? "viewer" : "supervisor");

        const Record data = packet.value("data").toObject();
        EXPECT_EQ(data.value("projects").toArray().size(), 1);
        // This looks at the records that were sent. The counts around it are tied to the sample
        // data and must change with it: one project, two site maps and five employees.
        for (const char *module : {"tasks", "diaries", "site_maps"})
            for (const JSONValue &record : data.value(module).toArray())
                EXPECT_EQ(json::lookup(record, "project_id").toString(), "p-kings-park") << module;
        EXPECT_EQ(data.value("site_maps").toArray().size(), 2);
        EXPECT_EQ(data.value("employees").toArray().size(), 5) << "company-wide records come along";
    }
}

} // namespace
