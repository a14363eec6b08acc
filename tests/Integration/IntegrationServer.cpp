/*
 * Reads the JSON files that the ctest fixture's setup tests wrote (found through environment
 * variables) into IntegrationServer and IntegrationFront. It also parses the shim's request log
 * and nginx's access log from a byte offset, and adds playlist and album helpers that block on
 * SubsonicClient calls through TestAwait::await. To see what one action caused, a test reads
 * logSize or requestLogSize first, acts, then reads the lines past that offset.
 */
#include "IntegrationServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// The JSON file a fixture's setup test wrote, named by `variable`.
std::optional<QJsonObject> fixtureFile(
    const char *variable, const char *fixture, QString *path, QString *error)
{
    *path = qEnvironmentVariable(variable);
    // When the variable is unset the path is empty, so the open fails and the error names the
    // fixture whose setup should have written the file.
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"cannot read the fixture file %1: %2 (did the fixture %3 pass?)"_s.arg(
            *path, file.errorString(), QLatin1StringView(fixture));
        return std::nullopt;
    }
    // Malformed JSON or a non-object document gives an empty object rather than nullopt, so load's
    // completeness checks are what report it.
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The lines a log file gained past `offset`.
QList<QByteArray> linesSince(const QString &path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    // The final newline leaves an empty last item; both callers drop it because its field count
    // does not match.
    return file.readAll().split('\n');
}

} // namespace

bool IntegrationServer::isConfigured()
{
    return qEnvironmentVariableIsSet(EnvironmentVariable);
}

std::optional<IntegrationServer> IntegrationServer::load(QString *error)
{
    QString path;
    const std::optional<QJsonObject> file
        = fixtureFile(EnvironmentVariable, "integration_server_start", &path, error);
    if (!file)
        return std::nullopt;
    const QJsonObject &root = *file;
    IntegrationServer server;
    server.m_url = QUrl(root.value("url"_L1).toString());
    server.m_libraryPath = root.value("library"_L1).toString();
    // The harness keeps the shim's log beside the server file.
    server.m_requestLog = QFileInfo(path).dir().filePath(u"shim.log"_s);
    for (const QJsonValue &value : root.value("accounts"_L1).toArray()) {
        const QJsonObject account = value.toObject();
        server.m_accounts.append(
            {account.value("username"_L1).toString(), account.value("password"_L1).toString()});
    }
    // Two accounts are required because config(1) picks the second one and QList::at does not
    // check its index in release builds.
    if (!server.m_url.isValid() || server.m_url.isEmpty() || server.m_accounts.size() < 2
        || server.m_libraryPath.isEmpty()) {
        *error = u"the server file %1 is incomplete"_s.arg(path);
        return std::nullopt;
    }
    return server;
}

std::optional<IntegrationFront> IntegrationFront::load(QString *error)
{
    QString path;
    const std::optional<QJsonObject> file
        = fixtureFile(EnvironmentVariable, "integration_front_start", &path, error);
    if (!file)
        return std::nullopt;
    const QJsonObject &root = *file;
    IntegrationFront front;
    front.m_url = QUrl(root.value("url"_L1).toString());
    front.m_accessLog = root.value("accessLog"_L1).toString();
    if (!front.m_url.isValid() || front.m_url.isEmpty() || front.m_accessLog.isEmpty()) {
        *error = u"the front file %1 is incomplete"_s.arg(path);
        return std::nullopt;
    }
    return front;
}

qint64 IntegrationFront::logSize() const
{
    return QFileInfo(m_accessLog).size();
}

QList<IntegrationFront::Logged> IntegrationFront::loggedSince(qint64 offset) const
{
    QList<Logged> logged;
    for (const QByteArray &line : linesSince(m_accessLog, offset)) {
        const QList<QByteArray> fields = line.split(' ');
        // A line such as "GET /rest/ping 200 312" gives method GET, path /rest/ping, status 200
        // and length 312; blank lines and lines without exactly four fields are skipped.
        if (fields.size() == 4)
            logged.append({fields[0], fields[1], fields[2].toInt(), fields[3].toLongLong()});
    }
    return logged;
}

qint64 IntegrationServer::requestLogSize() const
{
    return QFileInfo(m_requestLog).size();
}

QList<QByteArray> IntegrationServer::requestsSince(qint64 offset) const
{
    // Each line: a date, the quoted request line, the status.
    QList<QByteArray> requests;
    for (const QByteArray &line : linesSince(m_requestLog, offset)) {
        // A line such as `date "GET /rest/ping" 200` splits on quotes into three pieces, and the
        // middle one is the request line; a line with any other number of quotes is skipped.
        const QList<QByteArray> quoted = line.split('"');
        if (quoted.size() == 3)
            requests.append(quoted.at(1));
    }
    return requests;
}

ServerConfig IntegrationServer::config(int account) const
{
    // Only indexes 0 and 1 are guaranteed, by load's check of at least two accounts.
    const Account &chosen = m_accounts.at(account);
    return ServerConfig {m_url, chosen.username, chosen.password};
}

QString IntegrationServer::libraryFile(const Album &album, const Song &song) const
{
    // Characters other than letters, digits, spaces and dashes become "_" in file names.
    const auto safeName = [](QString text) {
        for (QChar &c : text) {
            if (!c.isLetterOrNumber() && c != u' ' && c != u'-')
                c = u'_';
        }
        return text.trimmed();
    };
    // For example, no disc number, track 3, title "A/B" and suffix "mp3" give "1-03 A_B.mp3": the
    // track is padded to two digits, and a missing disc or track counts as 1.
    const QString name = u"%1-%2 %3.%4"_s.arg(song.discNumber.value_or(1))
                             .arg(song.track.value_or(1), 2, 10, QLatin1Char('0'))
                             .arg(safeName(song.title), song.suffix.value_or(QString()));
    // Artist and album folders pass through the same cleanup, so a missing artist becomes an empty
    // folder name.
    return u"%1/%2/%3/%4"_s.arg(
        m_libraryPath, safeName(album.artist.value_or(QString())), safeName(album.name), name);
}

QList<Playlist> playlistsNamed(const SubsonicClient &client, const QString &name)
{
    QList<Playlist> found;
    const QList<Playlist> all = TestAwait::await(client.playlists());
    for (const Playlist &playlist : all) {
        if (playlist.name == name)
            found.append(playlist);
    }
    return found;
}

void deletePlaylistsNamed(const SubsonicClient &client, const QStringList &names)
{
    const QList<Playlist> all = TestAwait::await(client.playlists());
    for (const Playlist &playlist : all) {
        if (names.contains(playlist.name))
            TestAwait::await(client.deletePlaylist(playlist.id));
    }
}

QString createPlaylistNamed(const SubsonicClient &client, const QString &name)
{
    TestAwait::await(client.createPlaylist(name));
    const QList<Playlist> made = playlistsNamed(client, name);
    // When several playlists share the name, the last one the server lists is taken.
    return made.isEmpty() ? QString() : made.last().id;
}

QHash<QString, Album> albumsByName(const SubsonicClient &client)
{
    QHash<QString, Album> albums;
    // Only the first 50 albums are listed, and albums with the same name overwrite each other.
    // Each one is fetched again because the list entries lack songs.
    const QList<Album> listed = TestAwait::await(client.albums(AlbumListType::AlphabeticalByName, 50, 0));
    for (const Album &album : listed) {
        const Album full = TestAwait::await(client.album(album.id));
        albums.insert(full.name, full);
    }
    return albums;
}
