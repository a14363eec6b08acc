#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSet>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include "Helpers/Await.h"
#include "Helpers/TestHttpServer.h"
#include "Library/ConnectionFault.h"
#include "Networking/SubsonicClient.h"

using Items = QList<std::pair<QString, QString>>;

namespace {

const QStringList FixedNames{QStringLiteral("u"), QStringLiteral("t"), QStringLiteral("s"), QStringLiteral("v"),
    QStringLiteral("c"), QStringLiteral("f")};

// The query items of a URL the way a server decodes them.
Items itemsOf(const QUrl &url)
{
    TestHttpServer::Request request;
    request.target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    return request.queryItems();
}

Items ownItems(const Items &items)
{
    return items.mid(FixedNames.size());
}

// The transfer time-out and the whole request's bound of the transport table.
constexpr int TimeOutMs = 800;
constexpr int DeadlineMs = 2000;

// A certificate for 127.0.0.1 that the transport table trusts, and its key.
const QByteArray TestKey = R"(-----BEGIN EC PRIVATE KEY-----
MHcCAQEEIIWk+BDPAvMW/5N9SMo0GK7cp1+IAWsl2wkihvvqtPFmoAoGCCqGSM49
AwEHoUQDQgAEhFmDktQzI3QXuHhI65EC4G4DI6mj4E4QVY05XOCrOYyd61wCcULO
egY435ynw3pcqra1xjn030ZjfOhoP/ViAQ==
-----END EC PRIVATE KEY-----
)";
const QByteArray TestCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBXTCCAQKgAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w
LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEwMDAwMDBaMBQxEjAQBgNVBAMM
CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABIRZg5LUMyN0F7h4
SOuRAuBuAyOpo+BOEFWNOVzgqzmMnetcAnFCznoGON+cp8N6XKq2tcY59N9GY3zo
aD/1YgGjQzBBMA8GA1UdEwEB/wQFMAMBAf8wDwYDVR0RBAgwBocEfwAAATAdBgNV
HQ4EFgQUHH+xEfl9a0EI7XzJ+ZZ498R4/XowCgYIKoZIzj0EAwIDSQAwRgIhAL5O
WXR7HTW91WPFSGx6zFsptZrc+UFt1pdG3gRAxsHsAiEAnhvP0wrTLZOHjBRR24HH
oCI60gdksOTQYAq5voUy79w=
-----END CERTIFICATE-----
)";

} // namespace

class TestSubsonicClient : public QObject
{
    Q_OBJECT

    TestHttpServer *m_server = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
    UrlSession *m_session = nullptr;

    SubsonicClient client(const QString &password = QStringLiteral("sesame")) const
    {
        return SubsonicClient(ServerConfig{m_server->baseUrl(), QStringLiteral("alice"), password}, m_session);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = new TestHttpServer(this);
        QVERIFY(m_server->listen());
        m_manager = new QNetworkAccessManager(this);
        m_session = new UrlSession(m_manager);
    }

    void init()
    {
        m_server->clearRequests();
        m_server->setHandler({});
        m_server->clearResponses();
    }

    // ---- Signing and URLs ----

    void tokenVector()
    {
        QCOMPARE(SubsonicClient::token(QStringLiteral("sesame"), QStringLiteral("c19b2d")),
            QStringLiteral("26719a1196d2a940705a59634eb18eab"));
        QCOMPARE(SubsonicClient::token(QString(), QStringLiteral("abc")),
            QString::fromLatin1(QCryptographicHash::hash("abc", QCryptographicHash::Md5).toHex()));
        QCOMPARE(SubsonicClient::token(QStringLiteral("pässwörd"), QStringLiteral("s")),
            QString::fromLatin1(
                QCryptographicHash::hash(QStringLiteral("pässwörds").toUtf8(), QCryptographicHash::Md5).toHex()));
    }

    void saltIsDrawnFromTheAlphabet()
    {
        QCOMPARE(SubsonicClient::makeSalt(0), QString());
        QSet<QChar> seen;
        QSet<QString> salts;
        for (int i = 0; i < 300; ++i) {
            const QString salt = SubsonicClient::makeSalt(12);
            QCOMPARE(salt.size(), 12);
            for (QChar c : salt) {
                QVERIFY2((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'), qPrintable(salt));
                seen.insert(c);
            }
            salts.insert(salt);
        }
        QCOMPARE(seen.size(), 36);
        QCOMPARE(salts.size(), 300);
    }

    void urlCarriesTheFixedItemsThenTheCallsOwn()
    {
        const SubsonicClient c = client();
        const QUrl url = c.url(QStringLiteral("updatePlaylist"),
            {{QStringLiteral("playlistId"), QStringLiteral("7")}, {QStringLiteral("songIdToAdd"), QStringLiteral("b")},
                {QStringLiteral("songIdToAdd"), QStringLiteral("a")}});
        const Items items = itemsOf(url);
        QCOMPARE(items.size(), 9);
        for (int i = 0; i < FixedNames.size(); ++i)
            QCOMPARE(items[i].first, FixedNames[i]);
        QCOMPARE(items[0].second, QStringLiteral("alice"));
        QCOMPARE(items[1].second, SubsonicClient::token(QStringLiteral("sesame"), items[2].second));
        QCOMPARE(items[3].second, QStringLiteral("1.16.1"));
        QCOMPARE(items[4].second, QStringLiteral("Lirna"));
        QCOMPARE(items[5].second, QStringLiteral("json"));
        QCOMPARE(ownItems(items),
            (Items{{QStringLiteral("playlistId"), QStringLiteral("7")}, {QStringLiteral("songIdToAdd"), QStringLiteral("b")},
                {QStringLiteral("songIdToAdd"), QStringLiteral("a")}}));
        QVERIFY(!url.toString().contains(QStringLiteral("sesame")));
    }

    void twoUrlsDifferOnlyInTokenAndSalt()
    {
        const SubsonicClient c = client();
        const Items first = itemsOf(c.url(QStringLiteral("getAlbum"), {{QStringLiteral("id"), QStringLiteral("1")}}));
        const Items second = itemsOf(c.url(QStringLiteral("getAlbum"), {{QStringLiteral("id"), QStringLiteral("1")}}));
        QCOMPARE(first.size(), second.size());
        for (int i = 0; i < first.size(); ++i) {
            if (first[i].first == u"t" || first[i].first == u"s")
                QVERIFY(first[i].second != second[i].second);
            else
                QCOMPARE(first[i], second[i]);
        }
    }

    void basePath_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::newRow("no path") << "http://h:4533" << "/rest/ping";
        QTest::newRow("root") << "http://h:4533/" << "/rest/ping";
        QTest::newRow("base path") << "https://h/x" << "/x/rest/ping";
        QTest::newRow("base path with slash") << "https://h/x/" << "/x/rest/ping";
        QTest::newRow("deeper") << "https://h/music/sub" << "/music/sub/rest/ping";
    }

    void basePath()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        const SubsonicClient c(ServerConfig{QUrl(base), QStringLiteral("u"), QStringLiteral("p")}, m_session);
        QCOMPARE(c.url(QStringLiteral("ping"), {}).path(), path);
    }

    void coverArtUrl()
    {
        const SubsonicClient c = client();
        const QUrl plain = c.coverArtURL(QStringLiteral("al-1"), std::nullopt);
        QCOMPARE(plain.path(), QStringLiteral("/rest/getCoverArt"));
        Items items = itemsOf(plain);
        QCOMPARE(items.size(), 7);
        QCOMPARE(items.last(), (std::pair{QStringLiteral("id"), QStringLiteral("al-1")}));
        items = itemsOf(c.coverArtURL(QStringLiteral("al-1"), 1024));
        QCOMPARE(items.size(), 8);
        QCOMPARE(items.last(), (std::pair{QStringLiteral("size"), QStringLiteral("1024")}));
    }

    void awkwardValuesReachTheServerAsGiven_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plus") << "rock+roll";
        QTest::newRow("ampersand and equals") << "a&b=c";
        QTest::newRow("spaces") << "  two  spaces ";
        QTest::newRow("non-ascii") << QStringLiteral("Sigur Rós – Ágætis byrjun 日本");
        QTest::newRow("percent and hash") << "100% #1?";
        QTest::newRow("empty") << "";
    }

    void awkwardValuesReachTheServerAsGiven()
    {
        QFETCH(QString, value);
        m_server->setResponse("/rest/search3", TestHttpServer::ok(R"("searchResult3":{})"));
        TestAwait::await(client(value).search(value, 1, 2, 3, 4));
        const TestHttpServer::Request request = m_server->lastRequest();
        QCOMPARE(request.queryValue(QStringLiteral("query")), value);
        QCOMPARE(request.queryValue(QStringLiteral("t")),
            SubsonicClient::token(value, request.queryValue(QStringLiteral("s"))));
    }

    // ---- The request road ----

    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind"); // -1: success
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");

        const QByteArray ok = R"({"subsonic-response":{"status":"ok"}})";
        const QString invalid = QStringLiteral(
            "The server response could not be read. Check that the URL points to a Subsonic-compatible server.");
        const int http = int(SubsonicError::Kind::Http);
        const int server = int(SubsonicError::Kind::Server);
        const int unreadable = int(SubsonicError::Kind::InvalidResponse);

        QTest::newRow("200 read") << 200 << ok << -1 << 0 << QString();
        QTest::newRow("299 read") << 299 << ok << -1 << 0 << QString();
        QTest::newRow("300") << 300 << ok << http << 0 << "The server returned HTTP 300.";
        QTest::newRow("404") << 404 << ok << http << 0 << "The server returned HTTP 404.";
        QTest::newRow("500") << 500 << ok << http << 0 << "The server returned HTTP 500.";
        QTest::newRow("html page") << 200 << QByteArray("<html><body>Hello</body></html>") << unreadable << 0
                                   << invalid;
        QTest::newRow("no envelope") << 200 << QByteArray(R"({"status":"ok"})") << unreadable << 0 << invalid;
        QTest::newRow("status not text") << 200 << QByteArray(R"({"subsonic-response":{"status":1}})")
                                         << unreadable << 0 << invalid;
        QTest::newRow("status OK is a failure") << 200 << QByteArray(R"({"subsonic-response":{"status":"OK"}})")
                                                << server << -1 << "Unknown server error";
        QTest::newRow("status Ok is a failure") << 200 << QByteArray(R"({"subsonic-response":{"status":"Ok"}})")
                                                << server << -1 << "Unknown server error";
        QTest::newRow("wrong credentials")
            << 200 << QByteArray(R"({"subsonic-response":{"status":"failed","error":{"code":40,"message":"nope"}}})")
            << server << 40 << "Wrong username or password.";
        QTest::newRow("server message")
            << 200
            << QByteArray(R"({"subsonic-response":{"status":"failed","error":{"code":70,"message":"Not found"}}})")
            << server << 70 << "Not found";
        QTest::newRow("error without message")
            << 200 << QByteArray(R"({"subsonic-response":{"status":"failed","error":{"code":10}}})") << server << 10
            << "Unknown server error";
        QTest::newRow("error without code")
            << 200 << QByteArray(R"({"subsonic-response":{"status":"failed","error":{"message":"x"}}})")
            << unreadable << 0 << invalid;
        QTest::newRow("error code as text")
            << 200 << QByteArray(R"({"subsonic-response":{"status":"failed","error":{"code":"40"}}})")
            << unreadable << 0 << invalid;
    }

    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(QString, description);
        m_server->setResponse("/rest/ping", TestHttpServer::json(body, status));
        try {
            TestAwait::await(client().ping());
            QCOMPARE(kind, -1);
        } catch (const SubsonicError &error) {
            QCOMPARE(int(error.kind()), kind);
            QCOMPARE(error.localizedDescription(), description);
            if (error.kind() == SubsonicError::Kind::Server)
                QCOMPARE(error.code(), code);
            if (error.kind() == SubsonicError::Kind::Http)
                QCOMPARE(error.httpStatus(), status);
        }
    }

    // A call whose request target would pass the bound goes to the same
    // address as a form of the same items, signed afresh; up to the bound it
    // stays a GET. Reads and writes alike.
    void longCallsGoAsForms_data()
    {
        QTest::addColumn<QString>("call"); // "rename" or "search"
        QTest::addColumn<int>("over"); // target bytes past the bound
        QTest::newRow("a rename just under the bound") << "rename" << 0;
        QTest::newRow("a rename just over the bound") << "rename" << 1;
        QTest::newRow("a search just under the bound") << "search" << 0;
        QTest::newRow("a search just over the bound") << "search" << 1;
    }

    void longCallsGoAsForms()
    {
        QFETCH(QString, call);
        QFETCH(int, over);
        const bool rename = call == u"rename";
        const QString endpoint = rename ? QStringLiteral("updatePlaylist") : QStringLiteral("search3");
        const auto paramsOf = [rename](const QString &text) {
            return rename
                ? Items {{QStringLiteral("playlistId"), QStringLiteral("p1")}, {QStringLiteral("name"), text}}
                : Items {{QStringLiteral("query"), text},
                    {QStringLiteral("artistCount"), QStringLiteral("1")},
                    {QStringLiteral("albumCount"), QStringLiteral("2")},
                    {QStringLiteral("songCount"), QStringLiteral("3")},
                    {QStringLiteral("songOffset"), QStringLiteral("4")}};
        };
        const SubsonicClient c = client();
        QueryItems bare;
        for (const auto &[name, value] : paramsOf(QString()))
            bare.append({name, value});
        const qsizetype shortest
            = c.url(endpoint, bare).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority).size();
        const QString text(SubsonicClient::LongRequestBytes - shortest + over, u'x');
        m_server->setResponse("/rest/updatePlaylist", TestHttpServer::ok());
        m_server->setResponse("/rest/search3", TestHttpServer::ok(R"("searchResult3":{})"));
        if (rename)
            TestAwait::await(c.updatePlaylist(QStringLiteral("p1"), text, {}, {}));
        else
            TestAwait::await(c.search(text, 1, 2, 3, 4));
        QCOMPARE(m_server->requests().size(), 1);
        const TestHttpServer::Request request = m_server->lastRequest();
        QCOMPARE(ownItems(request.queryItems()), paramsOf(text));
        QCOMPARE(request.queryValue(QStringLiteral("t")),
            SubsonicClient::token(QStringLiteral("sesame"), request.queryValue(QStringLiteral("s"))));
        if (over == 0) {
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.target.size(), SubsonicClient::LongRequestBytes);
            return;
        }
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, "/rest/" + endpoint.toLatin1());
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(request.queryItems().first(), (std::pair {QStringLiteral("u"), QStringLiteral("alice")}));
    }

    // A form the server did not take (it refuses the method, or reads no
    // parameter) goes once more as a GET; when that is refused for its
    // length too, the call says so. Other failures are the form's own.
    void refusedFormsGoOnceAsAGet_data()
    {
        QTest::addColumn<TestHttpServer::Response>("toForm");
        QTest::addColumn<TestHttpServer::Response>("toQuery");
        QTest::addColumn<QByteArrayList>("methods");
        QTest::addColumn<QString>("failure"); // empty: the order is saved
        const auto ok = TestHttpServer::ok();
        const auto missing = TestHttpServer::failed(10, "Required parameter is missing.");
        const auto too = TestHttpServer::json("too long", 414);
        const QString tooLong = QStringLiteral("The server couldn't take a request this long.");
        const QByteArrayList both {"POST", "GET"};
        QTest::newRow("405, then taken as a GET")
            << TestHttpServer::json("no", 405) << ok << both << QString();
        QTest::newRow("501, then taken as a GET")
            << TestHttpServer::json("no", 501) << ok << both << QString();
        QTest::newRow("parameters missing, then taken as a GET") << missing << ok << both << QString();
        QTest::newRow("405, then 414") << TestHttpServer::json("no", 405) << too << both << tooLong;
        QTest::newRow("405, then 400")
            << TestHttpServer::json("no", 405) << TestHttpServer::json("bad", 400) << both << tooLong;
        QTest::newRow("parameters missing twice") << missing << missing << both << tooLong;
        QTest::newRow("405, then another failure")
            << TestHttpServer::json("no", 405) << TestHttpServer::failed(70, "Playlist not found") << both
            << QStringLiteral("Playlist not found");
        QTest::newRow("a failure of its own is not sent again")
            << TestHttpServer::failed(70, "Playlist not found") << ok << QByteArrayList {"POST"}
            << QStringLiteral("Playlist not found");
        QTest::newRow("500 is not sent again")
            << TestHttpServer::json("boom", 500) << ok << QByteArrayList {"POST"}
            << QStringLiteral("The server returned HTTP 500.");
        QTest::newRow("closed unanswered, not sent again")
            << TestHttpServer::dropped() << ok << QByteArrayList {"POST"}
            << QStringLiteral("The network connection was lost.");
    }

    void refusedFormsGoOnceAsAGet()
    {
        QFETCH(TestHttpServer::Response, toForm);
        QFETCH(TestHttpServer::Response, toQuery);
        QFETCH(QByteArrayList, methods);
        QFETCH(QString, failure);
        m_server->setHandler([toForm, toQuery](const TestHttpServer::Request &request) {
            return request.method == "POST" ? toForm : toQuery;
        });
        QStringList order;
        for (int n = 0; n < 300; ++n)
            order.append(QStringLiteral("song-%1").arg(n).leftJustified(36, u'0'));
        QString error;
        try {
            TestAwait::await(client().replacePlaylistSongs(QStringLiteral("p1"), order));
        } catch (const SubsonicError &e) {
            error = e.localizedDescription();
            QCOMPARE(e.kind() == SubsonicError::Kind::TooLong, failure.startsWith(u"The server couldn't"));
        } catch (const TransportError &e) {
            error = e.localizedDescription();
            QCOMPARE(e.code(), QNetworkReply::RemoteHostClosedError);
        }
        QCOMPARE(error, failure);
        QByteArrayList sent;
        for (const TestHttpServer::Request &request : m_server->requests()) {
            sent.append(request.method);
            QStringList arrived;
            for (const auto &[name, value] : request.queryItems()) {
                if (name == u"songId")
                    arrived.append(value);
            }
            QCOMPARE(arrived, order);
        }
        QCOMPARE(sent, methods);
        // Each try is signed afresh.
        if (methods.size() == 2)
            QVERIFY(m_server->requests().at(0).queryValue(QStringLiteral("s"))
                != m_server->requests().at(1).queryValue(QStringLiteral("s")));
    }

    // A failure after the status line wins over the status: the call fails
    // the way the transfer did, not as an answer that could not be read. A
    // write fails as a read does, and neither outlives the session's deadline
    // however its answer or its redirects come.
    void transferFailsAfterTheStatus_data()
    {
        QTest::addColumn<TestHttpServer::Response>("response");
        QTest::addColumn<QString>("via"); // "server", "https" (a TLS front) or "proxy"
        QTest::addColumn<ConnectionFault>("fault");
        QTest::addColumn<QString>("description");
        const QByteArray body = R"({"subsonic-response":{"status":"ok","version":"1.16.1"}})";
        const ConnectionFault offline = ConnectionFault::offline();
        const auto other = [](const char *text) { return ConnectionFault::other(QString::fromUtf8(text)); };
        // In a Location, {plain} names a port that speaks no TLS, {self} the
        // server that answers.
        const auto redirect = [](const QByteArray &location) {
            TestHttpServer::Response moved = TestHttpServer::json("moved", 302);
            moved.headers.append({"Location", location});
            return moved;
        };
        TestHttpServer::Response cut = TestHttpServer::json(body);
        cut.sendOnly = body.size() / 2;
        QTest::newRow("body cut off") << cut << "server" << offline << "The network connection was lost.";
        TestHttpServer::Response stalled = TestHttpServer::json(body);
        stalled.sendOnly = 10;
        stalled.stall = true;
        QTest::newRow("stall after the headers")
            << stalled << "server" << offline << "The request timed out.";
        const char *insecure = "The server redirected to an address that is not secure.";
        QTest::newRow("redirect to a failing https address")
            << redirect("https://{plain}/") << "server"
            << other("A secure connection to the server could not be made.")
            << "A secure connection to the server could not be made.";
        QTest::newRow("redirect from https to http")
            << redirect("http://{plain}/rest/ping") << "https" << other(insecure) << insecure;
        const char *endless = "The server redirected too many times.";
        QTest::newRow("redirect to itself")
            << redirect("http://{self}/rest/x") << "server" << other(endless) << endless;
        // Past Qt's limits for a header, and the connection stays open.
        TestHttpServer::Response huge = redirect("http://{self}/" + QByteArray(300 * 1024, 'a'));
        huge.stall = true;
        const char *unusable = "The server redirected to an address that can't be used.";
        QTest::newRow("Location of 300 KB") << huge << "server" << other(unusable) << unusable;
        TestHttpServer::Response trickle = TestHttpServer::json(body);
        trickle.trickleMs = TimeOutMs / 4;
        QTest::newRow("answer trickling in") << trickle << "server" << offline << "The request timed out.";
        TestHttpServer::Response hop = redirect("http://{self}/rest/x");
        hop.delayMs = TimeOutMs / 2;
        QTest::newRow("redirects, each within the time-out")
            << hop << "server" << offline << "The request timed out.";
        TestHttpServer::Response ntlm = TestHttpServer::json("denied", 401);
        ntlm.headers.append({QByteArray("WWW-Authenticate"), QByteArray("NTLM")});
        QTest::newRow("401 with an NTLM challenge")
            << ntlm << "server" << ConnectionFault::unauthorized() << "The server returned HTTP 401.";
        TestHttpServer::Response proxy = TestHttpServer::json("denied", 407);
        proxy.headers.append({QByteArray("Proxy-Authenticate"), QByteArray("NTLM")});
        QTest::newRow("407 from the proxy")
            << proxy << "proxy" << ConnectionFault::server(QStringLiteral("The server returned HTTP 407."))
            << "The server returned HTTP 407.";
    }

    void transferFailsAfterTheStatus()
    {
        QFETCH(TestHttpServer::Response, response);
        QFETCH(QString, via);
        QFETCH(ConnectionFault, fault);
        QFETCH(QString, description);
        QTcpServer plain;
        QVERIFY(plain.listen(QHostAddress::LocalHost));
        int plainRequests = 0;
        connect(&plain, &QTcpServer::newConnection, &plain, [&plain, &plainRequests] {
            while (QTcpSocket *socket = plain.nextPendingConnection()) {
                ++plainRequests;
                socket->write("HTTP/1.1 400 Bad Request\r\n\r\n");
                socket->disconnectFromHost();
            }
        });
        QSslServer secure;
        QUrl base = m_server->baseUrl();
        if (via == u"https") {
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(QSslCertificate(TestCertificate));
            config.setPrivateKey(QSslKey(TestKey, QSsl::Ec));
            secure.setSslConfiguration(config);
            QVERIFY(secure.listen(QHostAddress::LocalHost));
            QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
            trusting.addCaCertificate(QSslCertificate(TestCertificate));
            QSslConfiguration::setDefaultConfiguration(trusting);
            base = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(secure.serverPort()));
        }
        const QByteArray self = base.authority().toLatin1();
        for (auto &[name, value] : response.headers) {
            value.replace("{plain}", "127.0.0.1:" + QByteArray::number(plain.serverPort()));
            value.replace("{self}", self);
        }
        // When each call's first request arrived, on the server's clock.
        QElapsedTimer clock;
        clock.start();
        std::optional<qint64> firstArrival;
        const auto arrived = [&firstArrival, &clock] {
            if (!firstArrival)
                firstArrival = clock.elapsed();
        };
        QObject listening;
        connect(m_server, &TestHttpServer::requestReceived, &listening, arrived);
        m_server->setHandler([response](const TestHttpServer::Request &) { return response; });
        connect(&secure, &QTcpServer::pendingConnectionAvailable, &secure, [&secure, &response, arrived] {
            while (QTcpSocket *socket = secure.nextPendingConnection()) {
                auto received = std::make_shared<QByteArray>();
                connect(socket, &QIODevice::readyRead, socket, [socket, received, &response, arrived] {
                    *received += socket->readAll();
                    if (!received->contains("\r\n\r\n"))
                        return;
                    arrived();
                    QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
                    for (const auto &[name, value] : response.headers)
                        answer += name + ": " + value + "\r\n";
                    socket->write(answer + "Content-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
        QNetworkAccessManager manager;
        if (via == u"proxy") {
            manager.setProxy(
                QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_server->port()));
            base = QUrl(QStringLiteral("http://127.0.0.1:9")); // only the proxy is asked
        }
        UrlSession impatient(&manager, TimeOutMs, {}, DeadlineMs);
        const SubsonicClient c(ServerConfig {base, QStringLiteral("alice"), QStringLiteral("x")}, &impatient);

        const auto check = [&]<typename T>(QCoro::Task<T> task) {
            firstArrival.reset();
            std::exception_ptr error;
            try {
                TestAwait::await(std::move(task));
            } catch (...) {
                error = std::current_exception();
            }
            const qint64 ended = clock.elapsed();
            QVERIFY2(error, "the call succeeded");
            QCOMPARE(ConnectionFault::describe(error), description);
            QCOMPARE(ConnectionFault::fromError(error), fault);
            QVERIFY(firstArrival);
            QVERIFY2(ended - *firstArrival <= impatient.requestDeadlineMs() + TimeOutMs,
                qPrintable(QStringLiteral("ended %1 ms after its first request arrived").arg(ended - *firstArrival)));
        };
        check(c.ping());
        if (QTest::currentTestFailed())
            return;
        check(c.updatePlaylist(QStringLiteral("p1"), std::nullopt, {QStringLiteral("s9")}, {}));
        if (via == u"https")
            QCOMPARE(plainRequests, 0);
    }

    // A write goes on through any redirect and reaches the server once: also
    // when the server closes the connection after reading it (it may have
    // applied it), and however the redirect is answered. Reads pass too. A
    // long write goes on as a form: every hop a POST with the whole body.
    void writesAndReadsPassRedirects_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("target"); // "server", "server closes" or "itself"
        QTest::addColumn<int>("songs"); // added by the write
        for (int status : {301, 302, 303, 307, 308}) {
            QTest::addRow("%d", status) << status << QStringLiteral("server") << 1;
            QTest::addRow("%d, closed after the write was read", status)
                << status << QStringLiteral("server closes") << 1;
            QTest::addRow("%d, a long write", status) << status << QStringLiteral("server") << 200;
            QTest::addRow("%d, a long write, closed after it was read", status)
                << status << QStringLiteral("server closes") << 200;
        }
        QTest::newRow("308 to itself, without end") << 308 << QStringLiteral("itself") << 1;
    }

    void writesAndReadsPassRedirects()
    {
        QFETCH(int, status);
        QFETCH(QString, target);
        QFETCH(int, songs);
        QStringList added;
        for (int n = 0; n < songs; ++n)
            added.append(QStringLiteral("s9-%1").arg(n).leftJustified(36, u'0'));
        TestHttpServer front;
        QVERIFY(front.listen());
        front.redirectEverythingTo(target == u"itself" ? front.baseUrl() : m_server->baseUrl(), status);
        m_server->setResponse(
            "/rest/getPlaylist", TestHttpServer::ok(R"("playlist":{"id":"p1","name":"P"})"));
        m_server->setResponse("/rest/updatePlaylist",
            target == u"server closes" ? TestHttpServer::dropped() : TestHttpServer::ok());
        const SubsonicClient c(
            ServerConfig {front.baseUrl(), QStringLiteral("alice"), QStringLiteral("sesame")}, m_session);
        const auto failure = []<typename T>(QCoro::Task<T> task) -> std::optional<TransportError> {
            try {
                TestAwait::await(std::move(task));
            } catch (const TransportError &error) {
                return error;
            }
            return std::nullopt;
        };

        const std::optional<TransportError> read = failure(c.playlist(QStringLiteral("p1")));
        const std::optional<TransportError> write
            = failure(c.updatePlaylist(QStringLiteral("p1"), std::nullopt, added, {}));
        if (target == u"itself") {
            QVERIFY(read && write);
            QCOMPARE(read->code(), QNetworkReply::TooManyRedirectsError);
            QCOMPARE(write->code(), QNetworkReply::TooManyRedirectsError);
            QCOMPARE(front.requestCount({"/rest/updatePlaylist"}), UrlSession::RedirectLimit + 1);
            QCOMPARE(m_server->requests().size(), 0);
            return;
        }
        QVERIFY2(!read, qPrintable(read ? read->localizedDescription() : QString()));
        QVERIFY2(write.has_value() == (target == u"server closes"),
            qPrintable(write ? write->localizedDescription() : QStringLiteral("the write went through")));
        if (write)
            QCOMPARE(write->code(), QNetworkReply::RemoteHostClosedError);
        QCOMPARE(front.requestCount({"/rest/updatePlaylist"}), 1);
        QCOMPARE(m_server->requestCount({"/rest/updatePlaylist"}), 1);
        const QByteArray method = songs > 1 ? "POST" : "GET";
        QCOMPARE(front.lastRequest().method, method);
        const TestHttpServer::Request applied = m_server->lastRequest();
        QCOMPARE(applied.method, method);
        QStringList arrived;
        for (const auto &[name, value] : applied.queryItems()) {
            if (name == u"songIdToAdd")
                arrived.append(value);
        }
        QCOMPARE(arrived, added);
        QCOMPARE(applied.queryValue(QStringLiteral("t")),
            SubsonicClient::token(QStringLiteral("sesame"), applied.queryValue(QStringLiteral("s"))));
    }

    // Where a redirect leads a request that carries credentials: never to a
    // less safe address, nor away from http.
    void redirectTargets_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QString>("target"); // empty: refused
        QTest::addColumn<int>("refusal");
        const QString from = QStringLiteral("https://h/music/rest/ping?u=a&t=x");
        const int none = int(QNetworkReply::NoError);
        const int insecure = int(QNetworkReply::InsecureRedirectError);
        const int unknown = int(QNetworkReply::ProtocolUnknownError);
        QTest::newRow("http to https") << "http://h/rest/ping?t=x" << QByteArray("https://h/rest/ping?t=x")
                                       << "https://h/rest/ping?t=x" << none;
        QTest::newRow("http to http") << "http://h/rest/ping" << QByteArray("http://g:8080/rest/ping")
                                      << "http://g:8080/rest/ping" << none;
        QTest::newRow("https to https")
            << from << QByteArray("https://g/rest/ping?u=a&t=x") << "https://g/rest/ping?u=a&t=x" << none;
        QTest::newRow("https to http")
            << from << QByteArray("http://h/music/rest/ping?u=a&t=x") << QString() << insecure;
        QTest::newRow("https to http, upper case")
            << from << QByteArray("HTTP://h/rest/ping") << QString() << insecure;
        QTest::newRow("absolute path")
            << from << QByteArray("/new/rest/ping?u=a") << "https://h/new/rest/ping?u=a" << none;
        QTest::newRow("relative path")
            << from << QByteArray("getPlaylists?t=y") << "https://h/music/rest/getPlaylists?t=y" << none;
        QTest::newRow("no scheme") << from << QByteArray("//g:444/rest/ping") << "https://g:444/rest/ping"
                                   << none;
        QTest::newRow("encoded query kept") << "http://h/" << QByteArray("http://h/rest/x?name=a%26b%2Bc")
                                            << "http://h/rest/x?name=a%26b%2Bc" << none;
        QTest::newRow("ftp") << from << QByteArray("ftp://h/rest/ping") << QString() << unknown;
        QTest::newRow("file") << "http://h/" << QByteArray("file:///etc/passwd") << QString() << unknown;
        QTest::newRow("no location") << from << QByteArray() << QString() << unknown;
    }

    void redirectTargets()
    {
        QFETCH(QString, from);
        QFETCH(QByteArray, location);
        QFETCH(QString, target);
        QFETCH(int, refusal);
        try {
            const QUrl url = UrlSession::redirectTarget(QUrl(from), location);
            QCOMPARE(url.toString(QUrl::FullyEncoded), target);
            QCOMPARE(refusal, int(QNetworkReply::NoError));
        } catch (const TransportError &error) {
            QVERIFY2(target.isEmpty(), qPrintable(error.localizedDescription()));
            QCOMPARE(int(error.code()), refusal);
        }
    }

    // What is held in memory is bounded: a body announced or sent past the
    // limit of its kind fails at once, long before its transfer would end.
    void bodiesPastTheLimitFail_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<bool>("fails");
        const int answer = int(UrlSession::Body::Answer);
        const int cover = int(UrlSession::Body::Cover);
        QTest::newRow("answer within its limit") << answer << 1000 << true << false;
        QTest::newRow("answer announced past its limit") << answer << 1001 << true << true;
        QTest::newRow("answer sent past its limit") << answer << 3000 << false << true;
        QTest::newRow("cover within its limit") << cover << 500 << false << false;
        QTest::newRow("cover announced past its limit") << cover << 501 << true << true;
        QTest::newRow("cover sent past its limit") << cover << 1000 << false << true;
    }

    void bodiesPastTheLimitFail()
    {
        QFETCH(int, kind);
        QFETCH(int, size);
        QFETCH(bool, announced);
        QFETCH(bool, fails);
        const QByteArray body(size, 'x');
        TestHttpServer::Response response = TestHttpServer::json(body);
        if (announced) {
            response.sendOnly = 0;
        } else {
            response.rawBody = true;
            response.body = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
        }
        // A body past the limit never ends: only the limit can stop it in time.
        response.stall = fails;
        if (!fails)
            response.sendOnly = -1;
        m_server->setResponse("/body", response);
        QNetworkAccessManager manager;
        UrlSession limited(&manager, 5000, BodyLimits {1000, 500});
        const QUrl url = m_server->baseUrl().resolved(QUrl(QStringLiteral("/body")));
        try {
            const HttpResponse answer = TestAwait::await(limited.data(url, {}, UrlSession::Body(kind)));
            QVERIFY(!fails);
            QCOMPARE(answer.body, body);
        } catch (const TransportError &error) {
            QVERIFY2(fails, qPrintable(error.localizedDescription()));
            QVERIFY(error.isTooLarge());
            QCOMPARE(error.localizedDescription(), QStringLiteral("The server's answer is too large."));
        }
    }

    void payloads()
    {
        const SubsonicClient c = client();
        m_server->setResponse("/rest/getAlbumList2", TestHttpServer::ok(R"("albumList2":{})"));
        QCOMPARE(TestAwait::await(c.albums(AlbumListType::Newest, 60, 0)).size(), 0);
        m_server->setResponse("/rest/getAlbumList2", TestHttpServer::ok());
        QVERIFY_THROWS_EXCEPTION(SubsonicError, TestAwait::await(c.albums(AlbumListType::Newest, 60, 0)));
        m_server->setResponse("/rest/getAlbumList2",
            TestHttpServer::ok(R"("albumList2":{"album":[{"id":"1","name":"A"},{"id":"2","name":"B","year":1999}]})"));
        const QList<Album> albums = TestAwait::await(c.albums(AlbumListType::Newest, 60, 0));
        QCOMPARE(albums.size(), 2);
        QCOMPARE(albums[1].year, std::optional<qint64>(1999));

        m_server->setResponse("/rest/getPlaylists", TestHttpServer::ok(R"("playlists":{})"));
        QVERIFY(TestAwait::await(c.playlists()).isEmpty());
        m_server->setResponse("/rest/getArtists", TestHttpServer::ok(R"("artists":{"ignoredArticles":"The"})"));
        QVERIFY(TestAwait::await(c.artists()).isEmpty());
        m_server->setResponse("/rest/search3", TestHttpServer::ok(R"("searchResult3":{"album":[{"id":"1","name":"A"}]})"));
        QVERIFY(TestAwait::await(c.songs(500, 0)).isEmpty());

        // One malformed track fails the whole page.
        m_server->setResponse("/rest/search3",
            TestHttpServer::ok(R"("searchResult3":{"song":[{"id":"1","title":"A"},{"id":"2","title":3}]})"));
        QVERIFY_THROWS_EXCEPTION(SubsonicError, TestAwait::await(c.songs(500, 0)));

        // "ping" succeeds with status "ok" whatever else the object holds.
        m_server->setResponse("/rest/ping",
            TestHttpServer::ok(R"("type":"navidrome","openSubsonic":true,"album":17)"));
        TestAwait::await(c.ping());

        m_server->setResponse("/rest/getAlbum", TestHttpServer::ok(
            R"("album":{"id":"a","name":"A","song":[{"id":"1","title":"One","discNumber":2}]})"));
        const Album album = TestAwait::await(c.album(QStringLiteral("a")));
        QCOMPARE(album.song->at(0).discNumber, std::optional<qint64>(2));
    }

    void callOnATemporaryClientIsSafe()
    {
        m_server->setResponse("/rest/getPlaylist", TestHttpServer::ok(R"("playlist":{"id":"p","name":"P"})"));
        QCoro::Task<PlaylistDetail> task = client().playlist(QStringLiteral("p"));
        const PlaylistDetail detail = TestAwait::await(std::move(task));
        QCOMPARE(detail.name, QStringLiteral("P"));
        QCOMPARE(m_server->lastRequest().queryValue(QStringLiteral("u")), QStringLiteral("alice"));
    }

    // ---- Endpoint parameters ----

    void endpointParameters_data()
    {
        QTest::addColumn<int>("call");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<Items>("params");
        auto s = [](const char *t) { return QString::fromUtf8(t); };
        QTest::newRow("ping") << 0 << QByteArray("/rest/ping") << Items{};
        QTest::newRow("artists") << 1 << QByteArray("/rest/getArtists") << Items{};
        QTest::newRow("artist") << 2 << QByteArray("/rest/getArtist") << Items{{s("id"), s("r1")}};
        QTest::newRow("album") << 3 << QByteArray("/rest/getAlbum") << Items{{s("id"), s("a1")}};
        QTest::newRow("albums") << 4 << QByteArray("/rest/getAlbumList2")
                                << Items{{s("type"), s("alphabeticalByArtist")}, {s("size"), s("60")}, {s("offset"), s("120")}};
        QTest::newRow("songs") << 5 << QByteArray("/rest/search3")
                               << Items{{s("query"), s("")}, {s("artistCount"), s("0")}, {s("albumCount"), s("0")},
                                      {s("songCount"), s("500")}, {s("songOffset"), s("1000")}};
        QTest::newRow("search") << 6 << QByteArray("/rest/search3")
                                << Items{{s("query"), s("abc")}, {s("artistCount"), s("5")}, {s("albumCount"), s("7")},
                                       {s("songCount"), s("10")}, {s("songOffset"), s("0")}};
        QTest::newRow("starred") << 7 << QByteArray("/rest/getStarred2") << Items{};
        QTest::newRow("playlists") << 8 << QByteArray("/rest/getPlaylists") << Items{};
        QTest::newRow("playlist") << 9 << QByteArray("/rest/getPlaylist") << Items{{s("id"), s("p1")}};
        QTest::newRow("createPlaylist") << 10 << QByteArray("/rest/createPlaylist") << Items{{s("name"), s("Mix & Match")}};
        QTest::newRow("updatePlaylist bare") << 11 << QByteArray("/rest/updatePlaylist") << Items{{s("playlistId"), s("p1")}};
        QTest::newRow("updatePlaylist full")
            << 12 << QByteArray("/rest/updatePlaylist")
            << Items{{s("playlistId"), s("p1")}, {s("name"), s("New")}, {s("songIdToAdd"), s("x")},
                   {s("songIdToAdd"), s("y")}, {s("songIndexToRemove"), s("3")}};
        QTest::newRow("replacePlaylistSongs empty") << 13 << QByteArray("/rest/createPlaylist")
                                                    << Items{{s("playlistId"), s("p1")}};
        QTest::newRow("replacePlaylistSongs")
            << 14 << QByteArray("/rest/createPlaylist")
            << Items{{s("playlistId"), s("p1")}, {s("songId"), s("b")}, {s("songId"), s("a")}, {s("songId"), s("b")}};
        QTest::newRow("deletePlaylist") << 15 << QByteArray("/rest/deletePlaylist") << Items{{s("id"), s("p1")}};
        QTest::newRow("star song") << 16 << QByteArray("/rest/star") << Items{{s("id"), s("s1")}};
        QTest::newRow("unstar album") << 17 << QByteArray("/rest/unstar") << Items{{s("albumId"), s("a1")}};
        QTest::newRow("star artist") << 18 << QByteArray("/rest/star") << Items{{s("artistId"), s("r1")}};
        QTest::newRow("scrobble now playing") << 19 << QByteArray("/rest/scrobble")
                                              << Items{{s("id"), s("s1")}, {s("submission"), s("false")}};
        QTest::newRow("scrobble submission") << 20 << QByteArray("/rest/scrobble")
                                             << Items{{s("id"), s("s1")}, {s("submission"), s("true")}};
    }

    void endpointParameters()
    {
        QFETCH(int, call);
        QFETCH(QByteArray, path);
        QFETCH(Items, params);
        // Any path answers with every payload the calls read.
        TestHttpServer::Response all = TestHttpServer::ok(
            R"("artists":{},"artist":{"id":"r","name":"R"},"album":{"id":"a","name":"A"},"albumList2":{},)"
            R"("searchResult3":{},"starred2":{},"playlists":{},"playlist":{"id":"p","name":"P"})");
        m_server->setHandler([all](const TestHttpServer::Request &) { return all; });
        const SubsonicClient c = client();
        const QString id1 = QStringLiteral("p1");
        switch (call) {
        case 0: TestAwait::await(c.ping()); break;
        case 1: TestAwait::await(c.artists()); break;
        case 2: TestAwait::await(c.artist(QStringLiteral("r1"))); break;
        case 3: TestAwait::await(c.album(QStringLiteral("a1"))); break;
        case 4: TestAwait::await(c.albums(AlbumListType::AlphabeticalByArtist, 60, 120)); break;
        case 5: TestAwait::await(c.songs(500, 1000)); break;
        case 6: TestAwait::await(c.search(QStringLiteral("abc"), 5, 7, 10, 0)); break;
        case 7: TestAwait::await(c.starred()); break;
        case 8: TestAwait::await(c.playlists()); break;
        case 9: TestAwait::await(c.playlist(id1)); break;
        case 10: TestAwait::await(c.createPlaylist(QStringLiteral("Mix & Match"))); break;
        case 11: TestAwait::await(c.updatePlaylist(id1, std::nullopt, {}, {})); break;
        case 12:
            TestAwait::await(c.updatePlaylist(id1, QStringLiteral("New"), {QStringLiteral("x"), QStringLiteral("y")}, {3}));
            break;
        case 13: TestAwait::await(c.replacePlaylistSongs(id1, {})); break;
        case 14:
            TestAwait::await(c.replacePlaylistSongs(id1, {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")}));
            break;
        case 15: TestAwait::await(c.deletePlaylist(id1)); break;
        case 16: TestAwait::await(c.setStarred(true, QStringLiteral("s1"))); break;
        case 17: TestAwait::await(c.setStarredAlbumId(false, QStringLiteral("a1"))); break;
        case 18: TestAwait::await(c.setStarredArtistId(true, QStringLiteral("r1"))); break;
        case 19: TestAwait::await(c.scrobble(QStringLiteral("s1"), false)); break;
        case 20: TestAwait::await(c.scrobble(QStringLiteral("s1"), true)); break;
        }
        QCOMPARE(m_server->requests().size(), 1);
        const TestHttpServer::Request request = m_server->lastRequest();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path(), path);
        QCOMPARE(ownItems(request.queryItems()), params);
    }
};

QTEST_GUILESS_MAIN(TestSubsonicClient)
#include "tst_SubsonicClient.moc"
