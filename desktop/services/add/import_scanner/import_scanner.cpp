// The scan: inputs, the walk, the mode of each root, and grouping the walked
// trees into candidates.
#include "desktop/services/add/import_scanner/import_scanner.h"

#include <QCoro/QCoroTimer>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include "desktop/services/add/import_scanner/name_hints.h"
#include "shared/features/library/audio_order/audio_order.h"
#include "shared/core/util/async/worker_task.h"

namespace vn::importscanner {

namespace {

using RE = QRegularExpression;
using Files = std::vector<ScanFile>;

const RE& partDirNamePattern() {
  static const RE re(QStringLiteral("^((.*[\\s._-])?(cd|disc|disk|tape|side)|part|teil|vol\\.?|volume)?[\\s._-]*\\d{1,3}$"),
                     RE::CaseInsensitiveOption);
  return re;
}
const RE& partNumberPattern() {
  static const RE re(QStringLiteral("(\\d{1,3})$"));
  return re;
}
const RE& discStylePattern() {
  static const RE re(QStringLiteral("(cd|disc|disk|tape|side)[\\s._-]*\\d{1,3}$"), RE::CaseInsensitiveOption);
  return re;
}
const RE& partStemPattern() {
  static const RE re(QStringLiteral("^(.*?)[\\s._-]*(?:part|pt\\.?|disc|disk|cd|tape|side|teil)[\\s._-]*(\\d{1,3})$"),
                     RE::CaseInsensitiveOption);
  return re;
}
const RE& numberedStemPattern() {
  static const RE re(QStringLiteral("^(.*?)[\\s._-]*(\\d{1,3})$"));
  return re;
}

int partNumberOf(const QString& name) {
  const QRegularExpressionMatch m = partNumberPattern().match(name.trimmed());
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

bool isDiscStyle(const QString& name) { return discStylePattern().match(name.trimmed()).hasMatch(); }

bool hasAudioBelow(const ScanDir& dir) { return dir.audioBelow() >= 1; }

bool isPartDir(const ScanDir& dir) { return ImportScanner::isPartFolderName(dir.name()) && hasAudioBelow(dir); }

QString stemOf(const ScanFile& file) { return storage::pathStem(file.path, kNativeSeparators); }

std::vector<const ScanDir*> sortedByName(std::vector<const ScanDir*> dirs) {
  std::stable_sort(dirs.begin(), dirs.end(), [](const ScanDir* a, const ScanDir* b) {
    return audioorder::compareAudioPaths(a->name(), b->name()) < 0;
  });
  return dirs;
}

Files ofBucket(const Files& files, FileBucket bucket) {
  Files out;
  for (const ScanFile& f : files) {
    if (f.bucket == bucket) out.push_back(f);
  }
  return out;
}

// The display name of a file gathered into a book: its path below `book`.
QString relativeName(const ScanFile& file, const ScanDir& dir, const ScanDir& book) {
  QStringList parts{file.name};
  for (const ScanDir* d = &dir; d && d != &book; d = d->parent()) parts.prepend(d->name());
  return parts.join(QLatin1Char('/'));
}

// Every file of the book's folders that is a picture, sidecar or ebook.
struct Extras {
  Files files;
  int otherCount = 0;
};

Extras extrasOf(const std::vector<const ScanDir*>& folders) {
  Extras extras;
  for (const ScanDir* dir : folders) {
    for (const ScanFile& f : dir->files()) {
      if (!isAudioLike(f.bucket)) extras.files.push_back(f);
    }
    extras.otherCount += dir->otherCount();
  }
  return extras;
}

// The folder's name unless it is generic or a part folder; then its parent's.
QString folderTitle(const ScanDir& dir) {
  const QString name = dir.name().isEmpty() ? dir.path() : dir.name();
  const QString parent = dir.parent() ? dir.parent()->name()
                                      : storage::lastPathComponent(parentScanPath(dir.path()), kNativeSeparators);
  if (!isGenericFolderName(name) && !ImportScanner::isPartFolderName(name)) return name;
  if (!parent.isEmpty() && !ImportScanner::isPartFolderName(parent)) return parent;
  return name;
}

QString commonTitle(const Files& audio, const QString& fallback) {
  if (audio.size() == 1) {
    const QString stem = stemOf(audio.front());
    return isJunkStem(stem) ? fallback : stem;
  }
  if (audio.size() >= 2) {
    QStringList stems;
    for (const ScanFile& f : audio) stems.push_back(stemOf(f));
    if (const std::optional<QString> title = commonTitlePrefix(stems)) return *title;
  }
  return fallback;
}

// The shared first part of every stem's match, trimmed and lower-cased.
bool sameLead(const QStringList& stems, const RE& pattern) {
  std::optional<QString> lead;
  for (const QString& stem : stems) {
    const QRegularExpressionMatch m = pattern.match(stem);
    if (!m.hasMatch()) return false;
    const QString first = m.captured(1).trimmed().toLower();
    if (lead && *lead != first) return false;
    lead = first;
  }
  return true;
}

bool wholeBookFilesLookLikeParts(const Files& files) {
  QStringList stems;
  QSet<QString> extensions;
  for (const ScanFile& f : files) {
    stems.push_back(stemOf(f));
    extensions.insert(f.extension());
  }
  if (sameLead(stems, partStemPattern())) return true;
  if (extensions.contains(QStringLiteral("m4b"))) return false;
  if (extensions.size() != 1) return false;
  return sameLead(stems, numberedStemPattern());
}

Files orderFiles(const Files& files) {
  QStringList names;
  for (const ScanFile& f : files) names.push_back(storage::lastPathComponent(f.path, kNativeSeparators));
  const audioorder::TrackNumbers tracks = audioorder::resolveTrackNumbers(names);
  std::vector<std::pair<ScanFile, std::optional<int>>> keyed;
  for (size_t i = 0; i < files.size(); ++i) keyed.emplace_back(files[i], tracks[i]);
  const auto sorted = audioorder::sortByAudioOrder(keyed, [](const auto& entry) {
    return audioorder::AudioOrderKey{entry.first.name, entry.first.part, entry.second};
  });
  Files out;
  for (const auto& entry : sorted) out.push_back(entry.first);
  return out;
}

void applyAuthorsHints(ScanCandidate& candidate, const QString& rootPath) {
  QString relative = candidate.folder;
  if (relative.startsWith(rootPath)) relative = relative.mid(rootPath.size());
  QStringList segments;
  for (const QString& s : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (s != u".") segments.push_back(s);
  }
  const qsizetype n = segments.size();
  if (n >= 3) {
    candidate.author = parseNameHints(segments[n - 3]).title;
    candidate.series = parseNameHints(segments[n - 2]).title;
  } else if (n == 2) {
    candidate.author = parseNameHints(segments[0]).title;
  }
}

void finishFlags(ScanCandidate& c) {
  QSet<QString> extensions;
  for (const ScanFile& f : c.audio) extensions.insert(f.extension());
  if (extensions.size() > 1) c.flags.insert(ScanFlag::mixedFormats);
  if (!c.drm.empty()) c.flags.insert(c.audio.empty() ? ScanFlag::drmOnly : ScanFlag::drmSkipped);
  if (std::any_of(c.sidecars.begin(), c.sidecars.end(), [](const ScanFile& f) { return f.extension() == u"cue"; })) {
    c.flags.insert(ScanFlag::hasCue);
  }
  if (!c.ebooks.empty()) c.flags.insert(ScanFlag::hasEbook);
  if (c.audio.empty()) c.selected = false;
}

// Everything a candidate is built from.
struct Spec {
  Files audio;
  Files drm;
  QString folder;
  QString title;
  ScanMode mode = ScanMode::singleBook;
  ScanFlags flags;
  bool selected = true;
  std::optional<QString> companionOf;
  std::optional<QString> salt;
  Extras extras;
  const ScanDir* root = nullptr;  // for the authors hints
  bool mixedLayout = false;
  bool loose = false;
};

ScanFile asLoose(ScanFile file) {
  file.name = storage::lastPathComponent(file.path, kNativeSeparators);
  file.part = 0;
  return file;
}

Files asLoose(const Files& files) {
  Files out;
  for (const ScanFile& f : files) out.push_back(asLoose(f));
  return out;
}

ScanCandidate buildCandidate(Spec spec) {
  if (spec.loose) {
    spec.audio = asLoose(spec.audio);
    spec.drm = asLoose(spec.drm);
    spec.extras.files = asLoose(spec.extras.files);
  }
  ScanCandidate c;
  c.audio = orderFiles(spec.audio);
  const NameHints hints = parseNameHints(spec.title);
  c.id = ImportScanner::stableId(spec.folder, c.audio, spec.salt);
  c.images = ofBucket(spec.extras.files, FileBucket::image);
  c.sidecars = ofBucket(spec.extras.files, FileBucket::sidecar);
  c.ebooks = ofBucket(spec.extras.files, FileBucket::ebook);
  c.drm = spec.drm;
  c.otherCount = spec.extras.otherCount;
  c.title = hints.title;
  c.narrator = hints.narrator;
  c.year = hints.year;
  c.volume = hints.volume;
  c.folder = spec.folder;
  c.mode = spec.mode;
  c.flags = spec.flags;
  c.selected = spec.selected;
  c.companionOf = spec.companionOf;
  if (spec.mixedLayout) c.flags.insert(ScanFlag::mixedLayout);
  if (spec.mode == ScanMode::authors && spec.root) applyAuthorsHints(c, spec.root->path());
  finishFlags(c);
  return c;
}

// Grouping walked trees and picked files into candidates.
class Grouper {
 public:
  explicit Grouper(qint64 wholeBookBytes) : wholeBookBytes_(wholeBookBytes) {}

  std::vector<ScanCandidate> forRoot(const ScanRoot& root) const {
    std::vector<ScanCandidate> out;
    const ScanDir& dir = *root.dir;
    if (root.mode == ScanMode::singleBook) {
      const bool subfolderAudio = std::any_of(dir.dirs().begin(), dir.dirs().end(),
                                              [](const auto& d) { return hasAudioBelow(*d); });
      const Files own = dir.audioLike();
      if (!subfolderAudio && !own.empty()) {
        append(out, looseFiles(dir.path(), extrasOf({&dir}), own, root.mode, folderTitle(dir), nullptr, false));
      } else if (std::optional<ScanCandidate> book = oneBookOf(dir)) {
        out.push_back(std::move(*book));
      }
    } else {
      visit(dir, dir, root.mode, out);
    }
    sortCandidates(out);
    return out;
  }

  // Files picked one by one from one folder.
  std::vector<ScanCandidate> forPicked(const QString& folder, const Files& files) const {
    std::vector<ScanCandidate> out = looseFiles(folder, {}, files, ScanMode::library, std::nullopt, nullptr, false);
    for (ScanCandidate& c : out) c.flags.insert(ScanFlag::pickedFiles);
    return out;
  }

 private:
  static void append(std::vector<ScanCandidate>& out, std::vector<ScanCandidate> more) {
    for (ScanCandidate& c : more) out.push_back(std::move(c));
  }

  void visit(const ScanDir& folder, const ScanDir& root, ScanMode mode, std::vector<ScanCandidate>& out) const {
    std::vector<const ScanDir*> partDirs, otherDirs;
    for (const auto& d : folder.dirs()) (isPartDir(*d) ? partDirs : otherDirs).push_back(d.get());
    partDirs = sortedByName(partDirs);
    otherDirs = sortedByName(otherDirs);

    Files folded;
    std::vector<const ScanDir*> bookFolders{&folder};
    std::vector<const ScanDir*> nested;
    bool allDiscStyle = true;
    for (const ScanDir* part : partDirs) {
      if (!isDiscStyle(part->name())) allDiscStyle = false;
      foldPart(*part, partNumberOf(part->name()), folder, folded, bookFolders, nested);
    }
    const auto withAudio = [](const ScanDir* d) { return hasAudioBelow(*d); };
    const bool mixed = std::any_of(otherDirs.begin(), otherDirs.end(), withAudio) ||
                       std::any_of(nested.begin(), nested.end(), withAudio);

    const Files own = folder.audioLike();
    if (!folded.empty()) {
      Files files = asLoose(own);
      files.insert(files.end(), folded.begin(), folded.end());
      Spec spec;
      spec.audio = ofBucket(files, FileBucket::audio);
      spec.drm = ofBucket(files, FileBucket::drm);
      spec.folder = folder.path();
      spec.title = folderTitle(folder);
      spec.mode = mode;
      if (!allDiscStyle) spec.flags.insert(ScanFlag::looksLikeParts);
      spec.salt = spec.drm.empty() ? std::nullopt : std::optional<QString>(QStringLiteral("drm"));
      spec.extras = extrasOf(bookFolders);
      spec.root = &root;
      spec.mixedLayout = mixed;
      out.push_back(buildCandidate(std::move(spec)));
    } else if (!own.empty()) {
      append(out, looseFiles(folder.path(), extrasOf({&folder}), own, mode, folderTitle(folder), &root, mixed));
    }
    for (const ScanDir* d : otherDirs) visit(*d, root, mode, out);
    for (const ScanDir* d : nested) visit(*d, root, mode, out);
  }

  // A numbered part folder joins its book; nested part folders keep the
  // outer number, any other subfolder is put aside.
  static void foldPart(const ScanDir& part, int number, const ScanDir& book, Files& folded,
                       std::vector<const ScanDir*>& bookFolders, std::vector<const ScanDir*>& nested) {
    bookFolders.push_back(&part);
    for (ScanFile f : part.audioLike()) {
      f.name = relativeName(f, part, book);
      f.part = number;
      folded.push_back(std::move(f));
    }
    std::vector<const ScanDir*> subs;
    for (const auto& d : part.dirs()) subs.push_back(d.get());
    for (const ScanDir* sub : sortedByName(subs)) {
      if (isPartDir(*sub)) {
        foldPart(*sub, number, book, folded, bookFolders, nested);
      } else {
        nested.push_back(sub);
      }
    }
  }

  // The whole tree as one book; only the first level of part folders numbers the files.
  std::optional<ScanCandidate> oneBookOf(const ScanDir& book) const {
    Files files;
    std::vector<const ScanDir*> folders;
    collect(book, 0, book, files, folders);
    if (files.empty()) return std::nullopt;
    Spec spec;
    spec.audio = ofBucket(files, FileBucket::audio);
    spec.drm = ofBucket(files, FileBucket::drm);
    spec.folder = book.path();
    spec.title = folderTitle(book);
    spec.mode = ScanMode::singleBook;
    spec.salt = spec.drm.empty() ? std::nullopt : std::optional<QString>(QStringLiteral("drm"));
    spec.extras = extrasOf(folders);
    spec.root = &book;
    return buildCandidate(std::move(spec));
  }

  static void collect(const ScanDir& dir, int number, const ScanDir& book, Files& files,
                      std::vector<const ScanDir*>& folders) {
    folders.push_back(&dir);
    for (ScanFile f : dir.audioLike()) {
      f.name = relativeName(f, dir, book);
      f.part = number;
      files.push_back(std::move(f));
    }
    for (const auto& sub : dir.dirs()) {
      const int subNumber = number == 0 && ImportScanner::isPartFolderName(sub->name()) ? partNumberOf(sub->name()) : number;
      collect(*sub, subNumber, book, files, folders);
    }
  }

  // Loose files of one folder: whole-book files, their parts and the leftovers.
  std::vector<ScanCandidate> looseFiles(const QString& folder, const Extras& extras, const Files& files, ScanMode mode,
                                        const std::optional<QString>& givenTitle, const ScanDir* root,
                                        bool mixed) const {
    const Files audio = ofBucket(files, FileBucket::audio);
    const Files drm = ofBucket(files, FileBucket::drm);
    const QString title =
        givenTitle ? *givenTitle : commonTitle(audio, storage::lastPathComponent(folder, kNativeSeparators));
    const auto spec = [&](Files groupAudio, Files groupDrm, QString groupTitle) {
      Spec s;
      s.audio = std::move(groupAudio);
      s.drm = std::move(groupDrm);
      s.folder = folder;
      s.title = std::move(groupTitle);
      s.mode = mode;
      s.extras = extras;
      s.root = root;
      s.loose = true;
      return s;
    };
    std::vector<ScanCandidate> out;
    if (audio.empty()) {
      if (drm.empty()) return out;
      Spec s = spec({}, drm, title);
      s.flags.insert(ScanFlag::drmOnly);
      s.selected = false;
      s.salt = QStringLiteral("drm");
      out.push_back(buildCandidate(std::move(s)));
      return out;
    }
    Files whole, rest;
    for (const ScanFile& f : audio) {
      (f.extension() == u"m4b" || f.size >= wholeBookBytes_ ? whole : rest).push_back(f);
    }
    if (whole.empty()) {
      Spec s = spec(audio, drm, title);
      s.mixedLayout = mixed;
      out.push_back(buildCandidate(std::move(s)));
      return out;
    }
    std::vector<Files> groups;
    const bool parts = whole.size() >= 2 && wholeBookFilesLookLikeParts(whole);
    if (parts) {
      groups.push_back(whole);
    } else {
      for (const ScanFile& f : whole) groups.push_back({f});
    }
    for (const Files& group : groups) {
      const QString stem = stemOf(group.front());
      Spec s = spec(group, drm, group.size() == 1 && !isJunkStem(stem) ? stem : title);
      if (parts) s.flags.insert(ScanFlag::looksLikeParts);
      s.mixedLayout = mixed;
      out.push_back(buildCandidate(std::move(s)));
    }
    if (!rest.empty()) {
      Spec s = spec(rest, {}, out.front().title + QStringLiteral(" (also here)"));
      s.flags.insert(ScanFlag::alsoHere);
      s.selected = false;
      s.salt = QStringLiteral("also");
      if (groups.size() == 1) s.companionOf = out.front().id;
      out.push_back(buildCandidate(std::move(s)));
    }
    return out;
  }

  static void sortCandidates(std::vector<ScanCandidate>& candidates) {
    std::stable_sort(candidates.begin(), candidates.end(), [](const ScanCandidate& a, const ScanCandidate& b) {
      if (const int byFolder = audioorder::compareAudioPaths(a.folder, b.folder); byFolder != 0) return byFolder < 0;
      if (a.companionOf.has_value() != b.companionOf.has_value()) return !a.companionOf.has_value();
      const QString firstA = a.audio.empty() ? QString() : a.audio.front().path;
      const QString firstB = b.audio.empty() ? QString() : b.audio.front().path;
      return audioorder::compareAudioPaths(firstA, firstB) < 0;
    });
  }

  qint64 wholeBookBytes_;
};

// What one scan counts while it walks.
struct Tally {
  int filesSeen = 0;
  int audioFiles = 0;
  int otherFiles = 0;
  int links = 0;
  std::vector<ScanIssue> issues;
};

// Picked files grouped by their folder, groups in order of first appearance.
struct PickedGroups {
  std::vector<std::pair<QString, Files>> groups;

  void add(ScanFile file) {
    const QString folder = parentScanPath(file.path);
    for (auto& [path, files] : groups) {
      if (path == folder) {
        files.push_back(std::move(file));
        return;
      }
    }
    groups.push_back({folder, Files{std::move(file)}});
  }
};

bool isCancelled(const ScanCancelToken* cancel) { return cancel && cancel->cancelled(); }

// Walks one root to its end, or gives none when cancelled on the way. Links
// are counted and never followed.
QCoro::Task<std::shared_ptr<ScanDir>> walk(const ScanFileSystem& fs, QString rootPath, const ScanCancelToken* cancel,
                                           Tally& tally, const ImportScanner::ProgressCallback& onProgress) {
  auto root = std::make_shared<ScanDir>(rootPath, nullptr);
  std::vector<ScanDir*> stack{root.get()};
  while (!stack.empty()) {
    if (isCancelled(cancel)) co_return std::shared_ptr<ScanDir>();
    ScanDir* dir = stack.back();
    stack.pop_back();
    std::vector<ScanEntry> entries;
    bool listed = true;
    try {
      QCoro::Task<std::vector<ScanEntry>> listing = fs.list(dir->path());
      entries = co_await listing;
    } catch (...) {
      listed = false;
    }
    if (!listed) {
      tally.issues.push_back({dir->path()});
      continue;
    }
    for (const ScanEntry& entry : entries) {
      if (isIgnoredName(entry.name)) continue;
      switch (entry.kind) {
        case ScanEntryKind::link: ++tally.links; break;
        case ScanEntryKind::directory: stack.push_back(dir->addDir(entry.name, entry.path)); break;
        case ScanEntryKind::file: {
          ++tally.filesSeen;
          const FileBucket bucket = bucketForName(entry.name);
          if (bucket == FileBucket::other) {
            dir->countOther();
            ++tally.otherFiles;
            break;
          }
          if (bucket == FileBucket::audio) ++tally.audioFiles;
          dir->addFile({entry.path.value_or(joinScanPath(dir->path(), entry.name)), entry.name, entry.size,
                        entry.modified.value_or(QDateTime::fromMSecsSinceEpoch(0)), bucket, 0});
          break;
        }
      }
    }
    if (onProgress) onProgress(ScanProgress{tally.filesSeen});
    QCoro::Task<void> pause = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await pause;
  }
  co_return root;
}

}  // namespace

ImportScanner::ImportScanner(std::shared_ptr<const ScanFileSystem> fileSystem, qint64 wholeBookBytes)
    : fileSystem_(std::move(fileSystem)), wholeBookBytes_(wholeBookBytes) {}

bool ImportScanner::isPartFolderName(const QString& name) { return partDirNamePattern().match(name.trimmed()).hasMatch(); }

ScanMode ImportScanner::guessMode(const ScanDir& root) {
  std::vector<const ScanDir*> books;
  for (const auto& d : root.dirs()) {
    if (hasAudioBelow(*d)) books.push_back(d.get());
  }
  if (books.empty()) return ScanMode::singleBook;
  if (std::all_of(books.begin(), books.end(), [](const ScanDir* d) { return isPartFolderName(d->name()); })) {
    return ScanMode::singleBook;
  }
  if (root.audioLike().size() > books.size()) return ScanMode::singleBook;
  const auto isContainer = [](const ScanDir* d) {
    return d->audioLike().empty() && std::any_of(d->dirs().begin(), d->dirs().end(), [](const auto& sub) {
             return hasAudioBelow(*sub) && !isPartFolderName(sub->name());
           });
  };
  const auto containers = std::count_if(books.begin(), books.end(), isContainer);
  return 2 * containers > static_cast<qsizetype>(books.size()) ? ScanMode::authors : ScanMode::library;
}

QString ImportScanner::stableId(const QString& folder, const std::vector<ScanFile>& orderedAudio,
                                const std::optional<QString>& salt) {
  QString text = folder;
  for (const ScanFile& f : orderedAudio) text += QLatin1Char('|') + f.path;
  if (salt) text += QLatin1Char('#') + *salt;
  text = text.toLower();
  quint64 hash = 14695981039346656037ULL;
  for (const QChar unit : std::as_const(text)) {
    hash ^= unit.unicode();
    hash *= 1099511628211ULL;
  }
  return QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0'));
}

std::vector<ScanCandidate> ImportScanner::candidatesFor(const ScanRoot& root) const {
  return Grouper(wholeBookBytes_).forRoot(root);
}

QCoro::Task<ScanResult> ImportScanner::scan(QStringList paths, ScanCancelToken* cancel, std::optional<ScanMode> mode,
                                            ProgressCallback onProgress) const {
  Tally tally;
  QSet<QString> taken;
  ScanResult result;
  PickedGroups picked;
  for (const QString& given : std::as_const(paths)) {
    if (isCancelled(cancel)) break;
    const QString path = given.trimmed();
    if (path.isEmpty()) continue;
    const QString key = path.toLower();
    if (taken.contains(key)) continue;
    taken.insert(key);
    QCoro::Task<std::optional<ScanEntry>> describing = fileSystem_->entryOf(path);
    const std::optional<ScanEntry> entry = co_await describing;
    if (!entry) {
      tally.issues.push_back({path});
      continue;
    }
    if (entry->kind == ScanEntryKind::directory) {
      QCoro::Task<std::shared_ptr<ScanDir>> walking = walk(*fileSystem_, path, cancel, tally, onProgress);
      const std::shared_ptr<ScanDir> tree = co_await walking;
      if (!tree) break;
      const ScanMode guessed = guessMode(*tree);
      result.roots.push_back({path, tree, mode.value_or(guessed), guessed});
      continue;
    }
    const FileBucket bucket = bucketForName(entry->name);
    if (!isAudioLike(bucket)) {
      ++tally.otherFiles;
      continue;
    }
    ++tally.filesSeen;
    if (bucket == FileBucket::audio) ++tally.audioFiles;
    picked.add({path, entry->name, entry->size, entry->modified.value_or(QDateTime::fromMSecsSinceEpoch(0)), bucket, 0});
  }

  result.cancelled = isCancelled(cancel);
  // Grouping thousands of books takes a while: it runs beside the event
  // loop, over the walked trees that nothing changes any more.
  std::vector<ScanRoot> roots;
  if (!result.cancelled) roots = result.roots;
  QCoro::Task<std::vector<ScanCandidate>> grouping =
      async::onWorker([grouper = Grouper(wholeBookBytes_), picked = std::move(picked), roots = std::move(roots)] {
        std::vector<ScanCandidate> out;
        for (const auto& [folder, files] : picked.groups) {
          for (ScanCandidate& c : grouper.forPicked(folder, files)) out.push_back(std::move(c));
        }
        for (const ScanRoot& root : roots) {
          for (ScanCandidate& c : grouper.forRoot(root)) out.push_back(std::move(c));
        }
        return out;
      });
  result.candidates = co_await std::move(grouping);
  result.filesSeen = tally.filesSeen;
  result.audioFiles = tally.audioFiles;
  result.otherFiles = tally.otherFiles;
  result.links = tally.links;
  result.issues = std::move(tally.issues);
  co_return result;
}

ScanResult ImportScanner::regroup(const ScanResult& result) const {
  ScanResult out = result;
  out.candidates.clear();
  for (const ScanCandidate& c : result.candidates) {
    if (c.has(ScanFlag::pickedFiles)) out.candidates.push_back(c);
  }
  for (ScanRoot& root : out.roots) {
    root.mode = ScanMode::library;
    for (ScanCandidate& c : candidatesFor(root)) out.candidates.push_back(std::move(c));
  }
  return out;
}

}  // namespace vn::importscanner
