#include "platform/disk/read_ahead.h"

#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "platform/disk/disk.h"
#include "platform/disk/drive_table.h"

namespace {

// A job's place in the order the searches will want it: the batch it came
// in, then its position in its directory at each level below. Sorted this
// way, the jobs stand in the order of a depth-first walk.
using JobOrder = std::vector<int64_t>;

// The subdirectories of one directory that the searches will want, queued
// a few at a time as the searches take the ones before them: a directory of
// a hundred thousand subdirectories holds jobs for a few hundred at once.
struct Family {
  std::vector<AheadDir> Dirs;  // moved into their jobs as they are queued
  std::shared_ptr<const AheadDrive> Drive;
  JobOrder Order;  // of the directory they are in
  uint64_t Round;  // of the tree read that found them
  size_t Queued = 0;  // Dirs before this have had their jobs made
};

struct Job {
  AheadDir Dir;
  std::shared_ptr<const AheadDrive> Drive;
  JobOrder Order;
  uint64_t Round;  // of the tree read that queued it
  std::shared_ptr<Family> Kin;  // its siblings, queued as it is taken
  size_t Place = 0;             // in Kin->Dirs
  bool Started = false;
  bool Done = false;
  DirectoryFacts Result;
};

struct Earlier {
  bool operator()(const std::shared_ptr<Job>& a, const std::shared_ptr<Job>& b) const {
    return a->Order != b->Order ? a->Order < b->Order : a.get() < b.get();
  }
};

// Directories read but not yet taken: at this many the threads wait, so that
// what they read ahead of the searches stays a few megabytes, until the
// searches have taken half of them (waking them for each would cost more).
constexpr size_t kMostAhead = 512;

// The pool: threads start with the first tree read and live until the end.
struct Pool {
  std::mutex Lock;
  std::condition_variable Work, Finished, Enlist;
  std::set<std::shared_ptr<Job>, Earlier> Queue;  // not started, the earliest first
  // Queued or read, by host path (the job's own, which stays where it is).
  std::unordered_map<std::string_view, std::shared_ptr<Job>> Jobs;
  const Job* Awaited = nullptr;  // the job the caller waits for
  size_t Ahead = 0;              // jobs started and not yet taken
  int64_t Batches = 0;           // batches queued by searches, counted down
  size_t Working = 0;            // threads that take jobs; the others wait
  size_t Late = 0;               // jobs the searches had to wait for, or read
  uint64_t Round = 0;            // counts the turns on and off
  std::shared_ptr<const AheadDrive> Drive;  // of the latest batch
  std::atomic<bool> On = false;  // read without the lock by the searches
  bool Stopping = false;
  std::vector<std::thread> Threads;

  ~Pool() {
    {
      std::lock_guard<std::mutex> hold(Lock);
      Stopping = true;
    }
    Work.notify_all();
    Enlist.notify_all();
    for (std::thread& t : Threads) t.join();
  }
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

using JobList = std::vector<std::shared_ptr<Job>>;

// Queues the jobs whose directories were not queued before. The pool is locked.
void Queue(Pool& pool, const JobList& jobs) {
  size_t added = 0;
  for (const std::shared_ptr<Job>& job : jobs) {
    if (job->Round != pool.Round || !pool.Jobs.emplace(job->Dir.HostPath, job).second) continue;
    pool.Queue.insert(job);
    ++added;
  }
  for (size_t i = 0; i < added && i < pool.Threads.size(); ++i) pool.Work.notify_one();
}

// A family of jobs to be; none is queued yet.
std::shared_ptr<Family> MakeFamily(std::vector<AheadDir> dirs,
                                   const std::shared_ptr<const AheadDrive>& drive,
                                   const JobOrder& order, uint64_t round) {
  return std::make_shared<Family>(Family{std::move(dirs), drive, order, round});
}

// Siblings queued beyond the one the searches take: as many as the threads
// may read ahead.
constexpr size_t kSiblingsAhead = kMostAhead;

// Queues the jobs of a family's directories before `end`, each at its
// place in the order after the family's. The pool is locked.
void QueueFamily(Pool& pool, const std::shared_ptr<Family>& kin, size_t end) {
  JobList jobs;
  for (; kin->Queued < std::min(end, kin->Dirs.size()); ++kin->Queued) {
    size_t i = kin->Queued;
    if (kin->Dirs[i].DosLength > kLongestSearchedDir) continue;  // never searched
    auto job = std::make_shared<Job>();
    job->Dir = std::move(kin->Dirs[i]);
    job->Drive = kin->Drive;
    job->Order = kin->Order;
    job->Order.push_back(static_cast<int64_t>(i));
    job->Round = kin->Round;
    job->Kin = kin;
    job->Place = i;
    jobs.push_back(std::move(job));
  }
  Queue(pool, jobs);
}

// The subdirectories that a search for names without extension returns and
// that the tree's reading then searches: plain directories (whose short
// names never have an extension). The short name of such a name is the name
// itself (its dots as "_") or a generated one of 8 characters: the DOS path
// grows by at least the shorter.
std::vector<AheadDir> SearchedNext(const AheadDir& parent, const DirectoryFacts& dir) {
  std::vector<AheadDir> below;
  for (size_t i = 0; i < dir.Facts.size(); ++i) {
    std::string_view name = dir.Listing.NameOf(dir.Listing.Items[i]);
    if (dir.Facts[i].State == EntryFacts::kKind && dir.Facts[i].Attr == kAttrDirectory)
      below.push_back({parent.HostPath + "/" + std::string(name),
                       parent.DosLength + 1 + std::min<size_t>(name.size(), 8)});
  }
  return below;
}

void Read(const Job& job, DirectoryFacts* out) {
  if (int code = HostDirReadyCode(job.Drive->HostDir, job.Drive->Device)) {
    out->Code = code;
    return;
  }
  int fd = OpenHostDirectory(job.Dir.HostPath);
  if (fd < 0) {
    out->Code = DirCodeOfErrno(errno);
    return;
  }
  ReadFacts(fd, out);
  close(fd);
}

// Reads a job, then queues the directories below it that the tree's
// searches will want, so that the reading runs on down the tree. The pool
// is locked on entry and on return.
void Carry(Pool& pool, const std::shared_ptr<Job>& job, DirectoryFacts* out,
           std::unique_lock<std::mutex>& hold) {
  hold.unlock();
  Read(*job, out);
  auto below = MakeFamily(SearchedNext(job->Dir, *out), job->Drive, job->Order, job->Round);
  hold.lock();
  QueueFamily(pool, below, kSiblingsAhead);
}

// Each thread takes the earliest job, so the threads stay just ahead of the
// searches, which want the directories in the same order. Thread `index`
// works only while fewer threads than that do not keep up.
void RunJobs(Pool* pool, size_t index) {
  std::unique_lock<std::mutex> hold(pool->Lock);
  for (;;) {
    pool->Enlist.wait(hold, [&] { return pool->Stopping || index < pool->Working; });
    pool->Work.wait(hold, [&] {
      return pool->Stopping || index >= pool->Working ||
             (!pool->Queue.empty() && pool->Ahead < kMostAhead);
    });
    if (pool->Stopping) return;
    if (index >= pool->Working) continue;
    std::shared_ptr<Job> job = *pool->Queue.begin();
    pool->Queue.erase(pool->Queue.begin());
    job->Started = true;
    ++pool->Ahead;
    Carry(*pool, job, &job->Result, hold);
    job->Done = true;
    if (job.get() == pool->Awaited) pool->Finished.notify_one();
  }
}

// Two threads keep ahead of the searches over a warm disk, where more would
// only contend for the lock; a disk that must be read wants many more.
constexpr size_t kFirstWorking = 2;
constexpr size_t kLateForOneMore = 4;

void StartThreads(Pool& pool) {
  if (!pool.Threads.empty()) return;
  unsigned n = std::clamp(UsableProcessors(), 2u, 16u);
  // With fewer threads, or none, the searches read what no thread has begun.
  for (unsigned i = 0; i < n; ++i)
    if (!StartThread(pool.Threads, [&pool, i] { RunJobs(&pool, i); })) break;
}

// A search had to wait for its directory, or read it itself: after every
// few of these one more thread starts working.
void NoteLate(Pool& pool) {
  if (++pool.Late % kLateForOneMore != 0 || pool.Working >= pool.Threads.size()) return;
  ++pool.Working;
  pool.Enlist.notify_all();
}

}  // namespace

void ReadFacts(int dirFd, DirectoryFacts* out) {
  if (int err = ReadHostDirectory(dirFd, out->Listing)) {
    out->Code = DirCodeOfErrno(err);
    return;
  }
  out->Facts.resize(out->Listing.Items.size());
  for (size_t i = 0; i < out->Listing.Items.size(); ++i) {
    const HostListing::Item& item = out->Listing.Items[i];
    std::string_view name = out->Listing.NameOf(item);
    EntryFacts& f = out->Facts[i];
    f.State =
        KindOf(dirFd, name, item.Type, &f.Attr, &f.Inode) ? EntryFacts::kKind : EntryFacts::kGone;
  }
}

unsigned UsableProcessors() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
    return std::max(1u, std::thread::hardware_concurrency());
  return std::max(1, CPU_COUNT(&allowed));
}

void ReadSubdirectoriesAhead(bool on) {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.Lock);
  // On one processor no thread could read beside the searches, only take
  // turns with them: each search reads its own directory.
  pool.On = on && UsableProcessors() > 1;
  pool.Queue.clear();
  pool.Jobs.clear();  // a job being read finishes into nothing
  pool.Ahead = 0;
  pool.Batches = 0;
  pool.Working = kFirstWorking;
  pool.Late = 0;
  ++pool.Round;
  if (pool.On) StartThreads(pool);
  // The listings read for the searches are freed by now, much of it in the
  // threads' own arenas: give that memory back rather than keep it resident.
  if (!on) malloc_trim(0);
}

bool ReadAheadOn() { return ThePool().On; }

void ReadAhead(std::vector<AheadDir> dirs, const AheadDrive& drive) {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.Lock);
  if (!pool.On) return;
  if (!pool.Drive || pool.Drive->HostDir != drive.HostDir || pool.Drive->Device != drive.Device)
    pool.Drive = std::make_shared<const AheadDrive>(drive);
  // A search's own batch is wanted before anything queued so far: the
  // searches come to it first, depth first.
  QueueFamily(pool, MakeFamily(std::move(dirs), pool.Drive, JobOrder{--pool.Batches}, pool.Round),
              kSiblingsAhead);
}

bool TakeReadAhead(const std::string& hostPath, DirectoryFacts* out) {
  Pool& pool = ThePool();
  std::unique_lock<std::mutex> hold(pool.Lock);
  auto found = pool.Jobs.find(hostPath);
  if (found == pool.Jobs.end()) return false;
  std::shared_ptr<Job> job = found->second;
  pool.Jobs.erase(found);
  QueueFamily(pool, job->Kin, job->Place + 1 + kSiblingsAhead);
  job->Kin.reset();
  if (!job->Done) NoteLate(pool);
  if (!job->Started) {
    // Wanted now: read here rather than wait behind the threads.
    pool.Queue.erase(job);
    Carry(pool, job, out, hold);
    return true;
  }
  if (--pool.Ahead == kMostAhead / 2) pool.Work.notify_all();
  pool.Awaited = job.get();
  pool.Finished.wait(hold, [&] { return job->Done; });
  pool.Awaited = nullptr;
  *out = std::move(job->Result);
  return true;
}
