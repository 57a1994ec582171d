#include "platform/disk/read_ahead.h"

#include <malloc.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/disk/disk.h"
#include "platform/disk/drive_table.h"
#include "platform/runtime/let_go.h"
#include "platform/runtime/thread_slabs.h"

namespace {

// A job's place in the order the searches will want it: the batch it came
// in, then its position in its directory at each level below. Sorted this
// way, the jobs stand in the order of a depth-first walk.
using JobOrder = std::vector<int64_t>;

struct Family;

// What the reading of a job found: its directory, and the subdirectories in
// it that the tree's searches will want next.
struct JobResult {
  DirectoryFacts Facts;
  std::shared_ptr<Family> Below;  // null when there are none
};

// A directory to read: its name in its family's (the host path is the
// family's directory's, a "/" and the name), so that a family of a hundred
// thousand jobs holds no path of its own for each.
struct Job {
  enum : uint8_t { kQueued, kStarted, kDone };
  uint32_t NameAt;  // in its family's Names, up to the next job's
  uint16_t DosLength;  // of its DOS path
  // Changed under the pool's lock; a search that finds it done takes the
  // result without the lock.
  std::atomic<uint8_t> State = kQueued;
  bool Taken = false;                 // by the searches (their thread's alone)
  std::unique_ptr<JobResult> Result;  // once done
};

// The subdirectories of one directory that the searches will want, a job
// each, in the order of their names (the order of the searches). A family
// is one entry of the threads' queue however many jobs it holds, so a
// directory of a hundred thousand subdirectories costs the queue nothing.
struct Family {
  std::shared_ptr<const AheadDrive> Drive;
  int DirFd = -1;  // the directory the jobs are in, when held: they are opened from it
  JobOrder Order;  // of the directory they are in
  uint64_t Round;  // of the tree read that found them
  std::string Parent;  // the host path of the directory they are in
  std::string Names;   // of the jobs, each ending in a zero
  std::vector<Job> Jobs;
  bool Sorted = false;  // by name, for the searches to look their jobs up
  size_t Next = 0;      // the first job no thread has looked at (the pool's lock)
  // The searches' own: the jobs they have taken, and the place after the
  // latest, where a walk depth first takes the next.
  size_t Taken = 0, Passed = 0;
  ~Family();
};

std::string_view NameOf(const Family& kin, const Job& job) {
  size_t next = &job - kin.Jobs.data() + 1;
  size_t end = next < kin.Jobs.size() ? kin.Jobs[next].NameAt : kin.Names.size();
  return std::string_view(kin.Names).substr(job.NameAt, end - 1 - job.NameAt);  // not its zero
}

// Directories held open for their families, and at most how many: the rest
// are opened by their paths.
std::atomic<int> HeldDirs = 0;
int MostHeldDirs = 0;

Family::~Family() {
  if (DirFd < 0) return;
  close(DirFd);
  --HeldDirs;
}

// Gives a family the descriptor of its directory, or closes it when the
// family has none or too many are held.
void Hold(Family* kin, int fd) {
  if (fd < 0) return;
  if (kin && HeldDirs++ < MostHeldDirs) {
    kin->DirFd = fd;
    return;
  }
  if (kin) --HeldDirs;
  close(fd);
}

// Whether a's next job comes before b's: their orders with the place of the
// next job after each.
bool NextBefore(const Family& a, const Family& b) {
  auto at = [](const Family& f, size_t i) {
    return i < f.Order.size() ? f.Order[i] : static_cast<int64_t>(f.Next);
  };
  size_t n = std::min(a.Order.size(), b.Order.size()) + 1;
  for (size_t i = 0; i < n; ++i)
    if (at(a, i) != at(b, i)) return at(a, i) < at(b, i);
  return a.Order.size() < b.Order.size() || (a.Order.size() == b.Order.size() && &a < &b);
}

// The comparison of a heap whose top is the family with the earliest next job.
bool NextLater(const std::shared_ptr<Family>& a, const std::shared_ptr<Family>& b) {
  return NextBefore(*b, *a);
}

// Directories read but not yet taken: at this many the threads wait, so that
// what they read ahead of the searches stays a few megabytes, until the
// searches have taken half of them (waking them for each would cost more).
constexpr size_t kMostAhead = 512;
// While reads wait on the disk the searches wait for the threads, which may
// read further ahead; further still while the searches come to directories
// that no thread has given them. The threads read the earliest directories
// they know of, but a directory read shows its subdirectories only then,
// before the later ones already read: held back at the limit, the threads
// would leave those to the searches, to read one after the other.
constexpr size_t kMostAheadFromDisk = 4 * kMostAhead;

// The pool: threads start with the first tree read and live until the end.
// The threads take their jobs and give their results under the lock, a
// moment each; the searches look their jobs up without it, in the families
// on the way of their walk.
struct Pool {
  std::mutex Lock;
  std::condition_variable Work, Finished, Enlist;
  // Families with jobs no thread has looked at, the earliest next job on top.
  std::vector<std::shared_ptr<Family>> Queue;
  // The searches' own (their thread's alone): the families of the
  // directories on the way of their walk, the deepest last.
  std::vector<std::shared_ptr<Family>> Walk;
  const Job* Awaited = nullptr;  // the job the caller waits for
  std::atomic<size_t> Ahead = 0;  // jobs started by threads and not yet taken
  int64_t Batches = 0;           // batches queued by searches, counted down
  size_t Working = 0;            // threads that take jobs; the others wait
  size_t MostWorking = 0;        // while no read waits on the disk
  size_t Late = 0;               // jobs the searches had to wait for, or read
  // A thread's read has waited on the disk (set under the lock).
  std::atomic<bool> FromDisk = false;
  // The searches came to a job no thread had given (set under the lock),
  // and have not taken one given since.
  std::atomic<bool> Behind = false;
  uint64_t Round = 0;            // counts the turns on and off
  std::shared_ptr<const AheadDrive> Drive;  // of the latest batch
  std::atomic<bool> On = false;  // read without the lock by the searches
  bool TreeRead = false;         // on, with threads or without (one processor)
  bool Stopping = false;
  uint64_t MemoryAsked = 0;  // counts the asks to give memory back (MemoryBack)
  size_t MemoryGiven = 0;    // threads that have answered the latest
  size_t Reading = 0;        // threads reading a directory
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

// The family of the directories to be searched, subdirectories of parent
// in their order; null when none is (a path too long is never searched).
std::shared_ptr<Family> MakeFamily(const std::string& parent, const std::vector<AheadDir>& dirs,
                                   const std::shared_ptr<const AheadDrive>& drive, JobOrder order,
                                   uint64_t round) {
  auto searched = [](const AheadDir& d) { return d.DosLength <= kLongestSearchedDir; };
  size_t count = 0, names = 0;
  for (const AheadDir& d : dirs)
    if (searched(d)) ++count, names += d.Name.size() + 1;
  if (count == 0) return nullptr;
  auto kin = std::make_shared<Family>();
  kin->Drive = drive;
  kin->Order = std::move(order);
  kin->Round = round;
  // The parent without an ending "/" (of a drive on "/"): the jobs' paths
  // are the parent, a "/" and the name.
  kin->Parent = std::string_view(parent).substr(0, parent.size() - parent.ends_with('/'));
  kin->Names.reserve(names);
  kin->Jobs = std::vector<Job>(count);
  size_t i = 0;
  for (const AheadDir& d : dirs) {
    if (!searched(d)) continue;
    Job& job = kin->Jobs[i++];
    job.NameAt = static_cast<uint32_t>(kin->Names.size());
    job.DosLength = static_cast<uint16_t>(d.DosLength);
    kin->Names.append(d.Name) += '\0';
  }
  kin->Sorted = std::is_sorted(kin->Jobs.begin(), kin->Jobs.end(), [&](const Job& a, const Job& b) {
    return NameOf(*kin, a) < NameOf(*kin, b);
  });
  return kin;
}

// At most how many jobs the threads read ahead of the searches now.
size_t MostAhead(const Pool& pool) {
  if (!pool.FromDisk) return kMostAhead;
  return pool.Behind ? 2 * kMostAheadFromDisk : kMostAheadFromDisk;
}

// Queues a family's jobs for the threads. The pool is locked.
void Queue(Pool& pool, std::shared_ptr<Family> kin) {
  if (!kin || kin->Round != pool.Round) return;
  size_t jobs = kin->Jobs.size();
  pool.Queue.push_back(std::move(kin));
  std::push_heap(pool.Queue.begin(), pool.Queue.end(), NextLater);
  // A thread for each job, as far as there are; threads that wait because
  // they are far enough ahead stay waiting.
  if (pool.Ahead >= MostAhead(pool)) return;
  for (size_t i = 0; i < jobs && i < pool.Working; ++i) pool.Work.notify_one();
}

// The earliest job that no thread has looked at and the searches have not
// begun, with its family; null when there is none. The pool is locked.
Job* NextJob(Pool& pool, std::shared_ptr<Family>* kin) {
  while (!pool.Queue.empty()) {
    std::pop_heap(pool.Queue.begin(), pool.Queue.end(), NextLater);
    *kin = pool.Queue.back();
    Job& job = (*kin)->Jobs[(*kin)->Next++];
    if ((*kin)->Next < (*kin)->Jobs.size())
      std::push_heap(pool.Queue.begin(), pool.Queue.end(), NextLater);
    else
      pool.Queue.pop_back();
    if (job.State == Job::kQueued) {
      job.State = Job::kStarted;
      return &job;
    }
  }
  return nullptr;
}

// The subdirectories that a search for names without extension returns and
// that the tree's reading then searches: plain directories (whose short
// names never have an extension), named as in the listing. The short name
// of such a name is the name itself (its dots as "_") or a generated one of
// 8 characters: the DOS path grows by at least the shorter.
std::vector<AheadDir> SearchedNext(size_t dosLength, const DirectoryFacts& dir) {
  auto searched = [&](size_t i) {
    return dir.Facts[i].State == EntryFacts::kKind && dir.Facts[i].Attr == kAttrDirectory;
  };
  std::vector<AheadDir> below;
  size_t count = 0;
  for (size_t i = 0; i < dir.Facts.size(); ++i) count += searched(i);
  below.reserve(count);
  for (size_t i = 0; i < dir.Facts.size(); ++i) {
    if (!searched(i)) continue;
    std::string_view name = dir.Listing.NameOf(dir.Listing.Items[i]);
    below.push_back({name, dosLength + 1 + std::min<size_t>(name.size(), 8)});
  }
  return below;
}

// Opens a job's directory, never through a link: by its name in its
// family's directory when that is held (each directory on the way was opened
// so before it), else by its path.
int OpenJobDir(const Job& job, const Family& kin, const std::string& hostPath) {
  if (kin.DirFd < 0) return OpenHostDirectory(hostPath);
  return openat(kin.DirFd, kin.Names.c_str() + job.NameAt,
                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Reads a job's directory; its descriptor, left open, or -1.
int Read(const Job& job, const Family& kin, const std::string& hostPath, DirectoryFacts* out) {
  if (int code = HostDirReadyCode(kin.Drive->HostDir, kin.Drive->Device)) {
    out->Code = code;
    return -1;
  }
  int fd = OpenJobDir(job, kin, hostPath);
  if (fd < 0) {
    out->Code = DirCodeOfErrno(errno);
    return -1;
  }
  ReadFacts(fd, out, ListingFor::kNamesWithoutExtension);
  return fd;
}

// Reads a job of a family, and makes the family of the directories below
// it that the tree's searches will want, so that the reading runs on down
// the tree. Needs no lock: the job is begun, no one else touches it.
std::unique_ptr<JobResult> ReadJob(const Job& job, const Family& kin) {
  auto result = std::make_unique<JobResult>();
  std::string hostPath = HostPathBelow(kin.Parent, NameOf(kin, job));
  int fd = Read(job, kin, hostPath, &result->Facts);
  JobOrder order = kin.Order;
  order.push_back(&job - kin.Jobs.data());
  result->Below = MakeFamily(hostPath, SearchedNext(job.DosLength, result->Facts), kin.Drive,
                             std::move(order), kin.Round);
  Hold(result->Below.get(), fd);
  return result;
}

// Gives a job its result and queues what was found below it. The pool is locked.
void Finish(Pool& pool, Job& job, std::unique_ptr<JobResult> result) {
  Queue(pool, result->Below);
  job.Result = std::move(result);
  job.State = Job::kDone;
  if (&job == pool.Awaited) pool.Finished.notify_one();
}

// Takes the lock, which its holders keep for a moment: a while of trying
// costs less than sleeping and being woken.
void LockSpinning(std::unique_lock<std::mutex>& hold) {
  for (int i = 0; i < 1000; ++i) {
    if (hold.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }
  hold.lock();
}

using Clock = std::chrono::steady_clock;

// Whether this thread has made the host read the disk since it last looked:
// looked at only after a read that took long enough to have waited (a look
// is a host call).
bool ReadTheDisk(Clock::duration took) {
  thread_local long blocks = 0;
  struct rusage use;
  if (took < std::chrono::microseconds(100) || getrusage(RUSAGE_THREAD, &use) != 0) return false;
  bool read = use.ru_inblock != blocks;
  blocks = use.ru_inblock;
  return read;
}

// Whether this thread has read a directory since it last gave memory back.
thread_local bool readSinceGivenBack = false;

// Once a tree is read, a thread that read in it leaves its slab, whose
// blocks the searches have freed, and gives back the free top of its heap,
// where its larger blocks were: glibc trims a thread's heap only when a
// large block is freed into it, and malloc_trim leaves the tops of the
// threads' heaps alone. Freeing such a block here trims it.
void GiveBackMemory() {
  constexpr size_t kTrimmingBlock = 96 * 1024;  // 64 KiB or more, not mapped on its own
  if (!readSinceGivenBack) return;
  readSinceGivenBack = false;
  LeaveSlab();
  void* volatile block = malloc(kTrimmingBlock);
  free(block);
}

// Each thread takes the earliest job, so the threads stay just ahead of the
// searches, which want the directories in the same order. Thread `index`
// works only while fewer threads than that do not keep up.
void RunJobs(Pool* pool, size_t index) {
  AllocateFromSlabs();  // what it reads the searches free
  std::unique_lock<std::mutex> hold(pool->Lock);
  uint64_t memoryAsked = 0;
  for (;;) {
    auto asked = [&] { return memoryAsked != pool->MemoryAsked; };
    pool->Enlist.wait(hold, [&] { return pool->Stopping || asked() || index < pool->Working; });
    pool->Work.wait(hold, [&] {
      return pool->Stopping || asked() || index >= pool->Working ||
             (!pool->Queue.empty() && pool->Ahead < MostAhead(*pool));
    });
    if (pool->Stopping) return;
    if (asked()) {
      memoryAsked = pool->MemoryAsked;
      hold.unlock();
      GiveBackMemory();
      hold.lock();
      // An answer to an earlier ask counts for nothing.
      if (memoryAsked == pool->MemoryAsked) ++pool->MemoryGiven;
      pool->Finished.notify_all();
      continue;
    }
    if (index >= pool->Working) continue;
    std::shared_ptr<Family> kin;
    Job* job = NextJob(*pool, &kin);
    if (!job) continue;
    ++pool->Ahead;
    ++pool->Reading;
    hold.unlock();
    Clock::time_point start = Clock::now();
    std::unique_ptr<JobResult> result = ReadJob(*job, *kin);
    readSinceGivenBack = true;
    bool fromDisk = CountReadsAsFromDisk || ReadTheDisk(Clock::now() - start);
    LockSpinning(hold);
    --pool->Reading;
    if (fromDisk && !pool->FromDisk) {
      pool->FromDisk = true;
      pool->Work.notify_all();
    }
    Finish(*pool, *job, std::move(result));
  }
}

// Two threads keep ahead of the searches at first, and one more starts after
// every few late searches: up to four while no read waits on the disk, where
// more would only contend for the lock and the host's own locks, costing the
// processors more than they give back; while reads wait on the disk, which
// serves many at once while each thread waits for one, up to two for each
// processor, one more after each late search.
constexpr size_t kFirstWorking = 2;
constexpr size_t kMostWorkingWarm = 4;
constexpr size_t kLateForOneMore = 4;
constexpr unsigned kReadersPerProcessor = 2;

void StartThreads(Pool& pool) {
  if (!pool.Threads.empty()) return;
  // A quarter of the descriptors the process may open, and no more than a
  // walk depth first keeps in use.
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0)
    MostHeldDirs = static_cast<int>(std::min<rlim_t>(files.rlim_cur / 4, 128));
  unsigned n = std::clamp(UsableProcessors(), 2u, 16u);
  // With fewer threads, or none, the searches read what no thread has begun.
  for (unsigned i = 0; i < n * kReadersPerProcessor; ++i)
    if (!StartThread(pool.Threads, [&pool, i] { RunJobs(&pool, i); })) break;
  pool.MostWorking = std::min({size_t{n}, kMostWorkingWarm, pool.Threads.size()});
}

// A search had to wait for its directory, or read it itself: after every
// few of these one more thread starts working, after each while the disk is
// read, when the threads held back go on.
void NoteLate(Pool& pool) {
  if (pool.FromDisk) {
    pool.Behind = true;
    if (pool.Ahead >= kMostAheadFromDisk) pool.Work.notify_all();
  }
  size_t most = pool.FromDisk ? pool.Threads.size() : pool.MostWorking;
  if (++pool.Late % (pool.FromDisk ? 1 : kLateForOneMore) != 0 || pool.Working >= most) return;
  ++pool.Working;
  pool.Enlist.notify_all();
}

// The place of a host path's job in a family, one the searches have not
// taken; npos when it has none.
size_t PlaceIn(const Family& kin, std::string_view hostPath) {
  size_t at = kin.Parent.size();
  if (hostPath.size() <= at + 1 || hostPath[at] != '/' || !hostPath.starts_with(kin.Parent))
    return std::string::npos;
  std::string_view name = hostPath.substr(at + 1);
  auto is = [&](const Job& job) { return !job.Taken && NameOf(kin, job) == name; };
  if (kin.Passed < kin.Jobs.size() && is(kin.Jobs[kin.Passed])) return kin.Passed;  // the usual
  auto found = kin.Sorted ? std::lower_bound(kin.Jobs.begin(), kin.Jobs.end(), name,
                                             [&](const Job& job, std::string_view wanted) {
                                               return NameOf(kin, job) < wanted;
                                             })
                          : std::find_if(kin.Jobs.begin(), kin.Jobs.end(), is);
  return found != kin.Jobs.end() && is(*found) ? found - kin.Jobs.begin() : std::string::npos;
}

// The job of a host path, looked for in the families on the searches' way,
// the deepest first: the family's index in the way and the job's place.
bool FindJob(const Pool& pool, std::string_view hostPath, size_t* family, size_t* place) {
  for (*family = pool.Walk.size(); (*family)-- > 0;) {
    *place = PlaceIn(*pool.Walk[*family], hostPath);
    if (*place != std::string::npos) return true;
  }
  return false;
}

// The searches have taken a job: they go on to the next of its family, or
// into the family below it. A family whose jobs are all taken is left.
void Pass(Pool& pool, size_t family, size_t place, std::shared_ptr<Family> below) {
  Family& kin = *pool.Walk[family];
  kin.Jobs[place].Taken = true;
  kin.Passed = place + 1;
  if (++kin.Taken == kin.Jobs.size()) pool.Walk.erase(pool.Walk.begin() + family);
  if (below) pool.Walk.push_back(std::move(below));
}

// A job read by a thread has been taken: once the searches have taken half
// of what the threads read ahead, the threads that wait for that go on.
void TakenFromThread(Pool& pool) {
  if (--pool.Ahead != MostAhead(pool) / 2) return;
  std::lock_guard<std::mutex> hold(pool.Lock);
  pool.Work.notify_all();
}

// The result of a job the searches want now and no thread has given yet:
// read here if no thread has begun it (rather than wait behind the
// threads), else when its thread is done.
std::unique_ptr<JobResult> Await(Pool& pool, Job& job, const Family& kin) {
  std::unique_lock<std::mutex> hold(pool.Lock);
  if (job.State != Job::kDone) NoteLate(pool);
  if (job.State == Job::kQueued) {
    job.State = Job::kStarted;
    hold.unlock();
    std::unique_ptr<JobResult> result = ReadJob(job, kin);
    hold.lock();
    Queue(pool, result->Below);
    return result;
  }
  pool.Awaited = &job;
  pool.Finished.wait(hold, [&] { return job.State == Job::kDone; });
  pool.Awaited = nullptr;
  hold.unlock();
  TakenFromThread(pool);
  return std::move(job.Result);
}

// Asks the threads to give memory back (GiveBackMemory) and waits for those
// that are not reading: a read may wait long on a slow disk, and a thread
// answers when its read is done. The pool is locked.
void MemoryBack(Pool& pool, std::unique_lock<std::mutex>& hold) {
  ++pool.MemoryAsked;
  pool.MemoryGiven = 0;
  pool.Work.notify_all();
  pool.Enlist.notify_all();
  pool.Finished.wait(hold, [&] { return pool.MemoryGiven + pool.Reading >= pool.Threads.size(); });
}

// glibc keeps in each thread's cache up to 7 freed blocks of each size up to
// 1 KiB (64 sizes, 16 bytes apart) for that thread's next allocations. The
// searches' thread ends a read with its cache holding blocks freed late in
// it, each pinning a page of its heap that the read has otherwise freed: it
// takes them out, fills the cache with blocks made now, side by side, and
// frees the ones it took, which the full cache sends back to the heap.
void GiveBackCachedBlocks() {
  constexpr int kSizes = 64, kKept = 7;
  auto sizeOf = [](int i) { return size_t{24} + 16 * static_cast<size_t>(i); };
  void* cached[kSizes][kKept];
  void* own[kSizes][kKept];
  for (int i = 0; i < kSizes; ++i)
    for (void*& block : cached[i]) block = malloc(sizeOf(i));
  for (int i = 0; i < kSizes; ++i)
    for (void*& block : own[i]) block = malloc(sizeOf(i));
  for (auto* blocks : {own, cached})
    for (int i = 0; i < kSizes; ++i)
      for (void* block : blocks[i]) free(block);
}

}  // namespace

bool CountReadsAsFromDisk = false;

void ReadFacts(int dirFd, DirectoryFacts* out, ListingFor use, const struct statx* look) {
  out->Proof = ProofBeforeReading(dirFd, look);
  if (int err = ReadHostDirectory(dirFd, out->Listing, use)) {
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
  ForgetProofsAhead();
  // Large blocks (the listings of big directories) are mapped on their own
  // and go back to the host when freed, and a heap keeps no pad above its
  // top and gives back a free top past 16 KiB (the threads' heaps give back
  // only so): left to itself, glibc raises its thresholds as large blocks are
  // freed, and what a tree's read held at once stays resident below the tree.
  if (on) {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TOP_PAD, 0);
    mallopt(M_TRIM_THRESHOLD, 16 * 1024);
  }
  Pool& pool = ThePool();
  std::unique_lock<std::mutex> hold(pool.Lock);
  // On one processor no thread could read beside the searches, only take
  // turns with them: each search reads its own directory.
  pool.TreeRead = on;
  pool.On = on && UsableProcessors() > 1;
  // The queue's block, which a thread may have made, goes: kept, it would
  // hold that thread's slab.
  LetGo(pool.Queue);
  pool.Walk.clear();  // a job being read finishes into nothing
  pool.Ahead = 0;
  pool.Batches = 0;
  pool.Working = kFirstWorking;
  pool.Late = 0;
  pool.FromDisk = false;
  pool.Behind = false;
  ++pool.Round;
  if (pool.On) StartThreads(pool);
  // The listings read for the searches are freed by now, in the threads'
  // slabs and heaps and in this one's: give that memory back rather than
  // keep it resident.
  if (!on) {
    MemoryBack(pool, hold);
    GiveBackFreeSlabs();
    GiveBackCachedBlocks();
    malloc_trim(0);
  }
}

bool ReadAheadOn() { return ThePool().On; }

bool TreeReadOn() { return ThePool().TreeRead; }

void ReadAhead(const std::string& parent, const std::vector<AheadDir>& dirs,
               const AheadDrive& drive) {
  Pool& pool = ThePool();
  if (!pool.On) return;
  if (!pool.Drive || pool.Drive->HostDir != drive.HostDir || pool.Drive->Device != drive.Device)
    pool.Drive = std::make_shared<const AheadDrive>(drive);
  // A search's own batch is wanted before anything queued so far: the
  // searches come to it first, depth first.
  std::shared_ptr<Family> kin =
      MakeFamily(parent, dirs, pool.Drive, JobOrder{--pool.Batches}, pool.Round);
  if (!kin) return;
  pool.Walk.push_back(kin);
  std::lock_guard<std::mutex> hold(pool.Lock);
  Queue(pool, std::move(kin));
}

bool ReadAheadOnTheWay() { return !ThePool().Walk.empty(); }

bool TakeReadAhead(const std::string& hostPath, DirectoryFacts* out) {
  Pool& pool = ThePool();
  size_t family, place;
  if (!FindJob(pool, hostPath, &family, &place)) return false;
  Family& kin = *pool.Walk[family];
  Job& job = kin.Jobs[place];
  std::unique_ptr<JobResult> result;
  if (job.State == Job::kDone) {
    result = std::move(job.Result);
    if (pool.Behind) pool.Behind = false;
    TakenFromThread(pool);
  } else {
    result = Await(pool, job, kin);
  }
  *out = std::move(result->Facts);
  Pass(pool, family, place, std::move(result->Below));
  return true;
}
