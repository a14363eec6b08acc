// The fault soak of the player's tests, long: four GStreamer players take
// random actions (play, pause, seek, next, previous, a song played directly,
// Play on a failed song) on songs of every type from a loopback server that
// misbehaves at random (a third of its answers cut, reset, refused, stalled
// for 2–20 s, answered 416, 500, 502 or 503, with a length 5 % off either way
// or the whole song for a range). Run as
//     build/bench/bench_fault_soak [minutes [seed]]
// (10 minutes by default). A players' thread that does not answer for 2 s
// ends the run there with every thread's stack and status 134; a crash ends
// it too. A run to its end prints what it did and the problems it saw: a song
// that wanted to play, had not failed and stood still for 45 s, a player that
// could not play on once the faults stopped, a file of a song that kept its
// name in the cache folder. It exits 0 only without any.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "Helpers/FaultSoak.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const double minutes = argc > 1 ? std::max(0.5, std::atof(argv[1])) : 10;
    QTemporaryDir dir;
    const QString cache = dir.filePath(QStringLiteral("cache"));
    if (!dir.isValid() || !QDir().mkpath(cache))
        return 1;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));

    FaultSoak::Options options;
    options.folder = dir.path();
    options.cache = cache;
    options.seed
        = argc > 2 ? quint32(std::strtoul(argv[2], nullptr, 10)) : QRandomGenerator::system()->generate();
    // An action every 0.42 s on average, for each player.
    options.actions = int(minutes * 60 * 1000 / (20 + options.meanGapMs));
    std::printf("seed %u, %d players, %d actions each\n", options.seed, options.players, options.actions);
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    FaultSoak soak(options);
    const FaultSoak::Result result = soak.run();
    std::printf("%.1f minutes: actions %d, songs played %d, failed %d, skipped %d, requests %d\n",
        clock.elapsed() / 60000.0, result.actions, result.played, result.failed, result.skipped,
        result.requests);
    for (int fault = 0; fault < FaultyServer::FaultCount; ++fault) {
        const auto kind = FaultyServer::Fault(fault);
        std::printf("  %-15s %d\n", FaultyServer::name(kind), result.faults.value(kind));
    }
    std::printf("freezes 0, crashes 0, problems %d\n", int(result.problems.size()));
    for (const QString &problem : result.problems)
        std::printf("  %s\n", qPrintable(problem));
    return result.problems.isEmpty() ? 0 : 2;
}
