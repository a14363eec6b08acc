#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include "App/AccountFiles.h"
#include "App/AppState.h"
#include "Downloads/ArtworkFetcher.h"
#include "Downloads/ManifestWriter.h"
#include "Helpers/FakePlaylistServer.h"
#include "Helpers/FakeQueuePlayer.h"
#include "Helpers/FullDisk.h"
#include "Helpers/InMemoryPasswordStore.h"
#include "Helpers/RecordLists.h"
#include "Helpers/TestHttpServer.h"
#include "Library/LibraryStore.h"
#include "Networking/UrlSession.h"
#include "Playback/PlayerController.h"
#include "Playback/SessionFile.h"
#include "Playback/SessionSnapshot.h"
#include "Support/Keychain.h"

using namespace Qt::StringLiterals;

namespace {

struct Outcome
{
    std::exception_ptr error;
};

// QCoro::waitFor never returns from a task that throws: catch inside. (A task
// cannot carry a bare exception_ptr as its value.)
QCoro::Task<Outcome> outcomeOf(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        co_return Outcome {std::current_exception()};
    }
    co_return Outcome {};
}

// Runs a sign-in to its end; the exception it threw, if any.
std::exception_ptr connectNow(
    AppState &state, const QString &url, const QString &user, const QString &password)
{
    return QCoro::waitFor(outcomeOf(state.connect(url, user, password))).error;
}

QVariant stored(const QString &key)
{
    return QSettings().value(key);
}

} // namespace

class TestAppState : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    QTemporaryDir m_settingsDir;
    InMemoryPasswordStore m_keychain;
    TestHttpServer m_server;
    QHash<QByteArray, TestHttpServer::Response> m_answers; // by path, before the usual answers

    QString serverText() const { return m_server.baseUrl().toString(); }
    SubsonicClient client(const QString &user = u"anna"_s) const
    {
        return SubsonicClient(ServerConfig {m_server.baseUrl(), user, u"pw"_s}, UrlSession::shared());
    }

    static bool writeFile(const QString &path, const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    }
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // One downloaded song with its cover in `folder`, owned by `owner`.
    static void writeDownload(const QDir &folder, const Song &song, const QString &owner)
    {
        DownloadManifest manifest;
        manifest.songs.insert(song.id, DownloadedSong {song, u"mp3"_s, 7, {owner}});
        manifest.collections.insert(owner, DownloadCollection {owner, u"First"_s, u"Ann"_s});
        QVERIFY(ManifestWriter::write(folder.filePath(u"manifest.json"_s), manifest));
        QVERIFY(writeFile(
            folder.filePath(DownloadStore::songFileName(song.id, u"mp3"_s)), "song " + song.id.toUtf8()));
        QVERIFY(writeFile(
            folder.filePath(u"artwork/"_s + ArtworkFetcher::offlineFileName(*song.coverArt)), "cover"));
    }

    void storeSignIn(const QString &url, const QString &user, const QString &password)
    {
        QSettings settings;
        settings.setValue(u"serverURL"_s, url);
        settings.setValue(u"username"_s, user);
        m_keychain.items.insert(ServerConfig::accountKey(user, url), password);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(u"LirnaTests"_s);
        QCoreApplication::setApplicationName(u"tst_AppState"_s);
        QVERIFY(m_settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
        QVERIFY(m_server.listen());
        Keychain::setStore(&m_keychain);
    }

    void init()
    {
        QSettings().clear();
        m_keychain = InMemoryPasswordStore();
        m_server.clearRequests();
        m_answers.clear();
        m_server.setHandler([this](const TestHttpServer::Request &request) {
            if (const auto it = m_answers.constFind(request.path()); it != m_answers.constEnd())
                return *it;
            if (request.path().endsWith("/rest/ping"))
                return TestHttpServer::ok();
            if (request.path() == "/rest/getAlbumList2")
                return TestHttpServer::ok(R"("albumList2":{"album":[{"id":"a1","name":"First"}]})");
            return TestHttpServer::json("not here", 404);
        });
    }

    void normalizeServerURL_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // empty: nothing

        QTest::newRow("host and port gain https")
            << u"music.example.com:4533"_s << u"https://music.example.com:4533"_s;
        QTest::newRow("bare host") << u"localhost"_s << u"https://localhost"_s;
        QTest::newRow("blanks trimmed") << u" \t music.example \n"_s << u"https://music.example"_s;
        QTest::newRow("plain http kept") << u"http://10.0.0.5:4533/"_s << u"http://10.0.0.5:4533"_s;
        QTest::newRow("every trailing slash")
            << u"https://host.example/music///"_s << u"https://host.example/music"_s;
        QTest::newRow("other scheme as it stands") << u"ftp://files.example"_s << u"ftp://files.example"_s;
        QTest::newRow("ipv6") << u"http://[::1]:4533/"_s << u"http://[::1]:4533"_s;
        QTest::newRow("query kept") << u"https://h.example/sub?x=1"_s << u"https://h.example/sub?x=1"_s;
        QTest::newRow("user and password dropped")
            << u"https://bob:hunter2@music.example:4533/"_s << u"https://music.example:4533"_s;
        QTest::newRow("user dropped") << u"bob@music.example"_s << u"https://music.example"_s;
        QTest::newRow("empty user info dropped") << u"http://@music.example"_s << u"http://music.example"_s;
        QTest::newRow("user info and no host") << u"https://bob:hunter2@"_s << QString();
        QTest::newRow("scheme alone") << u"https://"_s << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blank") << u"  \n\t "_s << QString();
        QTest::newRow("no host") << u"file:///music"_s << QString();
        QTest::newRow("space in host") << u"my server"_s << QString();
        QTest::newRow("bad port") << u"music.example:99999"_s << QString();
    }

    void normalizeServerURL()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const std::optional<QUrl> url = AppState::normalizeServerURL(typed);
        if (expected.isEmpty()) {
            QVERIFY2(!url, qPrintable(url ? url->toString() : QString()));
        } else {
            QVERIFY(url.has_value());
            QCOMPARE(url->toString(QUrl::FullyEncoded), expected);
        }
    }

    void connectStoresInOrderAfterPing()
    {
        AppState state;
        QVERIFY(!state.client());
        QSignalSpy clientSpy(&state, &AppState::clientChanged);
        const QString url = serverText() + u"/"_s;
        const QString key = u"anna@"_s + serverText();

        bool checked = false;
        m_keychain.onSave = [&](const QString &account) {
            // The ping went out first; both settings are written; no client yet.
            QCOMPARE(m_server.requests().size(), 1);
            QCOMPARE(account, key);
            QCOMPARE(stored(u"serverURL"_s), QVariant(serverText()));
            QCOMPARE(stored(u"username"_s), QVariant(u"anna"_s));
            QVERIFY(!state.client());
            checked = true;
        };
        QVERIFY(!connectNow(state, url, u"anna"_s, u" pass word "_s));
        QVERIFY(checked);

        QCOMPARE(m_server.requests().size(), 1);
        QCOMPARE(m_server.lastRequest().path(), "/rest/ping"_ba);
        QCOMPARE(m_server.lastRequest().queryValue(u"u"_s), u"anna"_s);
        QVERIFY(state.client());
        QCOMPARE(state.client()->config(), (ServerConfig {QUrl(serverText()), u"anna"_s, u" pass word "_s}));
        QCOMPARE(clientSpy.size(), 1);
        QCOMPARE(m_keychain.calls, QStringList {u"save:"_s + key});
        QCOMPARE(m_keychain.items.value(key), u" pass word "_s);
        QCOMPARE(state.passwordSaveError(), QString());
    }

    void failedSignInChangesNothing_data()
    {
        QTest::addColumn<int>("kind"); // 0 server failure, 1 HTTP status, 2 unreadable, 3 no server
        QTest::newRow("wrong password") << 0;
        QTest::newRow("http 500") << 1;
        QTest::newRow("not subsonic") << 2;
        QTest::newRow("nothing listening") << 3;
    }

    void failedSignInChangesNothing()
    {
        QFETCH(int, kind);
        storeSignIn(u"http://old.example"_s, u"old"_s, u"old-password"_s);
        AppState state;
        QVERIFY(state.client());
        const SubsonicClient before = *state.client();
        QSignalSpy clientSpy(&state, &AppState::clientChanged);

        QString url = serverText();
        switch (kind) {
        case 0:
            m_answers.insert("/rest/ping", TestHttpServer::failed(40, "Wrong username or password"));
            break;
        case 1:
            m_answers.insert("/rest/ping", TestHttpServer::json("{}", 500));
            break;
        case 2:
            m_answers.insert("/rest/ping", TestHttpServer::json(R"({"hello":"world"})"));
            break;
        case 3: {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            url = u"http://127.0.0.1:%1"_s.arg(closed.serverPort());
            closed.close();
            break;
        }
        }
        m_keychain.calls.clear();

        const std::exception_ptr error = connectNow(state, url, u"new"_s, u"new-password"_s);
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const SubsonicError &e) {
            QVERIFY(kind != 3);
            if (kind == 0)
                QCOMPARE(e, SubsonicError::server(40, u"Wrong username or password"_s));
            if (kind == 1)
                QCOMPARE(e, SubsonicError::http(500));
            if (kind == 2)
                QCOMPARE(e, SubsonicError::invalidResponse());
        } catch (const TransportError &e) {
            QCOMPARE(kind, 3);
            QCOMPARE(e.code(), QNetworkReply::ConnectionRefusedError);
        }

        QCOMPARE(stored(u"serverURL"_s), QVariant(u"http://old.example"_s));
        QCOMPARE(stored(u"username"_s), QVariant(u"old"_s));
        QVERIFY(m_keychain.calls.isEmpty());
        QCOMPARE(m_keychain.items.size(), 1);
        QCOMPARE(state.client(), before);
        QCOMPARE(clientSpy.size(), 0);
    }

    void unusableAddressSendsNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << u"   "_s;
        QTest::newRow("scheme alone") << u"https://"_s;
    }

    void unusableAddressSendsNothing()
    {
        QFETCH(QString, typed);
        AppState state;
        const std::exception_ptr error = connectNow(state, typed, u"anna"_s, u"pw"_s);
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const SubsonicError &e) {
            QCOMPARE(e, SubsonicError::invalidResponse());
        }
        QVERIFY(m_server.requests().isEmpty());
        QVERIFY(!QSettings().contains(u"serverURL"_s));
        QVERIFY(m_keychain.calls.isEmpty());
        QVERIFY(!state.client());
    }

    // A sign-in is found again by the next launch, whatever the user name
    // and address look like: the key is built from the one stored text.
    void nextLaunchRestoresWithoutRequest_data()
    {
        QTest::addColumn<QString>("typedPath");
        QTest::addColumn<QString>("user");
        QTest::newRow("plain") << QString() << u"anna"_s;
        QTest::newRow("comma and blanks") << u"/"_s << u" doe, john "_s;
        QTest::newRow("separator in name") << u"/music//"_s << u"a@b"_s;
        QTest::newRow("non-ascii path and name") << u"/müsik/"_s << u"jürgen"_s;
        QTest::newRow("escaped path") << u"/my%20music"_s << u"x=y;z"_s;
    }

    void nextLaunchRestoresWithoutRequest()
    {
        QFETCH(QString, typedPath);
        QFETCH(QString, user);
        std::optional<SubsonicClient> signedIn;
        {
            AppState first;
            QVERIFY(!connectNow(first, serverText() + typedPath, user, u"pässword"_s));
            QVERIFY(first.client());
            signedIn = first.client();
        }
        QSettings().sync();
        m_server.clearRequests();
        m_keychain.calls.clear();

        AppState next;
        QVERIFY(next.client());
        QCOMPARE(next.client(), signedIn);
        // The keychain item and the download folder carry the one account key.
        const QString key = signedIn->config().accountKey();
        QCOMPARE(key, user + u"@"_s + stored(u"serverURL"_s).toString());
        QCOMPARE(m_keychain.calls, QStringList {u"password:"_s + key});
        QCOMPARE(QFileInfo(next.downloads()->directory()).fileName(), ArtworkFetcher::offlineFileName(key));
        QVERIFY(m_server.requests().isEmpty());
    }

    void incompleteStoredSignIn_data()
    {
        QTest::addColumn<QVariant>("url");
        QTest::addColumn<QVariant>("user");
        QTest::addColumn<bool>("password");
        QTest::newRow("all there") << QVariant(u"http://a.example"_s) << QVariant(u"anna"_s) << true;
        QTest::newRow("no address") << QVariant() << QVariant(u"anna"_s) << true;
        QTest::newRow("no user") << QVariant(u"http://a.example"_s) << QVariant() << true;
        QTest::newRow("no password") << QVariant(u"http://a.example"_s) << QVariant(u"anna"_s) << false;
        QTest::newRow("address not a url")
            << QVariant(u"http://a b.example"_s) << QVariant(u"anna"_s) << true;
        QTest::newRow("empty address") << QVariant(QString()) << QVariant(u"anna"_s) << true;
        QTest::newRow("address not text")
            << QVariant(QStringList {u"x"_s, u"y"_s}) << QVariant(u"anna"_s) << true;
    }

    void incompleteStoredSignIn()
    {
        QFETCH(QVariant, url);
        QFETCH(QVariant, user);
        QFETCH(bool, password);
        {
            QSettings settings;
            if (url.isValid())
                settings.setValue(u"serverURL"_s, url);
            if (user.isValid())
                settings.setValue(u"username"_s, user);
        }
        if (password)
            m_keychain.items.insert(u"anna@http://a.example"_s, u"pw"_s);
        m_keychain.items.insert(u"anna@http://a b.example"_s, u"pw"_s);
        m_keychain.items.insert(u"anna@"_s, u"pw"_s);

        const bool complete = QByteArray(QTest::currentDataTag()) == "all there";
        AppState state;
        QCOMPARE(state.client().has_value(), complete);
        if (complete)
            QCOMPARE(
                state.client()->config(), (ServerConfig {QUrl(u"http://a.example"_s), u"anna"_s, u"pw"_s}));
        // What was there stays for the next sign-in or sign-out to replace.
        QCOMPARE(QSettings().value(u"serverURL"_s), url);
        QCOMPARE(QSettings().value(u"username"_s), user);
        QVERIFY(m_server.requests().isEmpty());
    }

    // An address an older run stored with user info signs in without it and
    // leaves it nowhere: not in the settings, not in any account key.
    void restoreDropsStoredUserInfo()
    {
        storeSignIn(u"http://bob:hunter2@a.example/music"_s, u"anna"_s, u"pw"_s);
        AppState state;
        QVERIFY(state.client());
        QCOMPARE(
            state.client()->config(), (ServerConfig {QUrl(u"http://a.example/music"_s), u"anna"_s, u"pw"_s}));
        QVERIFY(
            QTest::qWaitFor([] { return stored(u"serverURL"_s) == QVariant(u"http://a.example/music"_s); },
                LIRNA_TRY_TIMEOUT_MS));
        QCOMPARE(m_keychain.items, (QHash<QString, QString> {{u"anna@http://a.example/music"_s, u"pw"_s}}));
        QVERIFY(m_server.requests().isEmpty());

        // The next launch finds the moved sign-in, and a sign-out forgets it.
        AppState next;
        QVERIFY(next.client());
        QCOMPARE(next.client()->config(), state.client()->config());
        next.logout();
        QVERIFY(QTest::qWaitFor([this] { return m_keychain.items.isEmpty(); }, LIRNA_TRY_TIMEOUT_MS));
    }

    // A profile from before the address was cleaned keeps what it left under
    // the old account key: its downloads, its saved session, its saved place.
    void upgradedProfileKeepsItsDownloads_data()
    {
        QTest::addColumn<QString>("newKeyHolds");
        QTest::addColumn<QString>("fullDisk");
        // The key everything is found under afterwards, and the address moves
        // only when everything went.
        QTest::addColumn<bool>("newKey");
        QTest::addColumn<bool>("addressMoves");
        QTest::newRow("an empty folder under the new key") << u"folders"_s << QString() << true << true;
        // Songs whose manifest was never written are still not to be lost.
        QTest::newRow("songs under the new key") << u"stray song"_s << QString() << true << true;
        QTest::newRow("downloads under the new key") << u"downloads"_s << QString() << true << true;
        // Nothing can be merged into it: the downloads stay where they are.
        QTest::newRow("an unreadable manifest under the new key")
            << u"unreadable"_s << QString() << true << false;
        // The disk is full at sign-in: the run goes on under the old key,
        // with nothing moved.
        QTest::newRow("no room for the move's lock") << u"folders"_s << u"lock"_s << false << false;
        QTest::newRow("no room for the saved session") << u"folders"_s << u"session"_s << false << false;
    }

    void upgradedProfileKeepsItsDownloads()
    {
        QFETCH(QString, newKeyHolds);
        QFETCH(QString, fullDisk);
        QFETCH(bool, newKey);
        QFETCH(bool, addressMoves);
        const QString oldText = u"http://bob:hunter2@b.example/music"_s;
        const ServerConfig old {QUrl(oldText), u"anna"_s, {}};
        const ServerConfig clean {QUrl(u"http://b.example/music"_s), u"anna"_s, u"pw"_s};
        const QDir oldFolder(DownloadStore::directory(old));
        const QDir newFolder(DownloadStore::directory(clean));
        for (const QDir &folder : {oldFolder, newFolder})
            QDir(folder).removeRecursively();
        // The saved session and place, and with them the move's lock; with
        // room for the lock, the downloads have a disk of their own.
        std::optional<FullDisk> disk;
        std::optional<FullDisk> downloadsDisk;
        if (!fullDisk.isEmpty())
            disk.emplace(QFileInfo(SessionFile::path()).path());
        if (fullDisk == u"session"_s) {
            downloadsDisk.emplace(QFileInfo(newFolder.path()).path());
            // Without tmpfs the file size limit fills every disk at once, the
            // lock's too, and this row would only repeat the one before.
            for (const FullDisk *mount : {&*disk, &*downloadsDisk})
                QVERIFY2(mount->isMounted(),
                    qPrintable(u"the tmpfs of this row could not be mounted ("_s + mount->mountError()
                        + u"): it needs to run as root"_s));
        }
        storeSignIn(oldText, u"anna"_s, u"pw"_s);
        Song song;
        song.id = u"s1"_s;
        song.title = u"One"_s;
        song.coverArt = u"c1"_s;
        song.duration = 200;
        writeDownload(oldFolder, song, u"album:a1"_s);
        // A first launch of a build that lost them left an empty folder.
        QVERIFY(QDir().mkpath(newFolder.filePath(u"artwork"_s)));
        const QString stray = newFolder.filePath(u"song.mp3"_s);
        if (newKeyHolds == u"stray song"_s)
            QVERIFY(writeFile(stray, "mp3"));
        Song own = song;
        own.id = u"s2"_s;
        own.coverArt = u"c2"_s;
        if (newKeyHolds == u"downloads"_s)
            writeDownload(newFolder, own, u"album:a2"_s);
        if (newKeyHolds == u"unreadable"_s)
            QVERIFY(writeFile(newFolder.filePath(u"manifest.json"_s), "{\"songs\":"));
        const std::optional<QByteArray> session = SessionSnapshot::make(
            old.accountKey(), {song}, 0, 12, false, std::nullopt, RepeatMode::Off, std::nullopt)
                                                      .toJson();
        QVERIFY(session && SessionFile::write(*session));
        QFile location(AccountFiles::savedLocationPath());
        QVERIFY(location.open(QIODevice::WriteOnly));
        location.write(QJsonDocument(QJsonObject {{u"serverKey"_s, old.accountKey()},
                                         {u"selection"_s, u"songs"_s}, {u"path"_s, QJsonArray()}})
                           .toJson());
        location.close();
        if (disk)
            disk->fill();

        AppState state;
        QVERIFY(state.downloads());
        // Requests never carry the user info, whichever key the run goes by.
        QCOMPARE(state.client()->config().baseURL, clean.baseURL);
        const ServerConfig &runKey = newKey ? clean : old;
        QCOMPARE(state.client()->config().accountKey(), runKey.accountKey());
        QCOMPARE(state.downloads()->directory(), DownloadStore::directory(runKey));
        const DownloadManifest &manifest = state.downloads()->manifest();
        QCOMPARE(manifest.isDownloaded(u"album:a1"_s), addressMoves || !newKey);
        if (addressMoves) {
            // The old folder's song, its file and its cover are under the new key.
            QCOMPARE(readAll(newFolder.filePath(DownloadStore::songFileName(u"s1"_s, u"mp3"_s))), "song s1");
            QCOMPARE(readAll(newFolder.filePath(u"artwork/"_s + ArtworkFetcher::offlineFileName(u"c1"_s))),
                "cover");
            QCOMPARE(manifest.songs.value(u"s1"_s).owners, QSet<QString> {u"album:a1"_s});
            QVERIFY(QTest::qWaitFor(
                [] { return stored(u"serverURL"_s) == QVariant(u"http://b.example/music"_s); },
                LIRNA_TRY_TIMEOUT_MS));
        } else {
            QCOMPARE(readAll(oldFolder.filePath(DownloadStore::songFileName(u"s1"_s, u"mp3"_s))), "song s1");
            QVERIFY(DownloadManifest::fromJson(readAll(oldFolder.filePath(u"manifest.json"_s))));
            if (newKeyHolds == u"unreadable"_s)
                QCOMPARE(readAll(newFolder.filePath(u"manifest.json"_s)), "{\"songs\":");
            QCOMPARE(stored(u"serverURL"_s), QVariant(oldText));
        }
        QCOMPARE(manifest.isDownloaded(u"album:a2"_s), newKeyHolds == u"downloads"_s);
        QCOMPARE(QFileInfo::exists(oldFolder.path()), !addressMoves);
        QCOMPARE(QFileInfo::exists(stray), newKeyHolds == u"stray song"_s);
        if (newKeyHolds == u"downloads"_s)
            QCOMPARE(readAll(newFolder.filePath(DownloadStore::songFileName(u"s2"_s, u"mp3"_s))), "song s2");
        const std::optional<SessionSnapshot> restored
            = SessionSnapshot::fromJson(SessionFile::read().value_or(""));
        QVERIFY(restored);
        QCOMPARE(restored->serverKey, runKey.accountKey());
        QCOMPARE(restored->queue.size(), 1);
        QVERIFY(location.open(QIODevice::ReadOnly));
        const QJsonObject place = QJsonDocument::fromJson(location.readAll()).object();
        location.close();
        QCOMPARE(place.value(u"serverKey"_s).toString(), runKey.accountKey());
        QCOMPARE(place.value(u"selection"_s).toString(), u"songs"_s);

        // The player of this run comes back to the saved song, and the file
        // stays for the next start.
        PlayerController player(new FakeQueuePlayer);
        player.restoreSession(*state.client());
        QCOMPARE(idsOf(player.queue()), QStringList {u"s1"_s});
        QCOMPARE(player.currentTime(), 12.0);
        QVERIFY(SessionFile::read());
        state.downloads()->cancelAll();
    }

    // Two copies of the program started at once both move the account. Each
    // round ends with the downloads whole under the new key, and a move that
    // looked at the new key's folder before the other one filled it deletes
    // nothing there.
    void concurrentMovesKeepTheDownloads_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::newRow("side by side") << false;
        QTest::newRow("the other move between look and removal") << true;
    }

    void concurrentMovesKeepTheDownloads()
    {
        QFETCH(bool, forced);
        const ServerConfig old {QUrl(u"http://bob:hunter2@c.example"_s), u"anna"_s, {}};
        const ServerConfig clean {QUrl(u"http://c.example"_s), u"anna"_s, u"pw"_s};
        const QDir oldFolder(DownloadStore::directory(old));
        const QDir newFolder(DownloadStore::directory(clean));
        Song song;
        song.id = u"s1"_s;
        song.coverArt = u"c1"_s;
        for (int round = 0; round < (forced ? 1 : 40); ++round) {
            for (const QDir &folder : {oldFolder, newFolder})
                QDir(folder).removeRecursively();
            writeDownload(oldFolder, song, u"album:a1"_s);
            QVERIFY(QDir().mkpath(newFolder.filePath(u"artwork"_s)));
            if (forced) {
                // The other copy runs its whole move (without a lock, as an
                // older build would) while this one waits to take over.
                AccountFiles::setTakeOverHook([&] {
                    QVERIFY(QDir().rmdir(newFolder.filePath(u"artwork"_s)) && QDir().rmdir(newFolder.path()));
                    QVERIFY(QDir().rename(oldFolder.path(), newFolder.path()));
                });
                QCOMPARE(AccountFiles::moveAccount(old, clean), AccountFiles::Move::Done);
                AccountFiles::setTakeOverHook({});
            } else {
                std::unique_ptr<QThread> first(
                    QThread::create([&] { AccountFiles::moveAccount(old, clean); }));
                std::unique_ptr<QThread> second(
                    QThread::create([&] { AccountFiles::moveAccount(old, clean); }));
                first->start();
                second->start();
                QVERIFY(first->wait() && second->wait());
            }
            const std::optional<DownloadManifest> moved
                = DownloadManifest::fromJson(readAll(newFolder.filePath(u"manifest.json"_s)));
            QVERIFY(moved && moved->isDownloaded(u"album:a1"_s));
            QCOMPARE(readAll(newFolder.filePath(DownloadStore::songFileName(u"s1"_s, u"mp3"_s))), "song s1");
            QCOMPARE(readAll(newFolder.filePath(u"artwork/"_s + ArtworkFetcher::offlineFileName(u"c1"_s))),
                "cover");
            QVERIFY(!QFileInfo::exists(oldFolder.path()));
        }
    }

    void logout_data()
    {
        QTest::addColumn<bool>("hasUrl");
        QTest::addColumn<bool>("hasUser");
        QTest::newRow("both stored") << true << true;
        QTest::newRow("no address") << false << true;
        QTest::newRow("no user") << true << false;
    }

    void logout()
    {
        QFETCH(bool, hasUrl);
        QFETCH(bool, hasUser);
        storeSignIn(u"http://a.example"_s, u"anna"_s, u"pw"_s);
        AppState state;
        QVERIFY(state.client());
        QSignalSpy clientSpy(&state, &AppState::clientChanged);
        if (!hasUrl)
            QSettings().remove(u"serverURL"_s);
        if (!hasUser)
            QSettings().remove(u"username"_s);
        m_keychain.calls.clear();

        state.logout();
        QVERIFY(!state.client());
        QCOMPARE(clientSpy.size(), 1);
        QVERIFY(!QSettings().contains(u"serverURL"_s));
        QVERIFY(!QSettings().contains(u"username"_s));
        if (hasUrl && hasUser)
            QCOMPARE(m_keychain.calls, QStringList {u"delete:anna@http://a.example"_s});
        else
            QVERIFY(m_keychain.calls.isEmpty());
    }

    // Logout is done before anything else may run: a sign-in whose ping
    // answers meanwhile cannot set a client in the middle of it, and nothing
    // waits on the spot for the keyring to delete the password.
    void logoutLetsNothingRunInTheMiddle()
    {
        storeSignIn(u"http://a.example"_s, u"anna"_s, u"pw"_s);
        m_keychain.deleteDelayMs = 200;
        AppState state;
        bool inLogout = false;
        QStringList changes;
        QObject::connect(&state, &AppState::clientChanged, this, [&] {
            changes.append(
                u"%1 %2"_s.arg(inLogout ? u"during"_s : u"after"_s, state.isSignedIn() ? u"in"_s : u"out"_s));
        });
        QCoro::Task<Outcome> signIn = outcomeOf(state.connect(serverText(), u"bob"_s, u"pw2"_s));

        inLogout = true;
        QCoro::Task<> logout = state.logout();
        inLogout = false;
        QCOMPARE(changes, QStringList {u"during out"_s});
        QVERIFY(!QSettings().contains(u"username"_s));
        QVERIFY(m_keychain.items.contains(u"anna@http://a.example"_s));

        QCoro::waitFor(std::move(logout));
        QVERIFY(!m_keychain.items.contains(u"anna@http://a.example"_s));
        // The sign-in that ends afterwards holds, with all of its data stored.
        QVERIFY(!QCoro::waitFor(std::move(signIn)).error);
        QCOMPARE(changes, (QStringList {u"during out"_s, u"after in"_s}));
        QCOMPARE(stored(u"username"_s), QVariant(u"bob"_s));
        QCOMPARE(m_keychain.items.value(ServerConfig::accountKey(u"bob"_s, serverText())), u"pw2"_s);
    }

    void nextLaunchAfterLogoutIsSignedOutEvenWithPasswordLeft()
    {
        storeSignIn(u"http://a.example"_s, u"anna"_s, u"pw"_s);
        {
            AppState state;
            state.logout();
        }
        // As if the keyring had failed to delete.
        m_keychain.items.insert(u"anna@http://a.example"_s, u"pw"_s);
        AppState next;
        QVERIFY(!next.client());
    }

    void keyringRefusalIsToldOnceAndSignInHolds()
    {
        const QString reason = u"Cannot create an item in a locked collection"_s;
        m_keychain.saveFailure = reason;
        AppState state;
        QSignalSpy errorSpy(&state, &AppState::passwordSaveErrorChanged);
        QVERIFY(!connectNow(state, serverText(), u"anna"_s, u"pw"_s));
        QVERIFY(state.client());
        QCOMPARE(state.passwordSaveError(), reason);
        QCOMPARE(errorSpy.size(), 1);
        QVERIFY(m_keychain.items.isEmpty());

        state.dismissPasswordSaveError();
        QCOMPARE(state.passwordSaveError(), QString());
        QCOMPARE(errorSpy.size(), 2);

        // Nothing was kept, so the next launch starts signed out.
        AppState next;
        QVERIFY(!next.client());

        // Another refused save is told again; one that works has nothing to tell.
        QVERIFY(!connectNow(state, serverText(), u"anna"_s, u"pw"_s));
        QCOMPARE(state.passwordSaveError(), reason);
        QCOMPARE(errorSpy.size(), 3);
        m_keychain.saveFailure.reset();
        QVERIFY(!connectNow(next, serverText(), u"anna"_s, u"pw"_s));
        QCOMPARE(next.passwordSaveError(), QString());
        QCOMPARE(state.passwordSaveError(), reason);
        state.logout();
        QCOMPARE(state.passwordSaveError(), QString());
    }

    void hostCaseFoldingKeepsOneKey()
    {
        m_server.clearRequests();
        AppState state;
        const QString typed = u"HTTP://LocalHost:%1/Music/"_s.arg(m_server.port());
        QVERIFY(!connectNow(state, typed, u"anna"_s, u"pw"_s));
        const QString text = stored(u"serverURL"_s).toString();
        QCOMPARE(text, u"http://localhost:%1/Music"_s.arg(m_server.port()));
        QVERIFY(m_keychain.items.contains(u"anna@"_s + text));
        state.logout();
        QVERIFY(m_keychain.items.isEmpty());
    }
    void storesFollowTheClient()
    {
        AppState state;
        QVERIFY(!state.library());
        QVERIFY(!state.downloads());
        QSignalSpy clientSpy(&state, &AppState::clientChanged);
        QSignalSpy librarySpy(&state, &AppState::libraryChanged);
        QSignalSpy downloadsSpy(&state, &AppState::downloadsChanged);

        state.setClient(client());
        QPointer<LibraryStore> firstLibrary = state.library();
        QPointer<DownloadStore> first = state.downloads();
        QVERIFY(firstLibrary);
        QVERIFY(first);
        QCOMPARE(firstLibrary->client(), client());
        QCOMPARE(first->client(), client());
        QCOMPARE(librarySpy.size(), 1);
        const std::optional<QString> folder = ArtworkFetcher::shared()->offlineDirectory();
        QVERIFY(folder && folder->startsWith(first->directory()));
        QCOMPARE(clientSpy.size(), 1);
        QCOMPARE(downloadsSpy.size(), 1);

        // An equal client still gets fresh stores; the client itself is unchanged.
        firstLibrary->ensureHomeRow(AlbumListType::Newest);
        QTRY_VERIFY(firstLibrary->hasCachedContent());
        state.setClient(client());
        QVERIFY(state.library() && state.library() != firstLibrary);
        QVERIFY(!state.library()->hasCachedContent());
        QVERIFY(state.downloads());
        QVERIFY(state.downloads() != first);
        QCOMPARE(clientSpy.size(), 1);
        QCOMPARE(librarySpy.size(), 2);
        QCOMPARE(downloadsSpy.size(), 2);
        QTRY_VERIFY(!first);
        QTRY_VERIFY(!firstLibrary);

        // Another account: its own folder.
        state.setClient(client(u"bob"_s));
        QCOMPARE(clientSpy.size(), 2);
        QVERIFY(state.downloads()->directory() != DownloadStore::directory(client().config()));

        state.setClient(std::nullopt);
        QVERIFY(!state.library());
        QVERIFY(!state.downloads());
        QCOMPARE(ArtworkFetcher::shared()->offlineDirectory(), std::nullopt);
        QCOMPARE(clientSpy.size(), 3);
        QCOMPARE(librarySpy.size(), 4);
        QCOMPARE(downloadsSpy.size(), 4);
        state.setClient(std::nullopt);
        QCOMPARE(clientSpy.size(), 3);
        QCOMPARE(librarySpy.size(), 4);
        QCOMPARE(downloadsSpy.size(), 4);
    }

    void restoreAndLogoutCarryTheStores()
    {
        storeSignIn(serverText(), u"anna"_s, u"pw"_s);
        AppState state;
        QVERIFY(state.library());
        QVERIFY(state.downloads());
        QCOMPARE(state.library()->client(), client());
        QCOMPARE(state.downloads()->client(), client());
        QVERIFY(ArtworkFetcher::shared()->offlineDirectory());
        QPointer<LibraryStore> library = state.library();
        QPointer<DownloadStore> store = state.downloads();
        state.logout();
        QVERIFY(!state.library());
        QVERIFY(!state.downloads());
        QCOMPARE(ArtworkFetcher::shared()->offlineDirectory(), std::nullopt);
        QTRY_VERIFY(!store);
        QTRY_VERIFY(!library);
        QVERIFY(m_server.requests().isEmpty());
    }

    // Signing out with playlist orders on their way and waiting their turn:
    // both reach the server under the old account before its store goes.
    void signOutSendsThePendingPlaylistWrites()
    {
        FakePlaylistServer fake(m_server);
        fake.lists["p1"] = QStringList {"a", "b", "c"};
        fake.delayMs = 150;
        AppState state;
        state.setClient(client());
        QPointer<LibraryStore> old = state.library();
        QCoro::Task<bool> first = old->reorderPlaylist(u"p1"_s, {"c", "a", "b"});
        QCoro::Task<bool> second = old->reorderPlaylist(u"p1"_s, {"b", "c", "a"});
        state.setClient(std::nullopt);
        QTRY_VERIFY(!old);
        QCOMPARE(fake.lists.value("p1"), (QStringList {"b", "c", "a"}));
        QVERIFY(!m_server.requests().isEmpty());
        for (const TestHttpServer::Request &request : m_server.requests())
            QCOMPARE(request.queryValue(u"u"_s), u"anna"_s);
    }

    // A run of the replaced download store would go on writing the account's
    // manifest beside the new store, a load of the replaced library store would
    // go on talking to the server: both stop before the new stores exist.
    void replacingTheClientStopsTheOldRuns()
    {
        Song song;
        song.id = u"s1"_s;
        song.title = u"One"_s;
        song.suffix = u"mp3"_s;
        Album album;
        album.id = u"al1"_s;
        album.name = u"Album"_s;
        album.song = QList<Song> {song};
        TestHttpServer::Response hang = TestHttpServer::hanging();
        m_answers.insert("/rest/getAlbum",
            TestHttpServer::ok("\"album\":" + QJsonDocument(album.toJson()).toJson(QJsonDocument::Compact)));
        m_answers.insert("/rest/download", hang);

        m_answers.insert("/rest/getAlbumList2", hang);

        AppState state;
        state.setClient(client());
        QPointer<LibraryStore> oldLibrary = state.library();
        QPointer<DownloadStore> old = state.downloads();
        old->downloadAlbum(album);
        oldLibrary->ensureHomeRow(AlbumListType::Random);
        QTRY_COMPARE(m_server.requests().size(), 3);
        QVERIFY(old->isBusy());
        QVERIFY(oldLibrary->homeRandomLoading());

        // Both old stores are stopped by the time the first new one exists.
        std::optional<bool> oldBusyWhenReplaced;
        QObject::connect(&state, &AppState::libraryChanged, this, [&] {
            oldBusyWhenReplaced = !oldLibrary || !old || oldLibrary->homeRandomLoading() || old->isBusy();
        });
        state.setClient(client());
        QCOMPARE(oldBusyWhenReplaced, std::optional<bool>(false));
        QVERIFY(old && !old->isBusy());
        QVERIFY(old->active().isEmpty());
        QTRY_VERIFY(!old);
        QVERIFY(state.downloads()->manifest().songs.isEmpty());
        QVERIFY(!QFile::exists(QDir(state.downloads()->directory()).filePath(u"manifest.json"_s)));
        QTRY_VERIFY(!oldLibrary);
    }
};

QTEST_GUILESS_MAIN(TestAppState)
#include "tst_AppState.moc"
