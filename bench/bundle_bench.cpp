// bundle_bench: writes a .varnolet bundle of a generated book (--mb total
// MB of audio, default 300, in --files audio files, default 12, each with a
// transcript) through the bundle writer, then opens and verifies it through
// the bundle reader; beside each, `zip -0 -q` of the same files and
// `unzip -t` of the written bundle, whole processes, timed in the same run.
// One JSON line per step with its wall ms, then one with the two ratios.
//
//   bundle_bench [--mb N] [--files N]
#include "bench/bench_support.h"

#include "shared/core/sync/bundle/bundle_reader.h"
#include "shared/core/sync/bundle/bundle_writer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace vn::bench {

namespace {

// Compares the bundle code with zip and unzip on one generated book. main makes a temporary folder
// and hands runBench a coroutine that parses the options and calls benchmark. There generate
// writes the files and returns a plan whose parts point at them, so writeBundle and zip read the
// same input; openBundle and unzip then read the bundle just written, which fixes the order of the
// steps. Lines are printed only after all four steps have succeeded, so a failed step leaves no
// figures.
struct Options {
  int mb = 300;
  int files = 12;
};

Options parse(const QCoreApplication& app) {
  QCommandLineParser parser;
  parser.addOptions({{QStringLiteral("mb"), QStringLiteral("Megabytes of audio in the book."), QStringLiteral("N")},
                     {QStringLiteral("files"), QStringLiteral("Audio files of the book."), QStringLiteral("N")}});
  parseArguments(parser, app);
  Options o;
  o.mb = positiveOption(parser, QStringLiteral("mb"), o.mb);
  o.files = positiveOption(parser, QStringLiteral("files"), o.files);
  return o;
}

// Audio-like bytes: random, so no layer can shortcut them.
void writeNoise(const QString& path, qint64 bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw Unavailable("cannot write the generated book");
  QByteArray block(1 << 20, Qt::Uninitialized);
  for (qint64 left = bytes; left > 0;) {
    // Refilled for every block, so no block repeats an earlier one; the size is a multiple of 4,
    // so the whole buffer is covered.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
    // Cuts the last block to what is left: 25,000,000 bytes are 23 full blocks of 1,048,576 and
    // one of 882,752.
    const qint64 n = std::min<qint64>(left, block.size());
    file.write(block.constData(), n);
    left -= n;
  }
}

sync::BundleWritePlan generate(const QDir& folder, const Options& o) {
  sync::BundleWritePlan plan;
  sync::BundleManifest& m = plan.manifest;
  m.bundleId = QStringLiteral("bench-bundle");
  m.createdAtMs = 1;
  m.createdBy = {QStringLiteral("varnolet-desktop"), QStringLiteral("1.0.1"), QStringLiteral("windows")};
  m.requirements = {QStringLiteral("1.0.0"), QStringLiteral("0.1.0")};
  m.producer = sync::Producer{QStringLiteral("varnolet-desktop"), QStringLiteral("1.0.1"), QStringLiteral("base.en"), 3,
                              std::nullopt};
  m.book.title = QStringLiteral("Bench Book");
  m.book.category = QStringLiteral("fiction");
  m.book.topology = o.files == 1 ? sync::WireTopology::singleFile : sync::WireTopology::separateFiles;
  // Widened before multiplying, since an int would overflow from 2148 MB on. The division drops
  // the remainder: 300 MB in 12 files is 25,000,000 bytes each, 100 MB in 3 is 33,333,333 each,
  // one byte short in total.
  const qint64 each = qint64(o.mb) * 1'000'000 / o.files;
  folder.mkpath(QStringLiteral("audio"));
  folder.mkpath(QStringLiteral("transcripts"));
  QByteArray transcript("[");
  // Each entry is an array of one word, 300 ms long and starting 400 ms after the one before. The
  // last runs from 1,999,600 to 1,999,900, inside the 2,000,000 ms given to every chapter.
  for (int w = 0; w < 5000; ++w) transcript += QByteArray(w ? "," : "") + "[{\"w\":\"word\",\"s\":" + QByteArray::number(w * 400) + ",\"e\":" + QByteArray::number(w * 400 + 300) + "}]";
  transcript += "]";
  for (int i = 0; i < o.files; ++i) {
    const QString audio = folder.filePath(QStringLiteral("audio/%1.mp3").arg(i));
    writeNoise(audio, each);
    const QString text = folder.filePath(QStringLiteral("transcripts/%1.json").arg(i));
    QFile t(text);
    if (!t.open(QIODevice::WriteOnly)) throw Unavailable("cannot write the generated book");
    t.write(transcript);
    t.close();
    // Chapters lie end to end: chapter 1 runs from 2,000,000 to 4,000,000 ms. These times are made
    // up and do not come from the audio, which is noise of any length.
    m.book.chapters.push_back(sync::WireChapter{QStringLiteral("c%1").arg(i), i, i * 2'000'000LL, (i + 1) * 2'000'000LL,
                                                2'000'000, QStringLiteral("f%1").arg(i), std::nullopt});
    sync::BundlePart part = sync::BundlePart::onDisk(QStringLiteral("audio/%1.mp3").arg(i), QStringLiteral("audio"), audio);
    // Must be the id the chapter above carries, as chapterId below must be the chapter's own; the
    // ids tie the parts to the manifest.
    part.fileId = QStringLiteral("f%1").arg(i);
    part.mime = QStringLiteral("audio/mpeg");
    plan.parts.push_back(part);
    sync::BundlePart words = sync::BundlePart::onDisk(QStringLiteral("transcripts/%1.json").arg(i), QStringLiteral("transcript"), text);
    words.chapterId = QStringLiteral("c%1").arg(i);
    plan.parts.push_back(words);
  }
  // Equals the end of the last chapter, 24,000,000 ms for 12 files; change it together with the
  // chapter length above.
  m.book.durationMs = qint64(o.files) * 2'000'000;
  return plan;
}

// Gives whole milliseconds, so a very short step can come back as 0. An exception from the step
// passes through and no time is returned.
qint64 timed(const std::function<void()>& step) {
  QElapsedTimer clock;
  clock.start();
  step();
  return clock.elapsed();
}

void runTool(const QString& program, const QStringList& arguments, const QString& in) {
  QProcess process;
  process.setWorkingDirectory(in);
  process.start(program, arguments);
  // The -1 lifts QProcess's default limit of 30 seconds, which a large book could exceed. A tool
  // that cannot start also makes the wait return false and ends here.
  if (!process.waitForFinished(-1) || process.exitCode() != 0) {
    throw std::runtime_error((program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError()))
                                 .toStdString());
  }
}

int benchmark(const Options& o, const QString& scratch) {
  const QString zip = findProgram(QStringLiteral("zip"));
  const QString unzip = findProgram(QStringLiteral("unzip"));
  // Both tools are looked for before generate, so a missing one ends the run before hundreds of
  // megabytes are written.
  if (zip.isEmpty()) throw Unavailable("cannot find zip (Debian package zip)");
  if (unzip.isEmpty()) throw Unavailable("cannot find unzip (Debian package unzip)");
  const QDir folder(scratch);
  const sync::BundleWritePlan plan = generate(folder, o);
  const QString bundle = folder.filePath(QStringLiteral("book.varnolet"));
  const qint64 writeMs = timed([&] { sync::writeBundle(plan, bundle, {}, {}); });
  const qint64 zipMs = timed([&] {
    // The folder names are relative, so they rely on the working directory being `scratch`. The
    // archive lies outside both folders and so is not packed into itself.
    runTool(zip, {QStringLiteral("-0"), QStringLiteral("-q"), QStringLiteral("-r"), folder.filePath(QStringLiteral("plain.zip")),
                  QStringLiteral("audio"), QStringLiteral("transcripts")},
            scratch);
  });
  const qint64 verifyMs = timed([&] {
    const sync::OpenedBundle opened = sync::openBundle(bundle, sync::BundleReaderApp::desktop, std::nullopt);
    sync::extractVerified(opened, {}, {}, {}, {}, true);
  });
  const qint64 unzipMs = timed([&] { runTool(unzip, {QStringLiteral("-t"), QStringLiteral("-q"), bundle}, scratch); });
  const qint64 bytes = QFileInfo(bundle).size();
  printLine({{"step", "write"}, {"ms", writeMs}, {"bytes", bytes}});
  printLine({{"step", "zip -0"}, {"ms", zipMs}});
  printLine({{"step", "open and verify"}, {"ms", verifyMs}});
  printLine({{"step", "unzip -t"}, {"ms", unzipMs}});
  // A ratio above 1 means the bundle code took longer than the tool: 1500 ms against 1200 gives
  // 1.25. The floor of 1 ms keeps a tool timed at 0 from dividing by zero.
  printLine({{"files", o.files},
             {"mb", o.mb},
             {"writeRatio", hundredths(double(writeMs) / double(std::max<qint64>(zipMs, 1)))},
             {"verifyRatio", hundredths(double(verifyMs) / double(std::max<qint64>(unzipMs, 1)))}});
  return 0;
}

}  // namespace

}  // namespace vn::bench

int main(int argc, char** argv) {
  // Lives until runBench has returned, and its destructor then removes the book, the bundle and
  // the plain archive together.
  QTemporaryDir scratch;
  if (!scratch.isValid()) {
    std::fprintf(stderr, "bundle_bench: cannot make a temporary folder\n");
    return 1;
  }
  QCoreApplication app(argc, argv);
  const QString folder = scratch.path();
  return vn::bench::runBench(app, "bundle_bench", [&app, folder]() -> QCoro::Task<int> {
    // Parsed inside the coroutine so that a bad option reaches runBench's handlers and exits with
    // 2; thrown in main itself, it would end the program uncaught.
    const vn::bench::Options options = vn::bench::parse(app);
    co_return vn::bench::benchmark(options, folder);
  });
}
