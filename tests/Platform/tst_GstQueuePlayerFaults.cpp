// Runs beside other tests: it judges nothing by the clock but the watch,
// which allows the players' thread 2 s.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include "Helpers/FaultSoak.h"

// Streams that fail at random moments, in random ways: the program never
// freezes or crashes, and every song ends played, failed or skipped.
class tst_GstQueuePlayerFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void faultsAtRandomMomentsEndEverySong();
};

void tst_GstQueuePlayerFaults::faultsAtRandomMomentsEndEverySong()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cache = dir.filePath(QStringLiteral("cache"));
    QVERIFY(QDir().mkpath(cache));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    FaultSoak::Options options;
    options.folder = dir.path();
    options.cache = cache;
    options.actions = 120;
    options.seed = quint32(qEnvironmentVariableIntValue("LIRNA_SOAK_SEED"));
    if (options.seed == 0)
        options.seed = QRandomGenerator::system()->generate();
    std::fprintf(stderr, "seed %u (LIRNA_SOAK_SEED repeats it)\n", options.seed);
    FaultSoak soak(options);
    const FaultSoak::Result result = soak.run();
    std::fprintf(stderr, "actions %d, songs played %d, failed %d, skipped %d, requests %d\n", result.actions,
        result.played, result.failed, result.skipped, result.requests);
    for (auto it = result.faults.cbegin(); it != result.faults.cend(); ++it)
        std::fprintf(stderr, "  %s: %d\n", FaultyServer::name(it.key()), it.value());
    QVERIFY2(result.problems.isEmpty(), qPrintable(result.problems.join(u'\n')));
    QVERIFY(result.played > 0);
    QVERIFY(result.faults.size() == FaultyServer::FaultCount);
    QCOMPARE(QDir(cache).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(tst_GstQueuePlayerFaults)
#include "tst_GstQueuePlayerFaults.moc"
