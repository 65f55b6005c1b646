// The performance log driven without a GPU: a scripted steady clock, fake timestamp queries,
// sources that stand for the environment and the Documents folder, and real files in a
// scratch folder.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/PerfLine.h"
#include "diagnostics/PerfLog.h"
#include "diagnostics/PerfSwitch.h"

namespace fs = std::filesystem;
using namespace vrk::diagnostics;

namespace {

// Every log is given this fixed local time, so whole lines compare byte for byte. LocalTimeNow
// itself is checked only for its shape.
constexpr const char* kTime = "2024-05-06 07:08:09";

// A scratch folder, removed with everything in it.
struct ScratchDir {
    // The path stays empty if mkdtemp fails, and the destructor then removes nothing. mkdtemp
    // fills in the XXXXXX in place, which is why the pattern is a writable string.
    fs::path path;
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "vrk-perf-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// Parent folders are made first, so a marker can be placed where no folder exists yet. The file
// written is empty.
void Touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "";
}

// Each line read gets back the "\n" that getline strips, so entries compare with whole expected
// lines.
std::vector<std::string> Lines(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
}

// Timestamps are whatever the test set gpuNs to when they were recorded. Results may only be
// read once the query reports them available; `ready` says whether recorded queries are.
struct FakeGpu {
    // Every Record stamps the query with the current gpuNs, and Available answers `ready` for
    // every query.
    uint64_t gpuNs = 0;
    bool ready = true;
    // These count calls, not names: one Create of several names adds one to creates.
    int creates = 0, deletes = 0, records = 0;
    // live holds names created and not yet deleted. stamps holds each name's last recorded time.
    // availableSeen holds names reported available since they were last recorded.
    std::set<uint32_t> live;
    std::map<uint32_t, uint64_t> stamps;
    std::set<uint32_t> availableSeen;
    // Names start at 1 and are never reused, so a query made after Release never takes an old
    // name.
    uint32_t nextName = 1;
};

// Enforces the order of use: record only created names, delete only live ones, ask only about
// recorded ones, and read a result only after availability was reported.
class FakeQueries final : public ffglex::TimerQueries {
public:
    explicit FakeQueries(FakeGpu* gpu) : gpu_(gpu) {}
    void Create(uint32_t* names, int count) override {
        ++gpu_->creates;
        for (int i = 0; i < count; ++i) gpu_->live.insert(names[i] = gpu_->nextName++);
    }
    void Delete(const uint32_t* names, int count) override {
        ++gpu_->deletes;
        for (int i = 0; i < count; ++i) EXPECT_EQ(gpu_->live.erase(names[i]), 1u) << "deleting an unknown query";
    }
    void Record(uint32_t name) override {
        EXPECT_TRUE(gpu_->live.count(name)) << "recording into a query that does not exist";
        ++gpu_->records;
        gpu_->stamps[name] = gpu_->gpuNs;
        // Recording again makes an earlier availability report stale, so a result read after
        // re-recording needs a fresh Available.
        gpu_->availableSeen.erase(name);
    }
    void Begin(uint32_t) override { ADD_FAILURE() << "the log records timestamps only"; }
    void End() override { ADD_FAILURE() << "the log records timestamps only"; }
    bool Available(uint32_t name) override {
        EXPECT_TRUE(gpu_->stamps.count(name)) << "asking about a query that was never recorded";
        if (gpu_->ready) gpu_->availableSeen.insert(name);
        return gpu_->ready;
    }
    uint64_t Result(uint32_t name) override {
        // The end query of a slot is asked first; its start was recorded earlier.
        const bool endSeen = gpu_->availableSeen.count(name) || gpu_->availableSeen.count(name + 1);
        EXPECT_TRUE(gpu_->ready && endSeen) << "read a result that was not reported available: would stall";
        return gpu_->stamps[name];
    }

private:
    FakeGpu* gpu_;
};

// One process's worth of log state: its sources, its switch and a scripted clock.
struct Rig {
    ScratchDir scratch;
    std::map<std::string, std::string> env;
    std::string documents;
    int documentLookups = 0;
    double now = 0.0;
    // Members initialise in declaration order, so env, documents and the counter already exist
    // when the switch takes the sources. The lambdas capture this, so the Rig must stay where it
    // was made.
    PerfSwitch perfSwitch{Sources()};

    // Variables are looked up at each call, so a test can change env after the log exists. A
    // missing name gives nullopt, which is distinct from an empty value.
    PerfSources Sources() {
        PerfSources s;
        s.variable = [this](const char* name) -> std::optional<std::string> {
            auto it = env.find(name);
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
        s.documentsFolder = [this] {
            ++documentLookups;
            return documents;
        };
        s.separator = "/";
        return s;
    }

    std::string Folder(const std::string& rel) const { return (scratch.path / rel).string(); }

    // Without an explicit clock the log reads rig.now, which Frame sets. A separate clock lets two
    // logs share one switch at different times. Each log gets a fresh FakeQueries over the given
    // gpu.
    std::unique_ptr<PerfLog> MakeLog(FakeGpu* gpu, double* clock = nullptr) {
        PerfLog::Setup setup;
        setup.perfSwitch = &perfSwitch;
        double* c = clock ? clock : &now;
        setup.steadySeconds = [c] { return *c; };
        setup.localTime = [] { return std::string(kTime); };
        setup.queries = std::make_unique<FakeQueries>(gpu);
        setup.name = "Vrk Lightning";
        return std::make_unique<PerfLog>(std::move(setup));
    }
};

// One frame: begins at `begin`, ends at `end`, the GPU runs from gpuBegin to gpuEnd (ns).
void Frame(Rig& rig, PerfLog& log, FakeGpu& gpu, double begin, double end, uint64_t gpuBegin = 0,
           uint64_t gpuEnd = 0, uint32_t w = 1920, uint32_t h = 1080, float scale = 1.0f) {
    // The clock and gpuNs are set before each call, so whatever FrameBegin reads or records sees
    // begin and gpuBegin, and FrameEnd sees end and gpuEnd.
    rig.now = begin;
    gpu.gpuNs = gpuBegin;
    log.FrameBegin();
    rig.now = end;
    gpu.gpuNs = gpuEnd;
    log.FrameEnd(w, h, scale);
}

// The first row traces as 300 frames in 5 s, giving 60.0 fps, and a GPU sum of 296 × 2.5 over 296
// samples, giving 2.50 ms. A window with no GPU sample prints -1.00. A name longer than 16
// characters is cut, and shorter ones are padded.
TEST(PerfLine, FormatsEveryFieldInItsColumns) {
    struct Row {
        const char* what;
        PerfLineFields fields;
        const char* expected;
    } rows[] = {
        {"a full window",
         {kTime, "Vrk Lightning", 1920, 1080, 1.0f, 5.0, 300, 296, 296 * 2.5, 4.75, 300 * 1.25, 3.5},
         "2024-05-06 07:08:09  Vrk Lightning      1920x1080  scale 100%   60.0 fps  gpu   2.50 ms (max   4.75)  "
         "cpu  1.25 ms (max  3.50)\n"},
        {"no GPU sample, a zero-length window",
         {kTime, "Vrk Lightning", 640, 360, 0.75f, 0.0, 1, 0, 0.0, 0.0, 3.0, 3.0},
         "2024-05-06 07:08:09  Vrk Lightning       640x360   scale  75%  1000.0 fps  gpu  -1.00 ms (max   0.00)  "
         "cpu  3.00 ms (max  3.00)\n"},
        {"a long name is cut to 16, no frames",
         {kTime, "Vrk Lightning Extra", 7680, 4320, 0.5f, 5.0, 0, 0, 0.0, 0.0, 0.0, 0.0},
         "2024-05-06 07:08:09  Vrk Lightning Ex   7680x4320  scale  50%    0.0 fps  gpu  -1.00 ms (max   0.00)  "
         "cpu  0.00 ms (max  0.00)\n"},
    };
    for (const Row& row : rows) EXPECT_EQ(FormatPerfLine(row.fields), row.expected) << row.what;
}

// Only the separators of the 19-character date and time are checked, so the test does not depend
// on the actual clock.
TEST(PerfLine, LocalTimeHasTheCalendarShape) {
    const std::string t = LocalTimeNow();
    ASSERT_EQ(t.size(), 19u) << t;
    for (size_t i : {4u, 7u}) EXPECT_EQ(t[i], '-') << t;
    EXPECT_EQ(t[10], ' ') << t;
    for (size_t i : {13u, 16u}) EXPECT_EQ(t[i], ':') << t;
}

// Documents gives base/VrkFX/. OneDrive, USERPROFILE and PUBLIC then each give
// value/Documents/VrkFX/, in that order and with the given separator. Missing or empty sources are
// skipped and duplicates are kept.
TEST(CandidateFolders, DocumentsThenTheThreeVariablesInOrder) {
    struct Row {
        const char* what;
        std::string documents;
        std::map<std::string, std::string> env;
        std::string separator;
        std::vector<std::string> expected;
    } rows[] = {
        {"all four, Windows form",
         "C:\\Users\\a\\Documents",
         {{"OneDrive", "C:\\Users\\a\\OneDrive"}, {"USERPROFILE", "C:\\Users\\a"}, {"PUBLIC", "C:\\Users\\Public"}},
         "\\",
         {"C:\\Users\\a\\Documents\\VrkFX\\", "C:\\Users\\a\\OneDrive\\Documents\\VrkFX\\",
          "C:\\Users\\a\\Documents\\VrkFX\\", "C:\\Users\\Public\\Documents\\VrkFX\\"}},
        {"Linux form, duplicates kept",
         "/home/a/Documents",
         {{"USERPROFILE", "/home/a"}},
         "/",
         {"/home/a/Documents/VrkFX/", "/home/a/Documents/VrkFX/"}},
        {"no Documents folder, empty variables skipped",
         "",
         {{"OneDrive", ""}, {"USERPROFILE", ""}, {"PUBLIC", "/srv/public"}},
         "/",
         {"/srv/public/Documents/VrkFX/"}},
        {"nothing at all", "", {}, "/", {}},
    };
    for (const Row& row : rows) {
        PerfSources s;
        s.variable = [&](const char* name) -> std::optional<std::string> {
            auto it = row.env.find(name);
            if (it == row.env.end()) return std::nullopt;
            return it->second;
        };
        s.documentsFolder = [&] { return row.documents; };
        s.separator = row.separator;
        EXPECT_EQ(BuildCandidateFolders(s), row.expected) << row.what;
    }
}

TEST(PerfLog, WritesTheWindowByteForByteAndStartsAFreshOne) {
    Rig rig;
    FakeGpu gpu;
    rig.documents = rig.Folder("docs");
    // Presence of the variable is what counts, so an empty value turns logging on.
    rig.env["FX_PERF"] = "";  // any value, also empty
    fs::create_directories(rig.Folder("docs/VrkFX"));
    auto log = rig.MakeLog(&gpu);
    const fs::path file = rig.Folder("docs/VrkFX/perf.log");

    // Five frames, one per second: CPU 1..5 ms, GPU 0.5..2.5 ms, each GPU result collected by
    // the next frame's begin.
    for (int k = 0; k < 5; ++k) {
        const double t = 10.0 + k;
        // Frame k starts at 10 + k s and takes k + 1 ms of CPU time. Its GPU time runs from k + 1
        // s for (k + 1) × 0.5 ms; for k = 4 that is 14.0 to 14.005 s with 2.5 ms of GPU.
        const uint64_t g = 1000000000ull * uint64_t(k + 1);
        Frame(rig, *log, gpu, t, t + 0.001 * (k + 1), g, g + 500000ull * uint64_t(k + 1));
        if (k == 2) {
            // A frame that fails after its begin adds nothing to the window.
            rig.now = 12.5;
            // This begin has its own time and GPU stamp. If it were counted, the means in the
            // first line would change.
            gpu.gpuNs = 99000000000ull;
            log->FrameBegin();
        }
    }
    // The folder ends with the separator.
    EXPECT_EQ(log->LogFolder(), rig.Folder("docs/VrkFX") + "/");
    // The five frames span 10.0 to 14.005 s, which is short of a 5 s window.
    EXPECT_FALSE(fs::exists(file)) << "written before the window was full";
    // The sixth frame ends after 5 s: CPU 3 ms; it collects the fifth frame's GPU time.
    Frame(rig, *log, gpu, 15.0, 15.003, 7000000000ull, 7000100000ull);
    // The window runs from 10.0 to 15.003: 6 / 5.003 is 1.2 fps. The maxima are 2.5 ms of GPU and
    // 5 ms of CPU.
    std::vector<std::string> lines = Lines(file);
    ASSERT_EQ(lines.size(), 1u);
    // 6 frames in 5.003 s; GPU (0.5 + 1 + 1.5 + 2 + 2.5) / 5; CPU (1 + 2 + 3 + 4 + 5 + 3) / 6.
    EXPECT_EQ(lines[0],
              "2024-05-06 07:08:09  Vrk Lightning      1920x1080  scale 100%    1.2 fps  gpu   1.50 ms (max   2.50)  "
              "cpu  3.00 ms (max  5.00)\n");

    // The next window: the GPU never reports a result, so the ring fills and recording stops.
    gpu.ready = false;
    const int recordsBefore = gpu.records;
    for (int k = 0; k < 10; ++k) {
        // Ten frames 0.5 s apart from 16.0 s, each taking 4 ms at 1280x720 and scale 0.5.
        const double t = 16.0 + 0.5 * k;
        Frame(rig, *log, gpu, t, t + 0.004, 0, 0, 1280, 720, 0.5f);
    }
    // The sixth frame's slot is still pending, so three more slots take a start and an end.
    EXPECT_EQ(gpu.records - recordsBefore, 3 * 2);
    // The frame ending at 20.004 s is the first more than 5 s past 15.003. That gives 9 / 5.001 =
    // 1.8 fps, and the frame at 20.5 s opens the next window.
    lines = Lines(file);
    ASSERT_EQ(lines.size(), 2u);
    // 9 frames in 20.004 - 15.003 s; no GPU sample in the window.
    EXPECT_EQ(lines[1],
              "2024-05-06 07:08:09  Vrk Lightning      1280x720   scale  50%    1.8 fps  gpu  -1.00 ms (max   0.00)  "
              "cpu  4.00 ms (max  4.00)\n");
}

// Steps traced: logging turned on at 0.5 s is first seen at 3.0 and still unseen at 2.99. Turned
// off at 4.0, it is seen at 6.0. Turned on at 7.0, it is seen at 9.0. The switch is read at 0, 3,
// 6 and 9 s.
TEST(PerfLog, SwitchFollowsTheVariableAndTheMarkerWithinThreeSeconds) {
    struct Way {
        const char* what;
        void (*turn)(Rig&, bool on);
    } ways[] = {
        {"FX_PERF",
         [](Rig& rig, bool on) {
             if (on)
                 rig.env["FX_PERF"] = "1";
             else
                 rig.env.erase("FX_PERF");
         }},
        {"perf_on marker",
         [](Rig& rig, bool on) {
             const fs::path marker = rig.Folder("docs/VrkFX/perf_on");
             if (on)
                 Touch(marker);
             else
                 fs::remove(marker);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        Rig rig;
        FakeGpu gpu;
        rig.documents = rig.Folder("docs");
        fs::create_directories(rig.Folder("docs/VrkFX"));
        auto log = rig.MakeLog(&gpu);
        struct Step {
            double t;
            int turn;  // +1 on, -1 off, 0 nothing, before the frame
            bool on;
        } steps[] = {
            {0.0, 0, false}, {0.5, +1, false}, {2.99, 0, false}, {3.0, 0, true},  {4.0, -1, true},
            {5.99, 0, true}, {6.0, 0, false},  {7.0, +1, false}, {9.0, 0, true},  {9.5, 0, true},
        };
        for (const Step& s : steps) {
            // The turn comes before the frame, so the frame at 3.0 s sees what was set at 0.5 s.
            if (s.turn) way.turn(rig, s.turn > 0);
            Frame(rig, *log, gpu, s.t, s.t + 0.001);
            EXPECT_EQ(log->On(), s.on) << "at " << s.t << " s";
            // Before 3 s the log is off and must neither create nor record queries.
            if (s.t < 3.0) {
                EXPECT_EQ(gpu.creates + gpu.records, 0) << "measured while off, at " << s.t;
            }
        }
        // The on stretches, from 3.0 to 6.0 s and from 9.0 to 9.5 s, never close a 5 s window.
        EXPECT_FALSE(fs::exists(rig.Folder("docs/VrkFX/perf.log"))) << "no window was full";
    }
}

TEST(PerfLog, LogFolderIsTheMarkersElseTheFirstCandidate) {
    struct Row {
        const char* what;
        bool perfVariable;
        std::vector<std::string> markers;  // relative to the scratch folder
        bool documents;                    // a Documents folder is known
        bool on;
        std::string folder;  // relative; "-" for the current folder
    } rows[] = {
        {"FX_PERF alone: first candidate", true, {}, true, true, "docs/VrkFX/"},
        {"FX_PERF and a marker in the second", true, {"one/Documents/VrkFX/perf_on"}, true, true,
         "one/Documents/VrkFX/"},
        {"marker alone, in the third", false, {"user/Documents/VrkFX/perf_on"}, true, true, "user/Documents/VrkFX/"},
        {"the first marker wins", false, {"pub/Documents/VrkFX/perf_on", "one/Documents/VrkFX/perf_on"}, true, true,
         "one/Documents/VrkFX/"},
        {"without Documents the variables remain", true, {}, false, true, "one/Documents/VrkFX/"},
        {"neither", false, {}, true, false, "-"},
    };
    // Candidates run docs, one, user, pub. The first candidate holding a perf_on marker becomes
    // the folder. FX_PERF alone takes the first candidate. Markers in pub and one give one,
    // because OneDrive comes before PUBLIC.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Rig rig;
        FakeGpu gpu;
        if (row.documents) rig.documents = rig.Folder("docs");
        rig.env["OneDrive"] = rig.Folder("one");
        rig.env["USERPROFILE"] = rig.Folder("user");
        rig.env["PUBLIC"] = rig.Folder("pub");
        if (row.perfVariable) rig.env["FX_PERF"] = "1";
        for (const std::string& m : row.markers) Touch(rig.scratch.path / m);
        // All four folders exist, so a stray file could appear in any of them, and the loop below
        // checks that only the chosen one gets perf.log.
        for (const char* f : {"docs/VrkFX", "one/Documents/VrkFX", "user/Documents/VrkFX", "pub/Documents/VrkFX"})
            fs::create_directories(rig.Folder(f));
        auto log = rig.MakeLog(&gpu);
        // The first frame reads the switch and picks the folder. The second, 5.5 s later, closes
        // the window and writes a line.
        Frame(rig, *log, gpu, 1.0, 1.001);
        EXPECT_EQ(log->On(), row.on);
        // "-" stands for an empty folder string, which means the current folder.
        const std::string expected = row.folder == "-" ? std::string() : rig.Folder(row.folder);
        EXPECT_EQ(log->LogFolder(), expected);
        Frame(rig, *log, gpu, 6.5, 6.501);
        for (const char* f : {"docs/VrkFX/", "one/Documents/VrkFX/", "user/Documents/VrkFX/", "pub/Documents/VrkFX/"}) {
            const bool here = row.on && row.folder == f;
            EXPECT_EQ(fs::exists(rig.Folder(f) + "perf.log"), here) << f;
        }
        // This holds across both frames and both switch readings.
        EXPECT_EQ(rig.documentLookups, 1) << "the Documents folder is looked up once";
    }
}

TEST(PerfLog, WithNoCandidateTheLogGoesToTheCurrentFolder) {
    Rig rig;
    FakeGpu gpu;
    rig.env["FX_PERF"] = "1";
    auto log = rig.MakeLog(&gpu);
    const fs::path cwd = fs::current_path();
    // The current folder is switched to the scratch folder only around the frames, and restored
    // before the checks.
    fs::current_path(rig.scratch.path);
    Frame(rig, *log, gpu, 0.0, 0.001);
    // This frame ends 5.001 s after the first began, so the window closes and perf.log is written
    // relative to the current folder.
    Frame(rig, *log, gpu, 5.0, 5.001);
    fs::current_path(cwd);
    EXPECT_TRUE(log->On());
    EXPECT_EQ(log->LogFolder(), "");
    EXPECT_EQ(Lines(rig.scratch.path / "perf.log").size(), 1u);
}

// Both logs share one switch and one file. A's window ends at 5.002 s and B's at 5.101 s, so A's
// line comes first. Each line carries that log's own size and CPU time, and each log creates its
// queries once.
TEST(PerfLog, TwoInstancesWriteTheirOwnLinesIntoOneFile) {
    Rig rig;
    FakeGpu gpuA, gpuB;
    rig.documents = rig.Folder("docs");
    Touch(rig.Folder("docs/VrkFX/perf_on"));
    auto a = rig.MakeLog(&gpuA);
    auto b = rig.MakeLog(&gpuB);
    for (int k = 0; k <= 10; ++k) {
        const double t = 0.5 * k;
        Frame(rig, *a, gpuA, t, t + 0.002, 0, 0, 1920, 1080);
        Frame(rig, *b, gpuB, t + 0.1, t + 0.101, 0, 0, 640, 360, 0.75f);
    }
    const std::vector<std::string> lines = Lines(rig.Folder("docs/VrkFX/perf.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" 1920x1080  scale 100%"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("cpu  2.00 ms"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("  640x360   scale  75%"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("cpu  1.00 ms"), std::string::npos) << lines[1];
    EXPECT_EQ(gpuA.creates, 1);
    EXPECT_EQ(gpuB.creates, 1);
}

TEST(PerfLog, SwitchIsReReadWhenTheClockWentBackMoreThanTenSeconds) {
    struct Row {
        double secondClock;
        bool on;
    } rows[] = {
        {50.0, false},  // global next check at 103 lies 53 s ahead: re-read, now off
        {95.0, true},   // 8 s ahead: the global reading stands
    };
    for (const Row& row : rows) {
        Rig rig;
        FakeGpu gpuA, gpuB;
        rig.env["FX_PERF"] = "1";
        // A reads first at 100 s with FX_PERF set, so the shared next check lies at 103 s.
        // Removing the variable afterwards means only a re-read can turn B off.
        double clockA = 100.0, clockB = row.secondClock;
        auto a = rig.MakeLog(&gpuA, &clockA);
        a->FrameBegin();
        a->FrameEnd(64, 64, 1.0f);
        ASSERT_TRUE(a->On());
        rig.env.erase("FX_PERF");
        auto b = rig.MakeLog(&gpuB, &clockB);
        b->FrameBegin();
        b->FrameEnd(64, 64, 1.0f);
        EXPECT_EQ(b->On(), row.on) << "second clock at " << row.secondClock;
    }
}

TEST(PerfLog, LostLinesResetTheWindowAndReleaseRemakesTheQueries) {
    Rig rig;
    FakeGpu gpu;
    rig.documents = rig.Folder("docs");  // docs/VrkFX does not exist yet
    rig.env["FX_PERF"] = "1";
    auto log = rig.MakeLog(&gpu);
    // Frames 0 to 5 close a window at 5.001 s, but docs/VrkFX does not exist, so that line is lost
    // and the window resets.
    for (int k = 0; k <= 5; ++k) Frame(rig, *log, gpu, k, k + 0.001);
    EXPECT_FALSE(fs::exists(rig.Folder("docs"))) << "the log made a folder";
    fs::create_directories(rig.Folder("docs/VrkFX"));

    // The GL clean-up frees the queries; the next frame makes new ones.
    ASSERT_EQ(gpu.creates, 1);
    // Release deletes every live query in one call.
    log->Release();
    EXPECT_EQ(gpu.deletes, 1);
    EXPECT_TRUE(gpu.live.empty());
    log->Release();  // twice is harmless
    EXPECT_EQ(gpu.deletes, 1);
    for (int k = 6; k <= 10; ++k) Frame(rig, *log, gpu, k, k + 0.002);
    // The first frame after Release creates a new set once.
    EXPECT_EQ(gpu.creates, 2);

    // Only the window after the lost line: 5 frames of 2 ms.
    const std::vector<std::string> lines = Lines(rig.Folder("docs/VrkFX/perf.log"));
    ASSERT_EQ(lines.size(), 1u);
    // The window runs from 5.001 to 10.002 s: 5 / 5.001 shows as 1.0 fps. Nothing from before the
    // lost line is kept, so mean and max are both 2.00 ms.
    EXPECT_NE(lines[0].find("    1.0 fps  gpu"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("cpu  2.00 ms (max  2.00)"), std::string::npos) << lines[0];
}

}  // namespace
